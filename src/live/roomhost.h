// What the room engine's script may call in the program: its socket, its timers and the system's
// random source. Each call is handed on to the room that owns the engine.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace live {

class RoomHost : public QObject {
    Q_OBJECT
    // The most items one update from the room may hold: a board at the file reader's limits
    // never needs more in one message.
    Q_PROPERTY(int maxStructs MEMBER MaxStructs CONSTANT)
    // The longest wait between two attempts to reach the server.
    Q_PROPERTY(int maxBackoffMs MEMBER MaxBackoffMs CONSTANT)
    // The most steps a room holds, as a file does.
    Q_PROPERTY(int maxSteps MEMBER MaxSteps CONSTANT)

public:
    int MaxStructs = 0;
    int MaxSteps = 0;
    int MaxBackoffMs = 0;

    std::function<void(int, int, bool)> OnTimerStart;
    std::function<void(int)> OnTimerStop;
    std::function<void(const QString&)> OnSocketOpen;
    std::function<void(const QByteArray&)> OnSocketSend;
    std::function<void()> OnSocketClose;
    std::function<void(const QString&)> OnStatus;
    std::function<void(int)> OnMembers;

    Q_INVOKABLE void timerStart(int id, int ms, bool repeat) { OnTimerStart(id, ms, repeat); }
    Q_INVOKABLE void timerStop(int id) { OnTimerStop(id); }
    Q_INVOKABLE void socketOpen(const QString& url) { OnSocketOpen(url); }
    Q_INVOKABLE void socketSend(const QByteArray& data) { OnSocketSend(data); }
    Q_INVOKABLE void socketClose() { OnSocketClose(); }
    Q_INVOKABLE void statusChanged(const QString& status) { OnStatus(status); }
    Q_INVOKABLE void membersChanged(int count) { OnMembers(count); }
    Q_INVOKABLE QByteArray randomBytes(int count) const;
};

} // namespace live
