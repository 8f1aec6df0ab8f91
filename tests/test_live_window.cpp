// Two main windows in one live room on a real y-websocket server, the first hosting it with the
// server it starts itself: the joiner finds the room's map, shows the host's tokens as controls,
// follows a token the host drags, and both status bars say the room is live.
#include "app/main.h"
#include "app/stepbar.h"
#include "board/boardbytes.h"
#include "board/steps.h"
#include "io/fileutils.h"
#include "io/mapfile.h"
#include "io/maplookup.h"
#include "live/invitation.h"
#include "liveserver.h"
#include "render/boardpicture.h"
#include "testsupport.h"
#include "watchdog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Host and joiner windows in one room, both on the same map, the host's board holding what
// `place` put on it before it was hosted.
struct LivePair {
    MainWindowFixture host;
    MainWindowFixture joiner;
    QString invitation;

    explicit LivePair(const std::function<void(TDlgKelvoran&)>& place, bool joinerHasMap = true) {
        QSettings().setValue("Live/Address", "127.0.0.1");
        EXPECT_TRUE(host->LoadMap(host.Folder().AddMap("dust.bmp", 300, 200)));
        place(host.Form());
        invitation = host->HostLive();
        EXPECT_TRUE(invitation.startsWith("kelvoran:ws://127.0.0.1:")) << invitation.toStdString();
        if (joinerHasMap)
            joiner.Folder().AddMap("dust.bmp", 300, 200);
        EXPECT_TRUE(joiner->JoinLive(invitation));
        EXPECT_TRUE(WaitUntil([&] { return Same() && joiner->Document().Count() == Count(); }))
            << joiner->Document().Count();
    }
    ~LivePair() { QSettings().remove("Live/Address"); }
    int Count() { return host->Document().Count(); }
    bool Same() { return joiner->DocumentBytes() == host->DocumentBytes(); }
    // The host's token of this number, through its window's control.
    board::TokenId HostToken(int number) { return Numbered(host, number); }
    board::TokenId JoinerToken(int number) { return Numbered(joiner, number); }
    static board::TokenId Numbered(MainWindowFixture& window, int number) {
        for (int i = 0; i < window->Document().Count(); ++i)
            if (window->Document().At(i).Number == number)
                return window->Document().At(i).Id;
        return board::TokenId{};
    }
    void Keys(MainWindowFixture& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        window->ClientWidget()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
        QTest::keyClick(window->ClientWidget(), key, modifiers);
    }
};

TEST(LiveWindow, AJoinedWindowFollowsTheHostsBoard) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    // Teammates on this machine: the invitation names loopback.
    QSettings().setValue("Live/Address", "127.0.0.1");
    MainWindowFixture host;
    ASSERT_TRUE(host->LoadMap(host.Folder().AddMap("dust.bmp", 300, 200)));
    // As a board file names its map, in another letter case than the bitmap's.
    host->Document().SetMapName("DUST");
    TCSPlayer* player = PlaceToken(host.Form(), host->CSPlayer1, 100, 120, [](board::Token&) {});
    PlaceToken(host.Form(), host->CSGrenade2, 150, 130, [](board::Token& t) { t.Hint = "smoke"; });
    const QString invitation = host->HostLive();
    ASSERT_TRUE(invitation.startsWith("kelvoran:ws://127.0.0.1:")) << invitation.toStdString();
    ASSERT_TRUE(live::ParseInvitation(invitation));

    MainWindowFixture joiner;
    joiner.Folder().AddMap("dust.bmp", 300, 200);
    ASSERT_TRUE(joiner->JoinLive(invitation));
    ASSERT_TRUE(WaitUntil([&] {
        return joiner->FItems->Count() == 2 && joiner->DocumentBytes() == host->DocumentBytes();
    })) << joiner->FItems->Count();
    EXPECT_EQ(joiner->MapName(), "DUST");
    EXPECT_EQ(joiner.Panel(1), "DUST") << "the joiner names the map as the room does";
    EXPECT_FALSE(joiner->MainImage->Picture()->Bitmap() == nullptr);
    // The live panel is the last one, after the zoom.
    const auto livePanel = [](MainWindowFixture& window) {
        return window.Panel(window->StatusBar->PanelCount() - 1);
    };
    ASSERT_TRUE(WaitUntil([&] {
        return livePanel(host) == "Live: 2 in room" && livePanel(joiner) == "Live: 2 in room";
    })) << livePanel(host)
        << " / " << livePanel(joiner);

    // The host drags; the joiner's control lands where the host's did.
    for (int step = 1; step <= 20; ++step)
        host->MoveToken(player, 100 + step, 120 + step);
    TTokenControl* followed = joiner->ControlOf(joiner->Document().At(0).Id);
    ASSERT_TRUE(followed);
    ASSERT_TRUE(WaitUntil([&] {
        return followed->Left() == player->Left() && followed->Top() == player->Top();
    })) << followed->Left()
        << "," << followed->Top() << " against " << player->Left() << "," << player->Top();
    EXPECT_EQ(joiner->DocumentBytes(), host->DocumentBytes());
    // The joiner's own change comes back to the host.
    joiner->Document().SetHintOf(joiner->Document().At(0).Id, "entry");
    ASSERT_TRUE(WaitUntil([&] { return host->Document().At(0).Hint == "entry"; }));
    EXPECT_TRUE(host.Script().Boxes.empty());
    EXPECT_TRUE(joiner.Script().Boxes.empty());
    QSettings().remove("Live/Address");
}

// Edit > Undo on a live board takes back this member's own steps through the room: a step whose
// token a teammate deleted meanwhile is passed over, without a message, and the teammates' changes
// stay. Every change from the room marks the board modified, as a change made here does.
TEST(LiveWindow, EditUndoTakesBackOwnStepsAcrossMembers) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    TCSPlayer* p = nullptr;
    TCSPlayer* q = nullptr;
    LivePair pair([&](TDlgKelvoran& form) {
        p = form.NewPlacedToken(form.CSPlayer1, 40, 60);
        q = form.NewPlacedToken(form.CSPlayer2, 120, 60);
    });
    if (HasFailure())
        return;
    // The teammate keeps the board in a file of its own.
    pair.joiner->SaveDocument(pair.joiner.Folder().File("plan.zol"));
    EXPECT_FALSE(pair.joiner->FModified);
    EXPECT_FALSE(pair.host->mnu_Undo->Enabled()) << "hosting is no step to take back";
    const std::int32_t qx = pair.host->Document().Find(q->Id())->X;

    // Two steps of the host: a nudge of Q, then P brought to the front.
    q->SetSelected(true);
    pair.Keys(pair.host, Qt::Key_Right);
    q->SetSelected(false);
    p->SetSelected(true);
    pair.host->mnu_BringToFront->Action()->trigger();
    EXPECT_EQ(pair.host->mnu_Undo->Caption(), "Undo Bring to front");
    ASSERT_TRUE(WaitUntil([&] { return pair.Same(); }));
    EXPECT_EQ(pair.joiner->Document().Find(pair.JoinerToken(2))->X, qx + 1);
    // The teammate's board took the change and says so, as Save will ask.
    EXPECT_TRUE(pair.joiner->FModified);
    EXPECT_EQ(pair.joiner.Panel(0), "Zol Modified");

    // The teammate deletes P and places a token of its own.
    pair.joiner->Document().Remove(pair.JoinerToken(1));
    pair.joiner->NewPlacedToken(pair.joiner->CSPlayer5, 200, 150);
    ASSERT_TRUE(WaitUntil([&] { return pair.Count() == 2 && pair.Same(); }));

    // Undo: bringing P forward is gone with P; the nudge of Q is what comes back.
    pair.Keys(pair.host, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(pair.host.Script().Boxes.empty()) << pair.host.Script().Boxes.front().Text;
    EXPECT_EQ(pair.host->Document().Find(q->Id())->X, qx);
    ASSERT_TRUE(WaitUntil(
        [&] { return pair.Same() && pair.joiner->Document().Find(pair.JoinerToken(2))->X == qx; }));
    EXPECT_TRUE(pair.JoinerToken(5) != board::TokenId{}) << "the teammate's token stays";
    EXPECT_FALSE(pair.host->mnu_Undo->Enabled());
    EXPECT_EQ(pair.host->mnu_Redo->Caption(), "Redo Nudge");
    // Redo does it again, everywhere.
    pair.Keys(pair.host, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] {
        return pair.Same() && pair.joiner->Document().Find(pair.JoinerToken(2))->X == qx + 1;
    }));
    EXPECT_EQ(pair.host->mnu_Undo->Caption(), "Undo Nudge");
    EXPECT_TRUE(pair.host.Script().Boxes.empty());
    EXPECT_TRUE(pair.joiner.Script().Boxes.empty());
}

// A joiner without the room's map receives its picture from the room, as PNG, and keeps it in the
// user's maps folder as a map picked with New is kept; a joiner whose map of that name is another
// picture is shown the room's and keeps its own file as it was.
TEST(LiveWindow, AJoinerWithoutTheMapReceivesItsPicture) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    LivePair pair([](TDlgKelvoran& form) { form.NewPlacedToken(form.CSPlayer3, 60, 80); },
                  /*joinerHasMap=*/false);
    if (HasFailure())
        return;
    const QImage hostMap = pair.host->Document().Map().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(hostMap.isNull());
    EXPECT_EQ(pair.joiner->MapName(), "dust");
    EXPECT_EQ(pair.joiner->Document().Map().convertToFormat(QImage::Format_RGB32), hostMap);
    const AnsiString kept = UserMapsFolder() + "/dust.png";
    EXPECT_EQ(pair.joiner->FMapPath, kept);
    ASSERT_TRUE(FileExists(kept));
    EXPECT_EQ(ReadBytes(kept).substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(ReadMapFile(kept), hostMap) << "the picture travels losslessly";
    EXPECT_TRUE(pair.joiner.Script().Boxes.empty()) << pair.joiner.Script().Boxes.front().Text;

    // Another teammate has a map of that name, of other pixels.
    MainWindowFixture other;
    const AnsiString own = other.Folder().AddMap("dust.bmp", 200, 120);
    const std::string ownBytes = ReadBytes(own);
    ASSERT_TRUE(other->JoinLive(pair.invitation));
    ASSERT_TRUE(WaitUntil([&] { return other->DocumentBytes() == pair.host->DocumentBytes(); }));
    EXPECT_EQ(other->Document().Map().convertToFormat(QImage::Format_RGB32), hostMap);
    EXPECT_EQ(ReadBytes(own), ownBytes);
    EXPECT_TRUE(other.Script().Boxes.empty()) << other.Script().Boxes.front().Text;
}

// The mouse moves over a window's board, no button held. Sent to that window: on the offscreen
// platform every window lies at the same place of the screen.
void MouseOver(MainWindowFixture& window, QPoint point) {
    QWidget* board = window->ClientWidget();
    QMouseEvent move(QEvent::MouseMove, point, board->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(board, &move);
}

// A teammate's pointer over the board shows on this member's board, above the tokens, and goes
// when it leaves the map; nothing that draws the board sees it.
TEST(LiveWindow, ATeammatesPointerShowsAboveTheBoard) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    TCSPlayer* under = nullptr;
    LivePair pair([&](TDlgKelvoran& form) { under = form.NewPlacedToken(form.CSPlayer1, 0, 0); });
    if (HasFailure())
        return;
    const QPoint mapOrigin(pair.host->MainImage->Left(), pair.host->MainImage->Top());
    // The pointer rests on the host's token, which lies above the map.
    const QPoint target = mapOrigin + QPoint(150, 100);
    pair.host->MoveToken(under, target.x() - 10, target.y() - 10);
    ASSERT_TRUE(WaitUntil([&] { return pair.Same(); }));
    const QImage exportBefore = ComposeWhole(pair.host->Document());
    const QImage before = GrabClient(pair.host.Form());
    const QPoint at = pair.host->WindowPoint(target);
    const QPoint arrow = at + QPoint(3, 9);
    const QPoint nameBox = at + QPoint(14, 14);

    MouseOver(pair.joiner, pair.joiner->WindowPoint(target));
    ASSERT_TRUE(WaitUntil([&] {
        const QImage now = GrabClient(pair.host.Form());
        return now.pixel(arrow) != before.pixel(arrow) &&
               now.pixel(nameBox) != before.pixel(nameBox);
    })) << "the teammate's pointer never showed";
    const QImage shown = GrabClient(pair.host.Form());
    // Only around the pointer.
    EXPECT_EQ(shown.pixel(at + QPoint(-20, -20)), before.pixel(at + QPoint(-20, -20)));
    EXPECT_GT(QColor(shown.pixel(arrow)).hsvSaturation(), 150);
    // The member's own pointer shows only to the others: the joiner's board, laid out as the
    // host's, shows there what the host's showed before.
    EXPECT_EQ(GrabClient(pair.joiner.Form()).pixel(arrow), before.pixel(arrow));
    EXPECT_EQ(ComposeWhole(pair.host->Document()), exportBefore);
    EXPECT_EQ(pair.host->DocumentBytes(), pair.joiner->DocumentBytes());

    // Off the map, the pointer goes.
    MouseOver(pair.joiner, pair.joiner->WindowPoint(mapOrigin + QPoint(400, 100)));
    ASSERT_TRUE(WaitUntil([&] {
        return GrabClient(pair.host.Form()).pixel(arrow) == before.pixel(arrow);
    })) << "the pointer stayed after it left the map";
}

// While a member drags a token the drag holds the mouse; the teammates still see that member's
// pointer travel, with a faint copy of the token where the drop would put it, not a pointer
// waiting where the drag began. Real input, through the window.
TEST(LiveWindow, ThePointerTravelsWithADrag) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    LivePair pair([&](TDlgKelvoran& form) { form.NewPlacedToken(form.CSPlayer1, 40, 40); });
    if (HasFailure())
        return;
    const QPoint mapOrigin(pair.host->MainImage->Left(), pair.host->MainImage->Top());
    const QPoint target = mapOrigin + QPoint(200, 120);
    const QImage before = GrabClient(pair.host.Form());
    const auto arrowAt = [&](QPoint to) { return pair.host->WindowPoint(to) + QPoint(3, 9); };
    // In the disc's upper left quarter, clear of the pointer's arrow.
    const auto ghostAt = [&](QPoint to) { return pair.host->WindowPoint(to) + QPoint(-5, -5); };
    const QPoint ghost = ghostAt(target);

    TDlgKelvoran& joiner = pair.joiner.Form();
    QWindow* window = joiner.Handle()->windowHandle();
    ASSERT_NE(window, nullptr);
    auto inWindow = [&](QPoint board) {
        return joiner.ClientWidget()->mapTo(joiner.Handle(), joiner.WindowPoint(board));
    };
    // The disc placed at 40, 40 of the window's board, 20 x 20.
    const QPoint token(50, 50);
    const board::Token placed = pair.host->Document().At(0);
    // A drag pressed at a point of the joiner's window, to a point of the board.
    auto dragFromTo = [&](QPoint press, QPoint to) {
        const std::string board = pair.host->DocumentBytes();
        QTest::mousePress(window, Qt::LeftButton, {}, press);
        ASSERT_TRUE(Application->DragManager().Active());
        QTest::mouseMove(window, (press + inWindow(to)) / 2);
        QTest::mouseMove(window, inWindow(to));
        const QPoint arrow = arrowAt(to);
        ASSERT_TRUE(WaitUntil([&] {
            return GrabClient(pair.host.Form()).pixel(arrow) != before.pixel(arrow);
        })) << "the pointer stayed where the drag began";
        EXPECT_TRUE(Application->DragManager().Active());
        ASSERT_TRUE(WaitUntil([&] {
            // The blue disc over what lay there, faint.
            const QColor now = GrabClient(pair.host.Form()).pixel(ghostAt(to));
            const QColor was = before.pixel(ghostAt(to));
            auto near = [](int value, double expected) { return std::abs(value - expected) <= 4; };
            return near(now.red(), 0.45 * was.red()) && near(now.green(), 0.45 * was.green()) &&
                   near(now.blue(), 0.45 * was.blue() + 0.55 * 255);
        })) << "the dragged disc did not travel with the pointer";
        // Only a look: the host's board stays as it was until the drop.
        EXPECT_EQ(pair.host->DocumentBytes(), board);
    };
    auto dragToTarget = [&] { dragFromTo(inWindow(token), target); };

    // Esc ends the drag where it is: the copy goes from the teammate's board with it, though the
    // pointer rests.
    dragToTarget();
    if (HasFailure())
        return;
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(Application->DragManager().Active());
    EXPECT_TRUE(WaitUntil([&] {
        return GrabClient(pair.host.Form()).pixel(ghost) == before.pixel(ghost);
    })) << "the copy of the disc stayed after the drag ended";
    EXPECT_EQ(pair.host->Document().At(0).X, placed.X);

    dragToTarget();
    if (HasFailure())
        return;

    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(target));
    EXPECT_TRUE(WaitUntil([&] { return pair.Same(); }));
    const board::Token& moved = pair.host->Document().At(0);
    EXPECT_EQ(QPoint(moved.X, moved.Y) - QPoint(placed.X, placed.Y), target - token);

    // A new disc dragged from the palette travels the same way, though the room knows no key of
    // it yet; Esc takes it away, and nothing was placed.
    TTokenControl* palette = joiner.CSPlayer1;
    const QPoint paletteDisc = palette->Parent()->ClientWidget()->mapTo(
        joiner.Handle(),
        QPoint(palette->Left() + palette->Width() / 2, palette->Top() + palette->Height() / 2));
    const QPoint elsewhere = mapOrigin + QPoint(80, 170);
    dragFromTo(paletteDisc, elsewhere);
    if (HasFailure())
        return;
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] {
        return GrabClient(pair.host.Form()).pixel(ghostAt(elsewhere)) ==
               before.pixel(ghostAt(elsewhere));
    })) << "the copy of the new disc stayed after the drag ended";
    EXPECT_EQ(pair.host->Document().Count(), 1);

    // The host goes on to a new step; a drag in the step before it moves nothing the host shows,
    // so the host sees the pointer alone.
    pair.host->mnu_NewStep->Action()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return pair.joiner->Document().StepCount() == 2; }));
    ASSERT_EQ(pair.joiner->Document().CurrentStep(), 0);
    const QPoint further = target + QPoint(-60, 40);
    const QImage stepTwo = GrabClient(pair.host.Form());
    const QPoint furtherArrow = pair.host->WindowPoint(further) + QPoint(3, 9);
    const QPoint furtherGhost = pair.host->WindowPoint(further) + QPoint(-5, -5);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(target));
    QTest::mouseMove(window, inWindow(further));
    ASSERT_TRUE(WaitUntil([&] {
        return GrabClient(pair.host.Form()).pixel(furtherArrow) != stepTwo.pixel(furtherArrow);
    })) << "the pointer did not travel";
    EXPECT_EQ(GrabClient(pair.host.Form()).pixel(furtherGhost), stepTwo.pixel(furtherGhost));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(further));
}

TEST(LiveWindow, ANonInvitationIsRefusedWithAMessage) {
    MainWindowFixture window;
    const int panels = window->StatusBar->PanelCount();
    EXPECT_FALSE(window->JoinLive("kelvoran:ws://127.0.0.1:1/short"));
    ASSERT_EQ(window.Script().Texts().size(), 1u);
    EXPECT_EQ(window.Script().Texts()[0],
              "Not an invitation to a live board - kelvoran:ws://127.0.0.1:1/short");
    EXPECT_FALSE(window->FLive);
    EXPECT_EQ(window->StatusBar->PanelCount(), panels);
}

// A board of several steps is shared whole: the joiner gets every step and the step bar, looks at
// the step of its own choosing, follows a drag in the step it shows, and a step one member adds
// shows in the other's step bar.
TEST(LiveWindow, ABoardOfStepsIsSharedWhole) {
    ScopedWatchdog watchdog(120);
    ASSERT_FALSE(LiveServer::Program().isEmpty()) << "y-websocket-server is not installed";
    TCSPlayer* player = nullptr;
    LivePair pair([&](TDlgKelvoran& form) {
        player = form.NewPlacedToken(form.CSPlayer1, 40, 60);
        form.mnu_NewStep->Action()->trigger();
        form.MoveToken(player, 200, 120);
    });
    if (HasFailure())
        return;
    const auto tabs = [](MainWindowFixture& window) {
        QStringList captions;
        for (int i = 0; i < window->StepBar()->Tabs()->count(); ++i)
            captions << window->StepBar()->Tabs()->tabText(i);
        return captions;
    };
    ASSERT_EQ(pair.joiner->Document().StepCount(), 2);
    EXPECT_TRUE(pair.joiner->StepPanel->Visible());
    EXPECT_EQ(tabs(pair.joiner), (QStringList{"1", "2"}));
    EXPECT_EQ(pair.joiner->Document().CurrentStep(), 0) << "a joiner starts at the first step";
    EXPECT_EQ(pair.host->Document().CurrentStep(), 1);
    const std::string bytes = pair.joiner->DocumentBytes();
    EXPECT_NE(bytes.find("STEP"), std::string::npos);
    TTokenControl* followed = pair.joiner->ControlOf(pair.JoinerToken(1));
    ASSERT_TRUE(followed);
    const int firstLeft = followed->Left();
    EXPECT_NE(firstLeft, player->Left());

    // The joiner goes to the second step with the step bar's button: there the token stands
    // where the host put it, and follows the host's drag.
    QTest::mouseClick(pair.joiner->StepBar()->NextButton(), Qt::LeftButton);
    ASSERT_EQ(pair.joiner->Document().CurrentStep(), 1);
    followed = pair.joiner->ControlOf(pair.JoinerToken(1));
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->Left(), player->Left());
    for (int step = 1; step <= 10; ++step)
        pair.host->MoveToken(player, 200 + 3 * step, 120 + step);
    ASSERT_TRUE(WaitUntil([&] {
        TTokenControl* control = pair.joiner->ControlOf(pair.JoinerToken(1));
        return control && control->Left() == player->Left() && control->Top() == player->Top();
    }));
    // Going to a step is no change: the host stays where it is, and nothing travels.
    EXPECT_EQ(pair.host->Document().CurrentStep(), 1);
    QTest::mouseClick(pair.joiner->StepBar()->PreviousButton(), Qt::LeftButton);
    EXPECT_EQ(pair.host->Document().CurrentStep(), 1);
    EXPECT_TRUE(pair.Same());

    // New Step works while live, and the host's step bar shows the joiner's new step.
    EXPECT_TRUE(pair.joiner->mnu_NewStep->Enabled());
    pair.joiner->mnu_NewStep->Action()->trigger();
    ASSERT_TRUE(WaitUntil([&] { return tabs(pair.host).size() == 3 && pair.Same(); }))
        << tabs(pair.host).join(",").toStdString();
    EXPECT_EQ(pair.joiner->Document().CurrentStep(), 1);
    EXPECT_EQ(pair.host->Document().CurrentStep(), 2) << "the host's step moved up by one";
    // Ctrl+Z in the joiner takes its new step back, in both windows; the host's drag stays.
    EXPECT_EQ(pair.joiner->mnu_Undo->Caption(), "Undo New step");
    pair.Keys(pair.joiner, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return tabs(pair.host).size() == 2 && pair.Same(); }));
    EXPECT_EQ(tabs(pair.joiner), (QStringList{"1", "2"}));
    EXPECT_EQ(pair.host->Document().CurrentStep(), 1);
    const std::vector<board::Token> second = board::ViewOfStep(pair.joiner->Document(), 1).Tokens;
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].X, pair.host->Document().Find(pair.HostToken(1))->X);
    EXPECT_TRUE(pair.host.Script().Boxes.empty()) << pair.host.Script().Boxes.front().Text;
    EXPECT_TRUE(pair.joiner.Script().Boxes.empty()) << pair.joiner.Script().Boxes.front().Text;
}

} // namespace
