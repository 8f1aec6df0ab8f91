// What the window sees of a live room. The room, its script engine and its sockets (Qt Qml,
// WebSockets and Network) live in a module of their own, libkelvoran-live.so, which the program
// loads the first time a board goes live: a start that never goes live loads none of them. The
// module offers one factory, RoomFactory, through Qt's plugin loader; everything else the window
// asks of the room, and of this machine's network for the room server it starts, goes through
// LiveRoom.
#pragma once

#include "live/room.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QtPlugin>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {
class Document;
}

namespace live {

// A live::Room seen through virtual calls; the calls and the callbacks mean what Room's do.
class LiveRoom {
public:
    virtual ~LiveRoom() = default;

    virtual void Host(const QUrl& server, const QString& room, const QString& memberName) = 0;
    virtual void Join(const QUrl& server, const QString& room, const QString& memberName) = 0;
    virtual Status CurrentStatus() const = 0;
    virtual int Members() const = 0;
    virtual QString MapHash() const = 0;
    virtual std::optional<QByteArray> MapPicture(const QString& hash) const = 0;
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;
    virtual bool CanUndo() = 0;
    virtual bool CanRedo() = 0;
    virtual std::string UndoName() = 0;
    virtual std::string RedoName() = 0;
    virtual void StepDone(const std::string& name, bool joined) = 0;
    virtual void MovePointer(std::int32_t x, std::int32_t y, board::TokenId dragging,
                             const board::Token* placing) = 0;
    virtual void HidePointer() = 0;

    // live::PictureHash.
    virtual QString PictureHash(const QImage& picture) const = 0;

    // For the room server this machine starts: a port free on every address, whether a server
    // answers on a port of this machine, and an address of this machine that teammates on the
    // same network reach (the loopback address when there is none).
    virtual quint16 FreePort() const = 0;
    virtual bool Answers(quint16 port) const = 0;
    virtual QString ReachableAddress() const = 0;

    std::function<void()> OnStatus;
    std::function<void(const std::string&)> OnRefused;
    std::function<void(const std::string&)> OnMapName;
    std::function<void()> OnRemoteChange;
    std::function<void(const std::vector<Pointer>&)> OnPointers;
};

// The module's one entry. The document must outlive the room.
class RoomFactory {
public:
    virtual ~RoomFactory() = default;
    virtual std::unique_ptr<LiveRoom> NewRoom(board::Document& document) = 0;
};

// The module's file name without "lib" and ".so", as Qt's plugin loader takes it.
inline constexpr char kRoomModuleName[] = "kelvoran-live";

} // namespace live

// A module made for another shape of these classes carries another number here, and is refused
// instead of called.
#define KELVORAN_ROOM_FACTORY_IID "org.kelvoran.live.RoomFactory/1"
Q_DECLARE_INTERFACE(live::RoomFactory, KELVORAN_ROOM_FACTORY_IID)
