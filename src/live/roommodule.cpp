// The module that holds the live room (libkelvoran-live.so): a live::Room behind LiveRoom, and the
// network calls the window needs for the room server it starts. It carries its own copy of the
// board, picture and file code the room uses, so the program needs to export nothing to it.
#include "live/roommodule.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

namespace live {

namespace {

// Puts the LiveRoom interface over a live::Room held by value. Room calls are passed straight
// through, and the network helpers the window needs are answered here with Qt's own classes.
class ModuleRoom : public LiveRoom {
public:
    // Each of the room's callbacks is wired to the LiveRoom callback of the same name, which is
    // looked up when the event comes. The window may therefore set or replace them after the room
    // is made, and an unset one drops the event. The lambdas capture this; FRoom is a member, so
    // it is destroyed with the object they point to.
    explicit ModuleRoom(board::Document& document) : FRoom(document) {
        FRoom.OnStatus = [this] {
            if (OnStatus)
                OnStatus();
        };
        FRoom.OnRefused = [this](const std::string& why) {
            if (OnRefused)
                OnRefused(why);
        };
        FRoom.OnMapName = [this](const std::string& name) {
            if (OnMapName)
                OnMapName(name);
        };
        FRoom.OnRemoteChange = [this] {
            if (OnRemoteChange)
                OnRemoteChange();
        };
        FRoom.OnPointers = [this](const std::vector<Pointer>& pointers) {
            if (OnPointers)
                OnPointers(pointers);
        };
    }

    void Host(const QUrl& server, const QString& room, const QString& memberName) override {
        FRoom.Host(server, room, memberName);
    }
    void Join(const QUrl& server, const QString& room, const QString& memberName) override {
        FRoom.Join(server, room, memberName);
    }
    Status CurrentStatus() const override { return FRoom.CurrentStatus(); }
    int Members() const override { return FRoom.Members(); }
    QString MapHash() const override { return FRoom.MapHash(); }
    std::optional<QByteArray> MapPicture(const QString& hash) const override {
        return FRoom.MapPicture(hash);
    }
    bool Undo() override { return FRoom.Undo(); }
    bool Redo() override { return FRoom.Redo(); }
    bool CanUndo() override { return FRoom.CanUndo(); }
    bool CanRedo() override { return FRoom.CanRedo(); }
    std::string UndoName() override { return FRoom.UndoName(); }
    std::string RedoName() override { return FRoom.RedoName(); }
    void StepDone(const std::string& name, bool joined) override { FRoom.StepDone(name, joined); }
    void MovePointer(std::int32_t x, std::int32_t y, board::TokenId dragging,
                     const board::Token* placing) override {
        FRoom.MovePointer(x, y, dragging, placing);
    }
    void HidePointer() override { FRoom.HidePointer(); }

    // Hashed by the module's own live::PictureHash rather than by anything in the program.
    QString PictureHash(const QImage& picture) const override { return live::PictureHash(picture); }

    // Listening on port 0 lets the system pick a free port, and 0 is returned when listening
    // fails. The probe closes when it goes out of scope, so the port is only reported, not held.
    quint16 FreePort() const override {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 0))
            return 0;
        return probe.serverPort();
    }

    // True only when a connection to this machine on the port completes within 200 ms; the probe
    // socket is dropped on return.
    bool Answers(quint16 port) const override {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }

    // Returns the first IPv4 address, in the order Qt lists them, that is neither loopback nor
    // link-local. With none, it returns the loopback address, which only this machine can reach.
    QString ReachableAddress() const override {
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
                !address.isLinkLocal())
                return address.toString();
        return QStringLiteral("127.0.0.1");
    }

private:
    Room FRoom;
};

} // namespace

std::unique_ptr<LiveRoom> ModuleFactory::NewRoom(board::Document& document) {
    return std::make_unique<ModuleRoom>(document);
}

} // namespace live
