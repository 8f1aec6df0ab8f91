// A live room: the board document mirrored into a shared Yjs document that the members of a room
// edit at once through a y-websocket server. The real Yjs, its websocket client and its awareness
// run in a script engine inside the program (engine.js, bundled at build time from the system's
// packages); the program lends them its socket and its timers.
//
// Every operation applied to the document here becomes a change in the room; every change that
// arrives from the room becomes an operation on the document, so the window, undo, saving and
// export all see one board. What arrives is checked as the tactics file reader checks a file: a
// token that the file could not hold is refused and reported, never applied.
#pragma once

#include "board/boarddocument.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace live {

// The largest message taken from the server; the socket refuses larger ones before they are read
// whole.
inline constexpr qint64 kMaxMessageBytes = qint64{16} << 20;
// The most tokens a room holds. Each lives in the engine as a map of its fields, some hundreds of
// bytes, so a room stays within memory where a file of a million tokens would not.
inline constexpr int kMaxTokens = 100'000;
// The most items one update may carry: every field of every token of the largest room.
inline constexpr int kMaxStructs = 12 * kMaxTokens;
// A dragged token tells the room where it is at most this often; where it is dropped is sent
// exactly.
inline constexpr int kMoveIntervalMs = 50;

// The engine did not start or failed inside: a fault of the program, not of the room.
class ELiveEngine : public Exception {
public:
    using Exception::Exception;
};

enum class Status { Offline, Connecting, Live, Lost };

class Room {
public:
    // The document must outlive the room.
    explicit Room(board::Document& document);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    // Hosting: puts the board as it is into the room, then joins the room at server/room. A board
    // joined instead is emptied first and filled by the room.
    void Host(const QUrl& server, const QString& room, const QString& memberName);
    void Join(const QUrl& server, const QString& room, const QString& memberName);

    // Leaves the server and comes back; edits made meanwhile are merged on return.
    void GoOffline();
    void GoOnline();

    Status CurrentStatus() const { return FStatus; }
    // Members in the room, this one included, as far as this member knows.
    int Members() const { return FMembers; }
    // The room's map name, as the last member to set it named it.
    std::string MapName() const;

    // How many messages or tokens from the room were refused so far.
    int Refusals() const { return FRefusals; }

    // After the connection or the member count changed.
    std::function<void()> OnStatus;
    // Once for each message or update that held something refused, with what it was.
    std::function<void(const std::string&)> OnRefused;
    // The room names another map: the board's map is to be replaced before its tokens arrive.
    std::function<void(const std::string&)> OnMapName;

    // Takes back this member's last change in the room, or does it again, as Yjs's undo manager
    // does: a teammate's changes stay. False when there was nothing to take back or do again.
    bool Undo();
    bool Redo();

    // One message from the server, as the socket delivers it.
    void Receive(const QByteArray& message);
    // Sends a dragged token's last place now, instead of at the next interval.
    void FlushMoves();
    // The room's whole state as Yjs encodes it, for comparing members.
    QByteArray StateBytes();

private:
    class Impl;
    std::unique_ptr<Impl> FImpl;
    Status FStatus = Status::Offline;
    int FMembers = 0;
    int FRefusals = 0;
    friend class Impl;
};

} // namespace live
