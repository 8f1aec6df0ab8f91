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
#include <QImage>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// exactly. A member's pointer travels as often.
inline constexpr int kMoveIntervalMs = 50;
// The most drawings a room holds, and the most points one drawing has: a freehand line is
// simplified as it is drawn and keeps far fewer.
inline constexpr int kMaxDrawings = kMaxTokens;
inline constexpr int kMaxDrawingPoints = 100'000;
// The most steps a board shows, as a tactics file holds, and the most places in steps (tokens and
// drawings, each times the steps that show it) a room's board keeps.
inline constexpr int kMaxSteps = static_cast<int>(zol::kMaxSteps);
// The most steps the room itself holds. Members who add the last step a board holds at the same
// moment each add one; the room keeps them all, so that no member refuses another's update and
// drifts apart, and every member shows the same first kMaxSteps in the room's order.
inline constexpr int kMaxRoomSteps = 2 * kMaxSteps;
inline constexpr int kMaxPlaces = 2'000'000;
// The map's picture travels in the room only when its PNG bytes leave room in one message.
inline constexpr qint64 kMaxPictureBytes = kMaxMessageBytes - (qint64{1} << 20);
// A member's name as a pointer shows it: longer names are cut.
inline constexpr int kMaxMemberName = 64;

// The engine did not start or failed inside: a fault of the program, not of the room.
class ELiveEngine : public Exception {
public:
    using Exception::Exception;
};

enum class Status { Offline, Connecting, Live, Lost };

// Another member's pointer on the board, in map coordinates.
struct Pointer {
    // The member's number in the room (its Yjs client id).
    std::uint32_t Member = 0;
    QString Name;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    // The token the member is dragging, which its drop centres on the pointer; none when the
    // member drags nothing this member's board knows.
    board::TokenId Dragging{};
    // A new token the member drags from the palette in the step shown here, not on the board yet.
    std::optional<board::Token> Placing;
    bool operator==(const Pointer&) const = default;
};

// The content hash of a map's picture: the same pixels give the same hash on every machine,
// whatever kind of file they were read from.
QString PictureHash(const QImage& picture);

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
    // The content hash of the room's map picture (PictureHash), empty when none was given.
    QString MapHash() const;
    // The room's copy of the map's picture as PNG bytes, when it is the picture of that hash.
    std::optional<QByteArray> MapPicture(const QString& hash) const;
    // Puts the board's map picture into the room for members who lack it (the one who hosts does
    // this, and whoever loads another map). A picture too large for one message stays out.
    void ShareMapPicture();

    // How many messages or tokens from the room were refused so far.
    int Refusals() const { return FRefusals; }

    // After the connection or the member count changed.
    std::function<void()> OnStatus;
    // Once for each message or update that held something refused, with what it was.
    std::function<void(const std::string&)> OnRefused;
    // The room names another map, or another picture of it: the board's map is to be replaced
    // before its tokens arrive. The room's picture is MapPicture(MapHash()).
    std::function<void(const std::string&)> OnMapName;
    // After changes from the room reached the board.
    std::function<void()> OnRemoteChange;
    // After the other members' pointers changed, with all of them.
    std::function<void(const std::vector<Pointer>&)> OnPointers;

    // Takes back this member's last change in the room, or does it again, as Yjs's undo manager
    // does: a teammate's changes stay. False when there was nothing to take back or do again.
    bool Undo();
    bool Redo();
    bool CanUndo();
    bool CanRedo();
    // The names of the steps Undo and Redo would take, as StepDone named them; empty for none.
    std::string UndoName();
    std::string RedoName();
    // What this member changed since the last step is one step of that name; a step that joins
    // the last one (a held key's repeats) is one with it.
    void StepDone(const std::string& name, bool joined);

    // Shows this member's pointer to the others at a place of the map, at most every
    // kMoveIntervalMs; the last place always goes. Hidden when it leaves the board.
    // The token this member drags, if any, goes with the pointer, so the others see it travel;
    // so does a new token dragged from the palette (`placing`), which no key names yet.
    void MovePointer(std::int32_t x, std::int32_t y, board::TokenId dragging = {},
                     const board::Token* placing = nullptr);
    void HidePointer();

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
