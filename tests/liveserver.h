// Test helper: a real y-websocket room server on a free loopback port, started for a test and
// stopped with it, and a bounded wait that keeps Qt's events flowing meanwhile.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/prctl.h>

// Runs Qt's events until `done` holds or `ms` have passed; says which.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

class LiveServer {
public:
    // The program the tests run, as the Debian package installs it.
    static QString Program() { return QStandardPaths::findExecutable("y-websocket-server"); }

    // Starts on a free port, or on `port` again after a restart. Fails the test with the reason
    // when the server is missing or does not answer within seconds.
    void Start(quint16 port = 0) {
        ASSERT_FALSE(Program().isEmpty())
            << "y-websocket-server is not installed (Debian: node-y-websocket; scripts/setup.sh "
               "installs it)";
        if (port == 0) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        FPort = port;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOST", "127.0.0.1");
        environment.insert("PORT", QString::number(port));
        environment.remove("YPERSISTENCE");
        // Debian's Node finds the packages' modules there by itself; another Node is told.
        environment.insert("NODE_PATH", "/usr/share/nodejs");
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        // Ends with the test program, even one that a timeout kills.
        FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        FProcess.start(Program(), {});
        ASSERT_TRUE(FProcess.waitForStarted(10000)) << FProcess.errorString().toStdString();
        const bool answers = WaitUntil(
            [&] {
                if (FProcess.state() == QProcess::NotRunning)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, FPort);
                return probe.waitForConnected(200);
            },
            15000);
        ASSERT_TRUE(answers && FProcess.state() == QProcess::Running)
            << "y-websocket-server did not answer on port " << FPort;
    }

    void Stop() {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

    ~LiveServer() { Stop(); }

    quint16 Port() const { return FPort; }
    QUrl Url() const { return QUrl(QString("ws://127.0.0.1:%1").arg(FPort)); }

private:
    QProcess FProcess;
    quint16 FPort = 0;
};
