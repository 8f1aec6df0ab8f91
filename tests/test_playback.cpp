// Playback on its own surface over a host widget, driven by a clock the test sets and by real key
// presses: what the surface shows at each moment, Space and Esc ahead of the window's shortcuts,
// the step it stops at, and the step duration kept with the user's settings.
#include "testsupport.h"

#include "discs.h"

#include "app/drawingtools.h"
#include "app/playback.h"
#include "app/stepbar.h"
#include "board/steps.h"
#include "io/ansi.h"
#include "render/animationexport.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QImageReader>
#include <QKeySequence>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Plain ground colour for the whole map, so the only pure red pixels on a shown row belong to the
// disc.
constexpr QRgb kGround = qRgb(40, 120, 60);

// Three steps of one disc going right along a row, 100 pixels a step, over a plain map; a host
// window with the two shortcuts the main window gives Space and Esc.
class Playback : public ::testing::Test {
protected:
    // Builds three steps with the disc's box at x 10, 110 and 210. Each shortcut bumps its own
    // counter, so a count that stays at zero shows that playback took the key first. The host is
    // activated and focused so that QTest key clicks reach its shortcuts.
    void SetUp() override {
        map = QImage(400, 100, QImage::Format_RGB32);
        map.fill(kGround);
        for (int x : {10, 110, 210}) {
            board::StepView step;
            step.Tokens = {Disc(1, x, 40)};
            steps.push_back(step);
        }
        host.resize(500, 200);
        host.show();
        spaceAction = new QAction(&host);
        spaceAction->setShortcut(QKeySequence(Qt::Key_Space));
        QObject::connect(spaceAction, &QAction::triggered, [this] { ++spaceShortcut; });
        escAction = new QAction(&host);
        escAction->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(escAction, &QAction::triggered, [this] { ++escShortcut; });
        host.addAction(spaceAction);
        host.addAction(escAction);
        host.activateWindow();
        host.setFocus();
        QApplication::processEvents();
    }

    // The test owns the clock, so time moves only when a test sets `now`. `first` is the index of
    // the starting step, and `seconds` is the length of each glide.
    void Start(int first = 0, double seconds = 1.0) {
        TPlayback::Setup setup;
        setup.Host = &host;
        setup.MapPicture = map;
        setup.Map = {nullptr, map.size()};
        setup.Steps = steps;
        setup.First = first;
        setup.StepSeconds = seconds;
        // The map shows at (50, 30) of the host, whole.
        setup.Place = [this] {
            // All three rectangles are the whole 400 x 100 map at (50, 30), which is the geometry
            // the first test expects of the surface.
            return TPlayback::Placement{QRect(50, 30, 400, 100), QRect(0, 0, 400, 100),
                                        QRect(50, 30, 400, 100)};
        };
        // Empty until playback reports a stop, so tests can tell "still playing" apart from
        // "stopped at step 0".
        setup.Stopped = [this](int step) { stoppedAt = step; };
        setup.Clock = [this] { return now; };
        playback = std::make_unique<TPlayback>(std::move(setup));
    }

    // What the surface shows now, in map pixels.
    QImage Shown() {
        // Ticks first, so the picture reflects the current `now` and not the last frame drawn.
        playback->Tick();
        return playback->Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The disc's left edge on the shown row: the first red pixel.
    int DiscLeft() {
        // Row 50 crosses the disc, whose box starts at y 40. Returns -1 when the row holds no red
        // pixel at all.
        const QImage shown = Shown();
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, 50) == qRgb(255, 0, 0))
                return x;
        return -1;
    }

    QImage map;
    std::vector<board::StepView> steps;
    QWidget host;
    QAction* spaceAction = nullptr;
    QAction* escAction = nullptr;
    int spaceShortcut = 0;
    int escShortcut = 0;
    qint64 now = 0;
    std::optional<int> stoppedAt;
    std::unique_ptr<TPlayback> playback;
};

// `edge` is the gap between the disc's box and its first red pixel at step 0, where the box is at
// x 10. At one second a step and 100 pixels a step, the disc covers 0.1 pixel per millisecond. So
// at 500 ms it sits at 10 + 50 = 60, and at 1500 ms it sits at 110 + 50 = 160.
TEST_F(Playback, TheSurfaceGlidesOverTheMapStepByStepAndStopsAtTheLast) {
    Start();
    ASSERT_TRUE(playback->Surface()->isVisible());
    EXPECT_EQ(playback->Surface()->geometry(), QRect(50, 30, 400, 100));
    EXPECT_GE(playback->FrameInterval(), 1);
    // 1000 / 24 is 41 in integer division, so a frame interval of 41 ms or less passes.
    EXPECT_LE(playback->FrameInterval(), 1000 / 24) << "at least 24 frames a second";
    // The disc's edge is drawn one pixel in from its box.
    const int edge = DiscLeft() - 10;
    EXPECT_GE(edge, 0);
    now = 500;
    EXPECT_EQ(DiscLeft(), 60 + edge) << "halfway to the second step";
    now = 1000;
    EXPECT_EQ(DiscLeft(), 110 + edge);
    EXPECT_EQ(playback->StepReached(), 1);
    EXPECT_FALSE(stoppedAt);
    now = 1500;
    EXPECT_EQ(DiscLeft(), 160 + edge);
    // The glide to the last step ends at 2000 ms, so 2100 ms is past the end and playback must
    // stop at step 2.
    now = 2100;
    playback->Tick();
    EXPECT_EQ(stoppedAt, 2) << "stops at the last step";
    EXPECT_FALSE(playback->Surface()->isVisible());
    // The surface is hidden by now, but grabbing it still shows plain ground at its corner.
    EXPECT_EQ(HexColour(Shown().pixel(0, 0)), HexColour(kGround));
}

TEST_F(Playback, StartsFromTheStepGivenAtTheDurationGiven) {
    // Starts at step 1, with the box at x 110, and two-second glides. At 1000 ms the disc is
    // halfway: 110 + 50 = 160. At 2000 ms it reaches step 2, the last one.
    Start(1, 2.0);
    const int edge = DiscLeft() - 110;
    now = 1000;
    EXPECT_EQ(DiscLeft(), 160 + edge) << "two seconds a step";
    now = 2000;
    playback->Tick();
    EXPECT_EQ(stoppedAt, 2);
}

TEST_F(Playback, SpacePausesAndResumesAndNoShortcutSeesIt) {
    Start();
    now = 500;
    // Paused at 500 ms. The pause lasts until 5000 ms, and that time is not counted. So at 5500 ms
    // the glide has run 500 + 500 = 1000 ms, which lands exactly on step 1.
    QTest::keyClick(&host, Qt::Key_Space);
    EXPECT_TRUE(playback->Paused());
    const int paused = DiscLeft();
    now = 5000;
    EXPECT_EQ(DiscLeft(), paused) << "a paused board stands still";
    EXPECT_FALSE(stoppedAt);
    QTest::keyClick(&host, Qt::Key_Space);
    EXPECT_FALSE(playback->Paused());
    now = 5500;
    EXPECT_EQ(playback->StepReached(), 1) << "on from where it paused";
    // Both counters stay at zero because playback consumed Space before the host's actions could
    // see it.
    EXPECT_EQ(spaceShortcut, 0);
    EXPECT_EQ(escShortcut, 0);
}

TEST_F(Playback, EscStopsAtTheStepShownAndDoesNothingElse) {
    Start();
    now = 1700;
    // Ticks at 1700 ms, between step 1 (1000 ms) and step 2 (2000 ms). Step 1 is therefore the
    // last step reached whole, and Esc stops there.
    playback->Tick();
    QTest::keyClick(&host, Qt::Key_Escape);
    EXPECT_EQ(stoppedAt, 1) << "the last step shown whole";
    EXPECT_EQ(escShortcut, 0);
    EXPECT_FALSE(playback->Surface()->isVisible());
    // Stopped, the keys are the window's again.
    QTest::keyClick(&host, Qt::Key_Escape);
    QTest::keyClick(&host, Qt::Key_Space);
    EXPECT_EQ(escShortcut, 1);
    EXPECT_EQ(spaceShortcut, 1);
    // Still 1: once stopped, the keys no longer reach playback, so no second stop is reported.
    EXPECT_EQ(stoppedAt, 1);
}

TEST(PlaybackSettings, TheStepDurationIsKeptWithinItsRange) {
    EXPECT_EQ(SavedStepSeconds(), kDefaultStepSeconds);
    // Values from 0.5 to 3.0 are kept as given. A value below the range is raised to 0.5, and one
    // above it is lowered to 3.0.
    for (const auto& [saved, kept] : {std::pair{2.5, 2.5}, std::pair{0.5, 0.5}, std::pair{3.0, 3.0},
                                      std::pair{0.1, 0.5}, std::pair{7.0, 3.0}}) {
        SaveStepSeconds(saved);
        EXPECT_EQ(SavedStepSeconds(), kept) << saved;
    }
    // Restores the default, so later tests read the default duration.
    SaveStepSeconds(kDefaultStepSeconds);
}

// ---- in the window

// A board of three steps on a 300 x 200 map: a disc at (20, 80) of the map, then at (120, 80),
// then at (220, 80); the first step shown, and a clock the test sets.
class WindowPlayback : public ::testing::Test {
protected:
    // Each new step is followed by a move of the disc, which gives three steps at map x 20, 120
    // and 220. Showing step 0 afterwards puts the board back at the start. `colour` is the disc's
    // background as a pixel value, used to find the disc on the surface.
    void SetUp() override {
        ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", 300, 200)));
        Client()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
        disc = window->NewPlacedToken(window->CSPlayer1, window->OriginX() + 20,
                                      window->OriginY() + 80);
        id = disc->Token().Id;
        window->mnu_NewStep->Action()->trigger();
        window->MoveToken(disc, window->OriginX() + 120, window->OriginY() + 80);
        window->mnu_NewStep->Action()->trigger();
        window->MoveToken(disc, window->OriginX() + 220, window->OriginY() + 80);
        window->ShowStep(0);
        ASSERT_EQ(window->Document().StepCount(), 3);
        // Replaces the session's clock, so At() is the only thing that moves time.
        Session().Clock = [this] { return now; };
        colour = ColorToQColor(window->Document().Find(id)->Background).rgb();
    }
    QWidget* Client() { return window->ClientWidget(); }
    TPlaybackSession& Session() { return *window->PlaybackSession(); }
    void Press(Qt::Key key) { QTest::keyClick(Client(), key); }
    // Moves the clock on and lets playback draw.
    void At(qint64 ms) {
        now = ms;
        // Before any playback has started, Playback() returns null, and in that case nothing is
        // ticked.
        if (TPlayback* playback = Session().Playback())
            playback->Tick();
    }
    // The first pixel of the disc's colour along its middle row, in map pixels, as the surface
    // shows it; -1 for none.
    int DiscOnSurface() {
        // Row 90 crosses the disc, whose placed top is at map y 80.
        const QImage shown =
            Session().Playback()->Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, 90) == colour)
                return x;
        return -1;
    }
    // The control's left edge relative to the map origin, so it equals the step's map x: 20, 120
    // or 220.
    int ControlLeft() { return window->ControlOf(id)->Left() - window->OriginX(); }

    MainWindowFixture window;
    TTokenControl* disc = nullptr;
    board::TokenId id{};
    QRgb colour = 0;
    qint64 now = 0;
};

TEST_F(WindowPlayback, SpacePlaysOverTheMapWhileTheTokensStayAndTheBoardEndsAtTheLastStep) {
    const AnsiString undo = window->mnu_Undo->Caption();
    window->FModified = false;
    Press(Qt::Key_Space);
    ASSERT_TRUE(Session().Playing());
    QWidget* surface = Session().Playback()->Surface();
    EXPECT_TRUE(surface->isVisible());
    EXPECT_EQ(surface->geometry(),
              window->WindowRect(QRect(window->OriginX(), window->OriginY(), 300, 200)));
    EXPECT_EQ(window->mnu_Play->Caption(), "Pause");
    EXPECT_EQ(Session().PlayButton()->text(), QStringLiteral("Pause"));
    const int start = DiscOnSurface();
    // The first disc-coloured pixel sits a pixel or two inside the disc's box at x 20.
    EXPECT_GE(start, 20);
    EXPECT_LE(start, 22);
    At(500);
    EXPECT_EQ(DiscOnSurface(), start + 50);
    At(1500);
    EXPECT_EQ(DiscOnSurface(), start + 150);
    // The token controls stay where the first step has them, under the surface.
    EXPECT_EQ(ControlLeft(), 20);
    EXPECT_EQ(window->Document().CurrentStep(), 0);
    // At 2000 ms both one-second glides have ended, so playback stops and the board itself moves
    // to step 2.
    At(2000);
    EXPECT_FALSE(Session().Playing());
    EXPECT_FALSE(surface->isVisible());
    EXPECT_EQ(window->Document().CurrentStep(), 2);
    EXPECT_EQ(ControlLeft(), 220);
    EXPECT_EQ(window->mnu_Play->Caption(), "Play");
    EXPECT_EQ(Session().PlayButton()->text(), QStringLiteral("Play"));
    // Playing changes nothing: showing a step is no change to the board.
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window->mnu_Undo->Caption(), undo);
}

TEST_F(WindowPlayback, SpacePausesAndResumesAndThePlayButtonDoesTheSame) {
    // Starting from step 1 leaves only one glide. The disc runs 300 ms before the pause and 700 ms
    // after resuming at 5000 ms. Together that makes 1000 ms, so by 5700 ms the glide is done.
    window->ShowStep(1);
    QTest::mouseClick(Session().PlayButton(), Qt::LeftButton);
    ASSERT_TRUE(Session().Playing());
    At(300);
    Press(Qt::Key_Space);
    EXPECT_TRUE(Session().Playback()->Paused());
    EXPECT_EQ(window->mnu_Play->Caption(), "Play");
    const int paused = DiscOnSurface();
    At(5000);
    EXPECT_EQ(DiscOnSurface(), paused);
    QTest::mouseClick(Session().PlayButton(), Qt::LeftButton);
    EXPECT_FALSE(Session().Playback()->Paused());
    At(5700);
    EXPECT_FALSE(Session().Playing()) << "from the second step, one glide to the end";
    EXPECT_EQ(window->Document().CurrentStep(), 2);
}

TEST_F(WindowPlayback, EscStopsAtTheStepShownAndLeavesTheDrawingToolAsItWas) {
    // The A key picks the Arrow tool, so the test can check that Esc does not change the tool
    // while playing.
    Press(Qt::Key_A);
    ASSERT_EQ(window->FDrawingTools->Tool(), TDrawTool::Arrow);
    Press(Qt::Key_Space);
    // At 1600 ms the second glide is under way. Step 1 is the last step reached whole, and its
    // control sits at 120.
    At(1600);
    Press(Qt::Key_Escape);
    EXPECT_FALSE(Session().Playing());
    EXPECT_EQ(window->Document().CurrentStep(), 1);
    EXPECT_EQ(ControlLeft(), 120);
    EXPECT_EQ(window->FDrawingTools->Tool(), TDrawTool::Arrow);
    // Stopped, Esc is Draw > Tokens again.
    Press(Qt::Key_Escape);
    EXPECT_EQ(window->FDrawingTools->Tool(), TDrawTool::Tokens);
}

TEST_F(WindowPlayback, FromTheLastStepItPlaysFromTheFirstAndOneStepPlaysNothing) {
    // Playing from the last step starts over at step 0, with the disc at map x 20 or so.
    window->ShowStep(2);
    Press(Qt::Key_Space);
    ASSERT_TRUE(Session().Playing());
    EXPECT_EQ(window->Document().CurrentStep(), 0);
    EXPECT_LE(DiscOnSurface(), 22);
    Press(Qt::Key_Escape);
    // Two deletions leave a single step, and with only one step Space plays nothing.
    window->mnu_DeleteStep->Action()->trigger();
    window->mnu_DeleteStep->Action()->trigger();
    ASSERT_EQ(window->Document().StepCount(), 1);
    Press(Qt::Key_Space);
    EXPECT_FALSE(Session().Playing());
    EXPECT_FALSE(Session().Playback()->Surface()->isVisible());
}

TEST_F(WindowPlayback, AChangeToTheBoardStopsPlayingWhereTheBoardStands) {
    Press(Qt::Key_Space);
    At(1500);
    // A move while playing stops playback. The board stays on step 0, where it stood, and the move
    // itself applies there.
    window->MoveToken(disc, window->OriginX() + 30, window->OriginY() + 30);
    EXPECT_FALSE(Session().Playing());
    EXPECT_FALSE(Session().Playback()->Surface()->isVisible());
    EXPECT_EQ(window->Document().CurrentStep(), 0);
    EXPECT_EQ(ControlLeft(), 30);
}

TEST_F(WindowPlayback, TheStepDurationIsTypedKeptAndPlayedBy) {
    QDoubleSpinBox* box = Session().DurationBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->value(), kDefaultStepSeconds);
    box->setFocus();
    box->selectAll();
    // Typing "2.5" and pressing Return sets the session's duration and also saves it to the
    // settings.
    QTest::keyClicks(box, "2.5");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Session().StepSeconds(), 2.5);
    EXPECT_EQ(SavedStepSeconds(), 2.5);
    // A space typed in the box is no Play.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(Session().Playing());
    Client()->setFocus();
    Press(Qt::Key_Space);
    const int start = DiscOnSurface();
    // With 2.5-second glides, 1250 ms is halfway through the first one: 100 × 1250 / 2500 = 50
    // pixels.
    At(1250);
    EXPECT_EQ(DiscOnSurface(), start + 50) << "halfway to the second step";
    EXPECT_EQ(Session().Playback()->StepReached(), 0);
    At(2500);
    EXPECT_EQ(Session().Playback()->StepReached(), 1) << "two and a half seconds a step";
    Press(Qt::Key_Escape);
    // After a restart the box reads the saved 2.5, and the last line puts the default back for
    // later tests.
    window.Restart({});
    EXPECT_EQ(window->PlaybackSession()->DurationBox()->value(), 2.5);
    window->PlaybackSession()->SetStepSeconds(kDefaultStepSeconds);
}

TEST_F(WindowPlayback, ExportAnimationWritesEveryFrameAndSaysSoOrWhyNot) {
    const AnsiString file = window.Folder().File("plan.gif");
    // The scripted file dialog answers with this path.
    window.Script().Files.push_back(file);
    window->mnu_ExportAnimation->Action()->trigger();
    ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
    EXPECT_EQ(window.Script().FileDialogs[0].Title, "Export animation as");
    EXPECT_EQ(window.Panel(0), "Animation saved");
    QImageReader reader(ToNativePath(file), "gif");
    AnimationTiming timing;
    // The frame count depends on the three steps and the default timing, and each frame has the
    // map's 300 x 200 size.
    EXPECT_EQ(reader.imageCount(), AnimationFrameCount(3, timing));
    EXPECT_EQ(reader.size(), QSize(300, 200));
    EXPECT_EQ(window->Document().CurrentStep(), 0) << "the board shows the step it showed";
    EXPECT_TRUE(window.Script().Boxes.empty());

    // A path inside a folder that does not exist fails to be created. This brings up one message
    // box, answered with OK, and leaves the status panel as it was.
    const AnsiString missing = window.Folder().File("gone/plan.gif");
    window.Script().Files.push_back(missing);
    window.Script().Answers.push_back(IDOK);
    window->mnu_ExportAnimation->Action()->trigger();
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_EQ(window.Script().Boxes[0].Text, "Cannot create file " + missing + ".");
    EXPECT_EQ(window.Panel(0), "Animation saved") << "the status bar as it was";
}

} // namespace
