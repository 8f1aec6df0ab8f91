// The live board: hosting the board in a room that teammates join with an invitation, joining one,
// and the status bar panel that says how the room is. The room itself, and everything that
// crosses it, is live::Room's; this is where the window starts it, finds the room's map and tells
// the user.
#include "app/main.h"

#include "app/custominput.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "live/invitation.h"
#include "live/room.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>

namespace {

// The panel after the window's own three.
constexpr int kLivePanel = 3;
constexpr int kLivePanelWidth = 140;

// Where the room server listens and what it is told: an address from the settings, or one of this
// machine's that teammates on the same network reach.
QString ReachableAddress() {
    const QString configured = QSettings().value(QStringLiteral("Live/Address")).toString();
    if (!configured.isEmpty())
        return configured;
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !address.isLinkLocal())
            return address.toString();
    return QStringLiteral("127.0.0.1");
}

quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}

bool Answers(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

} // namespace

// A room this window takes part in, and the server it started for it, which ends with it.
class TLiveSession {
    TDlgKelvoran& FForm;

public:
    explicit TLiveSession(TDlgKelvoran& form) : FForm(form), Room(form.Document()) {
        Room.OnStatus = [this] { ShowStatus(); };
        Room.OnRefused = [this](const std::string& why) { Refused(why); };
        Room.OnMapName = [this](const std::string& name) { MapNamed(name); };
    }

    ~TLiveSession() {
        if (FServer.state() == QProcess::NotRunning)
            return;
        FServer.terminate();
        if (!FServer.waitForFinished(3000))
            FServer.kill();
        FServer.waitForFinished(3000);
    }

    // Starts the room server of this machine on a free port. Throws Exception with what the user
    // is to be told.
    QUrl StartServer() {
        const QString program =
            QStandardPaths::findExecutable(QStringLiteral("y-websocket-server"));
        if (program.isEmpty())
            throw Exception("Hosting needs the room server y-websocket-server (Debian package "
                            "node-y-websocket), or a server address in the settings");
        QSettings settings;
        quint16 port =
            static_cast<quint16>(settings.value(QStringLiteral("Live/Port"), 0).toUInt());
        if (port == 0)
            port = FreePort();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOST"), QStringLiteral("0.0.0.0"));
        environment.insert(QStringLiteral("PORT"), QString::number(port));
        // Debian's Node finds the packages' modules by itself; any other Node is told where.
        if (!environment.contains(QStringLiteral("NODE_PATH")))
            environment.insert(QStringLiteral("NODE_PATH"), QStringLiteral("/usr/share/nodejs"));
        FServer.setProcessEnvironment(environment);
        FServer.setStandardOutputFile(QProcess::nullDevice());
        // The server ends with the program, even one that is killed.
        FServer.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        FServer.start(program, {});
        if (!FServer.waitForStarted(5000))
            throw Exception("The room server did not start: " + FromQString(FServer.errorString()));
        const QDeadlineTimer deadline(10000);
        while (!Answers(port)) {
            if (FServer.state() == QProcess::NotRunning || deadline.hasExpired())
                throw Exception("The room server did not start on port " + IntToStr(port));
            QThread::msleep(50);
        }
        return QUrl(QStringLiteral("ws://%1:%2").arg(ReachableAddress()).arg(port));
    }

    void ShowStatus() {
        TStatusBar& bar = *FForm.StatusBar;
        while (bar.PanelCount() <= kLivePanel)
            bar.AddPanel(kLivePanelWidth);
        AnsiString text;
        switch (Room.CurrentStatus()) {
        case live::Status::Live:
            text = "Live: " + IntToStr(Room.Members()) + " in room";
            break;
        case live::Status::Connecting:
            text = "Live: connecting";
            break;
        case live::Status::Lost:
            text = "Live: connection lost";
            break;
        case live::Status::Offline:
            text = "Live: offline";
            break;
        }
        bar.SetPanelText(kLivePanel, text);
    }

    QString Invitation;
    live::Room Room;

private:
    // Told once; later refusals only count. The box waits for the room to finish its update.
    void Refused(const std::string& why) {
        if (FToldRefusal)
            return;
        FToldRefusal = true;
        QTimer::singleShot(0, [why] { ShowMessage(why); });
    }

    // The room's map goes under the board before its tokens arrive, found as a board's map is.
    void MapNamed(const std::string& name) {
        std::vector<AnsiString> folders = ProgramMapFolders(Application->ExeName());
        folders.push_back(UserMapsFolder());
        const std::optional<FoundMap> map = FindMap(UpperCase(name), folders);
        if (map && FForm.LoadMap(map->Path)) {
            FForm.FFileName.clear();
            return;
        }
        const AnsiString message = "Map does not exist - " + MapNameForDisplay(name);
        QTimer::singleShot(0, [message] { ShowMessage(message); });
    }

    QProcess FServer;
    bool FToldRefusal = false;
};

void TDlgKelvoran::CreateLiveMenu() {
    AddItem(Tactics1, NLive, "NLive", "-");
    AddItem(Tactics1, mnu_HostLive, "mnu_HostLive", "Host live board...")->OnClick =
        [this](TObject* s) { mnu_HostLiveClick(s); };
    AddItem(Tactics1, mnu_JoinLive, "mnu_JoinLive", "Join live board...")->OnClick =
        [this](TObject* s) { mnu_JoinLiveClick(s); };
}

QString TDlgKelvoran::HostLive() {
    if (FLive)
        return FLive->Invitation;
    auto session = std::make_shared<TLiveSession>(*this);
    QString server = QSettings().value(QStringLiteral("Live/Server")).toString();
    try {
        if (server.isEmpty())
            server = session->StartServer().toString();
    } catch (const Exception& error) {
        ShowMessage(error.Message);
        return {};
    }
    const live::Invitation invitation{QUrl(server), live::NewRoomName()};
    session->Invitation = live::InvitationText(invitation);
    session->Room.Host(invitation.Server, invitation.Room,
                       qEnvironmentVariable("USER", QStringLiteral("host")));
    FLive = session;
    FLive->ShowStatus();
    return FLive->Invitation;
}

bool TDlgKelvoran::JoinLive(const QString& text) {
    const std::optional<live::Invitation> invitation = live::ParseInvitation(text);
    if (!invitation) {
        ShowMessage("Not an invitation to a live board - " + FromQString(text));
        return false;
    }
    FLive.reset();
    auto session = std::make_shared<TLiveSession>(*this);
    session->Invitation = live::InvitationText(*invitation);
    FHistory->Clear();
    FFileName.clear();
    session->Room.Join(invitation->Server, invitation->Room,
                       qEnvironmentVariable("USER", QStringLiteral("member")));
    FLive = session;
    FLive->ShowStatus();
    return true;
}

void TDlgKelvoran::mnu_HostLiveClick(TObject*) {
    const QString invitation = HostLive();
    if (invitation.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(invitation);
    Application->MessageBox("Teammates join this board with this invitation (it is on the "
                            "clipboard):\n\n" +
                                FromQString(invitation),
                            "Host live board", MB_OK);
}

void TDlgKelvoran::mnu_JoinLiveClick(TObject*) {
    if (!QuerySaveChanges())
        return;
    // An invitation on the clipboard is offered, as Host live board leaves one there.
    const QString copied = QGuiApplication::clipboard()->text().trimmed();
    auto dialog = std::make_unique<TDlgCustomInput>(this);
    dialog->SetCaption("Join live board");
    dialog->ed_Custom->SetText(live::ParseInvitation(copied) ? FromQString(copied) : AnsiString());
    if (dialog->ShowModal() != mrOk)
        return;
    const AnsiString text = dialog->ed_Custom->Text();
    if (!text.empty())
        JoinLive(ToQString(text));
}
