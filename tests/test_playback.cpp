// Playback on its own surface over a host widget, driven by a clock the test sets and by real key
// presses: what the surface shows at each moment, Space and Esc ahead of the window's shortcuts,
// the step it stops at, and the step duration kept with the user's settings.
#include "testsupport.h"

#include "app/playback.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr QRgb kGround = qRgb(40, 120, 60);

board::Token Disc(std::uint64_t id, int x, int y) {
    board::Token token;
    token.Id = static_cast<board::TokenId>(id);
    token.Kind = board::TokenKind::Player;
    token.X = x;
    token.Y = y;
    token.Width = 20;
    token.Height = 20;
    token.Number = 1;
    token.Background = clRed;
    return token;
}

// Three steps of one disc going right along a row, 100 pixels a step, over a plain map; a host
// window with the two shortcuts the main window gives Space and Esc.
class Playback : public ::testing::Test {
protected:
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
            return TPlayback::Placement{QRect(50, 30, 400, 100), QRect(0, 0, 400, 100),
                                        QRect(50, 30, 400, 100)};
        };
        setup.Stopped = [this](int step) { stoppedAt = step; };
        setup.Clock = [this] { return now; };
        playback = std::make_unique<TPlayback>(std::move(setup));
    }

    // What the surface shows now, in map pixels.
    QImage Shown() {
        playback->Tick();
        return playback->Surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The disc's left edge on the shown row: the first red pixel.
    int DiscLeft() {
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

TEST_F(Playback, TheSurfaceGlidesOverTheMapStepByStepAndStopsAtTheLast) {
    Start();
    ASSERT_TRUE(playback->Surface()->isVisible());
    EXPECT_EQ(playback->Surface()->geometry(), QRect(50, 30, 400, 100));
    EXPECT_GE(playback->FrameInterval(), 1);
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
    now = 2100;
    playback->Tick();
    EXPECT_EQ(stoppedAt, 2) << "stops at the last step";
    EXPECT_FALSE(playback->Surface()->isVisible());
    EXPECT_EQ(HexColour(Shown().pixel(0, 0)), HexColour(kGround));
}

TEST_F(Playback, StartsFromTheStepGivenAtTheDurationGiven) {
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
    EXPECT_EQ(spaceShortcut, 0);
    EXPECT_EQ(escShortcut, 0);
}

TEST_F(Playback, EscStopsAtTheStepShownAndDoesNothingElse) {
    Start();
    now = 1700;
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
    EXPECT_EQ(stoppedAt, 1);
}

TEST(PlaybackSettings, TheStepDurationIsKeptWithinItsRange) {
    EXPECT_EQ(SavedStepSeconds(), kDefaultStepSeconds);
    for (const auto& [saved, kept] : {std::pair{2.5, 2.5}, std::pair{0.5, 0.5}, std::pair{3.0, 3.0},
                                      std::pair{0.1, 0.5}, std::pair{7.0, 3.0}}) {
        SaveStepSeconds(saved);
        EXPECT_EQ(SavedStepSeconds(), kept) << saved;
    }
    SaveStepSeconds(kDefaultStepSeconds);
}

} // namespace
