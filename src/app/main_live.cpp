// The live board: hosting the board in a room that teammates join with an invitation, joining one,
// and the status bar panel that says how the room is. The room itself, and everything that
// crosses it, is live::Room's, loaded from its module on first use (app/livemodule.h); this is
// where the window starts it, finds the room's map (or keeps the picture the room brings), routes
// Undo through the room, and shows the teammates' pointers.
#include "app/main.h"

#include "app/custominput.h"
#include "app/livemodule.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/mapcopy.h"
#include "io/mapfile.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "live/invitation.h"
#include "live/liveroom.h"
#include "render/boardpicture.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <sys/prctl.h>

namespace {

// The panel after the window's own three.
constexpr int kLivePanelWidth = 140;

// Where the room server listens and what it is told: an address from the settings, or one of this
// machine's that teammates on the same network reach.
QString ReachableAddress(const live::LiveRoom& room) {
    const QString configured = QSettings().value(QStringLiteral("Live/Address")).toString();
    if (!configured.isEmpty())
        return configured;
    return room.ReachableAddress();
}

// Whether a map file shows the picture of that content hash.
bool ShowsPicture(const live::LiveRoom& room, const AnsiString& path, const QString& hash) {
    try {
        return room.PictureHash(ReadMapFile(path)) == hash;
    } catch (const Exception&) {
        return false;
    }
}

// The teammates' pointers, each with its member's name, on a layer of its own above the board:
// nothing that draws the board (paints of the tokens, exports, Save as Image) sees it, and the
// mouse goes through it to the board.
class TPresenceLayer : public QWidget {
public:
    TPresenceLayer(TDlgKelvoran& form) : QWidget(form.ClientWidget()), FForm(form) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("LivePointers"));
        Follow();
        show();
    }

    void SetPointers(const std::vector<live::Pointer>& pointers) {
        FPointers = pointers;
        Follow();
        update();
    }

    // Covers the board's surface and lies above everything on it.
    void Follow() {
        setGeometry(parentWidget()->rect());
        raise();
    }

    // A member's colour, the same on every screen.
    static QColor ColourOf(int member) {
        return QColor::fromHsv(static_cast<int>((static_cast<unsigned>(member) * 137u) % 360u), 220,
                               230);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPoint origin(FForm.MainImage->Left(), FForm.MainImage->Top());
        for (const live::Pointer& pointer : FPointers) {
            const QPoint at = FForm.WindowPoint(
                QPoint(WrapAdd(pointer.X, origin.x()), WrapAdd(pointer.Y, origin.y())));
            if (const board::Token* dragged = FForm.Document().Find(pointer.Dragging))
                PaintGhost(painter, *dragged, pointer, origin);
            else if (pointer.Placing)
                PaintGhost(painter, *pointer.Placing, pointer, origin);
            const QColor colour = ColourOf(pointer.Member);
            QPainterPath arrow;
            arrow.moveTo(at);
            arrow.lineTo(at + QPoint(0, 16));
            arrow.lineTo(at + QPoint(4, 12));
            arrow.lineTo(at + QPoint(11, 11));
            arrow.closeSubpath();
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(colour);
            painter.drawPath(arrow);
            const QString name = pointer.Name.isEmpty() ? QStringLiteral("?") : pointer.Name;
            const QFontMetrics metrics(font());
            const QRect box(at + QPoint(12, 12),
                            QSize(metrics.horizontalAdvance(name) + 8, metrics.height() + 2));
            painter.drawRoundedRect(box, 3, 3);
            painter.setPen(colour.lightness() > 140 ? Qt::black : Qt::white);
            painter.drawText(box, Qt::AlignCenter, name);
        }
    }

private:
    // A teammate's dragged token, or the new one they drag from the palette, faint, where their
    // drop would put it: centred on their pointer.
    void PaintGhost(QPainter& painter, const board::Token& token, const live::Pointer& pointer,
                    QPoint origin) {
        if (token.Width <= 0 || token.Height <= 0 || token.Width > kMaxGhostSide ||
            token.Height > kMaxGhostSide)
            return;
        QImage look(token.Width, token.Height, QImage::Format_ARGB32_Premultiplied);
        look.fill(Qt::transparent);
        {
            QPainter onLook(&look);
            TCanvas canvas;
            canvas.BeginPaint(&onLook, QPoint(0, 0), look.rect(), nullptr);
            PaintBoardToken(canvas, token, {0, 0, token.Width, token.Height}, FFonts, false);
            canvas.EndPaint();
        }
        const QPoint topLeft(WrapAdd(WrapAdd(pointer.X, origin.x()), -(token.Width / 2)),
                             WrapAdd(WrapAdd(pointer.Y, origin.y()), -(token.Height / 2)));
        const QRect shown = FForm.WindowRect(QRect(topLeft, look.size()));
        painter.save();
        painter.setOpacity(0.55);
        painter.drawImage(shown, look);
        painter.restore();
    }

    // Larger tokens (long labels) show no ghost: the pointer and its name say enough.
    static constexpr int kMaxGhostSide = 1024;
    TDlgKelvoran& FForm;
    std::vector<live::Pointer> FPointers;
    TokenFonts FFonts;
};

} // namespace

// A room this window takes part in, and the server it started for it, which ends with it.
class TLiveSession : public QObject {
    TDlgKelvoran& FForm;

public:
    // Throws Exception with what the user is told when the room's module does not load.
    explicit TLiveSession(TDlgKelvoran& form) : FForm(form), Room(NewLiveRoom(form.Document())) {
        Room->OnStatus = [this] { ShowStatus(); };
        Room->OnRefused = [this](const std::string& why) { Refused(why); };
        Room->OnMapName = [this](const std::string& name) { MapNamed(name); };
        // A teammate's change is a change to this board too: Save asks for it.
        Room->OnRemoteChange = [this] { FForm.SetModified(); };
        Room->OnPointers = [this](const std::vector<live::Pointer>& pointers) {
            if (!FPresence)
                FPresence = std::make_unique<TPresenceLayer>(FForm);
            FPresence->SetPointers(pointers);
        };
        FForm.FHistory->OnStep = [this](const AnsiString& name, bool joined) {
            Guarded([&] { Room->StepDone(name, joined); });
            FForm.ShowUndoRedo();
        };
        // The pointer over the board, wherever on the board's surface the mouse moves.
        qApp->installEventFilter(this);
        FDragEnd.setInterval(live::kMoveIntervalMs);
        QObject::connect(&FDragEnd, &QTimer::timeout, this, [this] {
            if (Application->DragManager().Active())
                return;
            FDragEnd.stop();
            if (FPointerShown)
                Guarded(
                    [&] { Room->MovePointer(FPointerPlace.x(), FPointerPlace.y(), {}, nullptr); });
        });
    }

    ~TLiveSession() override {
        qApp->removeEventFilter(this);
        FForm.FHistory->OnStep = nullptr;
        FPresence.reset();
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
            port = Room->FreePort();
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
        while (!Room->Answers(port)) {
            if (FServer.state() == QProcess::NotRunning || deadline.hasExpired())
                throw Exception("The room server did not start on port " + IntToStr(port));
            QThread::msleep(50);
        }
        return QUrl(QStringLiteral("ws://%1:%2").arg(ReachableAddress(*Room)).arg(port));
    }

    void ShowStatus() {
        TStatusBar& bar = *FForm.StatusBar;
        // The live panel joins the panels kept at the bar's right end, so the window's own panels
        // keep their places while a board is live.
        if (FPanel < 0) {
            FPanel = bar.PanelCount();
            bar.AddPanel(kLivePanelWidth, true);
        }
        AnsiString text;
        switch (Room->CurrentStatus()) {
        case live::Status::Live:
            text = "Live: " + IntToStr(Room->Members()) + " in room";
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
        bar.SetPanelText(FPanel, text);
    }

    // Faults of the engine are the program's, told like a refused update, never thrown into Qt.
    template <class Work> void Guarded(Work work) {
        try {
            work();
        } catch (const Exception& error) {
            Refused(error.Message);
        }
    }

    QString Invitation;
    std::unique_ptr<live::LiveRoom> Room;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && Application->DragManager().Source() &&
            watched == FForm.Handle()->windowHandle()) {
            // A drag holds the mouse: its moves reach no widget, so the teammates would see the
            // pointer wait where the drag began. The window hears them before the drag does.
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            PointerAt(FForm.ClientWidget()->mapFromGlobal(global));
            return false;
        }
        if (watched != FForm.ClientWidget())
            return false;
        if (event->type() == QEvent::MouseMove)
            PointerAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            PointerAway();
        else if (event->type() == QEvent::Resize && FPresence)
            FPresence->Follow();
        return false;
    }

private:
    // The mouse at a point of the board's surface: over the map, the teammates see it there.
    void PointerAt(QPoint windowPoint) {
        const QPoint board = FForm.BoardPoint(windowPoint);
        const int x = board.x() - FForm.MainImage->Left();
        const int y = board.y() - FForm.MainImage->Top();
        const board::Document& document = FForm.Document();
        if (x < 0 || y < 0 || x >= document.MapWidth() || y >= document.MapHeight()) {
            PointerAway();
            return;
        }
        FPointerShown = true;
        // A placed token being dragged travels with the pointer on the others' boards; the drop
        // is what moves it. So does a new one dragged from the palette, but for the custom label,
        // whose text is asked for only at the drop.
        board::TokenId dragging{};
        std::optional<board::Token> placing;
        TDragManager& drag = Application->DragManager();
        if (auto* token = dynamic_cast<TTokenControl*>(drag.Source()); token && drag.Active()) {
            if (token->Parent() == &FForm)
                dragging = token->Id();
            else if (token != FForm.CSBomspot_CustomText)
                placing = FForm.TokenLook(*token);
        }
        Room->MovePointer(x, y, dragging, placing ? &*placing : nullptr);
        FPointerPlace = {x, y};
        // However the drag ends (a drop, Esc, a click elsewhere), the copy of the token goes then,
        // not at the next move of the mouse.
        if ((dragging != board::TokenId{} || placing) && !FDragEnd.isActive())
            FDragEnd.start();
    }

    void PointerAway() {
        if (!FPointerShown)
            return;
        FPointerShown = false;
        Room->HidePointer();
    }

    int FPanel = -1;
    // Told once; later refusals only count. The box waits for the room to finish its update.
    void Refused(const std::string& why) {
        if (FToldRefusal)
            return;
        FToldRefusal = true;
        QTimer::singleShot(0, [why] { ShowMessage(why); });
    }

    // The room's map goes under the board before its tokens arrive, found as a board's map is
    // when it shows the room's picture; otherwise the room's own picture is kept in the user's
    // maps folder, as a map picked with New is, and shown.
    void MapNamed(const std::string& name) {
        std::vector<AnsiString> folders = ProgramMapFolders(Application->ExeName());
        folders.push_back(UserMapsFolder());
        const std::optional<FoundMap> map = FindMap(UpperCase(name), folders);
        const QString hash = Room->MapHash();
        if (map && (hash.isEmpty() || ShowsPicture(*Room, map->Path, hash)) &&
            LoadRoomMap(map->Path, name))
            return;
        if (!hash.isEmpty())
            if (const std::optional<QByteArray> picture = Room->MapPicture(hash))
                if (const AnsiString kept = KeepPicture(name, *picture, hash);
                    !kept.empty() && LoadRoomMap(kept, name))
                    return;
        // Another picture of the same name is better than none.
        if (map && LoadRoomMap(map->Path, name))
            return;
        const AnsiString message = "Map does not exist - " + MapNameForDisplay(name);
        QTimer::singleShot(0, [message] { ShowMessage(message); });
    }

    // The map is named as the room names it, as a board file names its map when the bitmap's name
    // differs in letter case.
    bool LoadRoomMap(const AnsiString& path, const std::string& name) {
        if (!FForm.LoadMap(path))
            return false;
        FForm.FFileName.clear();
        FForm.SetStatus("Map loaded", MapNameForDisplay(name));
        return true;
    }

    // The room's picture as a PNG file of the map's name: checked as a map file is read, and only
    // when it is the picture of the hash. It goes into the user's maps folder, never replacing a
    // file there; when one of that name is there already, it is shown from a file of this
    // session's. Empty when it is no such picture.
    AnsiString KeepPicture(const std::string& name, const QByteArray& png, const QString& hash) {
        const AnsiString fileName = name + ".png";
        try {
            if (Room->PictureHash(DecodeMapPicture(png, fileName)) != hash)
                return {};
        } catch (const Exception&) {
            return {};
        }
        if (!FPictures.isValid())
            return {};
        const QString path = FPictures.filePath(ToQString(fileName));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.flush())
            return {};
        file.close();
        try {
            return CopyFileInto(FromQString(path), UserMapsFolder());
        } catch (const Exception&) {
            return FromQString(path);
        }
    }

    QProcess FServer;
    bool FToldRefusal = false;
    std::unique_ptr<TPresenceLayer> FPresence;
    bool FPointerShown = false;
    // Where this member's pointer was last shown to the others, in map pixels.
    QPoint FPointerPlace;
    // Watches a drag whose token the others see, to take the copy away when the drag ends.
    QTimer FDragEnd;
    // Pictures the room brought, while they are shown from here.
    QTemporaryDir FPictures;
};

bool TDlgKelvoran::LiveUndo(bool redo) {
    if (!FLive)
        return false;
    FLive->Guarded([&] {
        if (redo ? FLive->Room->Redo() : FLive->Room->Undo())
            SetModified();
    });
    ShowUndoRedo();
    return true;
}

bool TDlgKelvoran::ShowLiveUndoRedo() {
    if (!FLive)
        return false;
    bool canUndo = false, canRedo = false;
    std::string undoName, redoName;
    FLive->Guarded([&] {
        canUndo = FLive->Room->CanUndo();
        canRedo = FLive->Room->CanRedo();
        undoName = FLive->Room->UndoName();
        redoName = FLive->Room->RedoName();
    });
    mnu_Undo->SetCaption(canUndo && !undoName.empty() ? "Undo " + undoName : AnsiString("Undo"));
    mnu_Undo->SetEnabled(canUndo);
    mnu_Redo->SetCaption(canRedo && !redoName.empty() ? "Redo " + redoName : AnsiString("Redo"));
    mnu_Redo->SetEnabled(canRedo);
    return true;
}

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
    std::shared_ptr<TLiveSession> session;
    QString server = QSettings().value(QStringLiteral("Live/Server")).toString();
    try {
        session = std::make_shared<TLiveSession>(*this);
        if (server.isEmpty())
            server = session->StartServer().toString();
    } catch (const Exception& error) {
        ShowMessage(error.Message);
        return {};
    }
    const live::Invitation invitation{QUrl(server), live::NewRoomName()};
    session->Invitation = live::InvitationText(invitation);
    session->Room->Host(invitation.Server, invitation.Room,
                        qEnvironmentVariable("USER", QStringLiteral("host")));
    FLive = session;
    FLive->ShowStatus();
    ShowUndoRedo();
    ShowSteps();
    return FLive->Invitation;
}

bool TDlgKelvoran::JoinLive(const QString& text) {
    const std::optional<live::Invitation> invitation = live::ParseInvitation(text);
    if (!invitation) {
        ShowMessage("Not an invitation to a live board - " + FromQString(text));
        return false;
    }
    FLive.reset();
    std::shared_ptr<TLiveSession> session;
    try {
        session = std::make_shared<TLiveSession>(*this);
    } catch (const Exception& error) {
        ShowMessage(error.Message);
        return false;
    }
    session->Invitation = live::InvitationText(*invitation);
    FHistory->Clear();
    FFileName.clear();
    session->Room->Join(invitation->Server, invitation->Room,
                        qEnvironmentVariable("USER", QStringLiteral("member")));
    FLive = session;
    FLive->ShowStatus();
    ShowUndoRedo();
    ShowSteps();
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
