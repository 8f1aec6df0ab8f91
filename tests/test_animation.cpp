// Frames between steps, as a user sees them: where a gliding token stands, how far a token or a
// drawing has faded; and the animated GIF, read back by Qt's own GIF reader: its frames, their
// times, its loop, its palette-reduced pictures against the steps' own, and what a failed export
// leaves on disk.
#include "testsupport.h"

#include "discs.h"

#include "childprocess.h"
#include "io/ansi.h"
#include "io/gifwriter.h"
#include "render/animationexport.h"
#include "render/steptween.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr QRgb kGround = qRgb(40, 120, 60);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);

board::Drawing Line(std::uint64_t id, QPoint from, QPoint to, TColor colour) {
    board::Drawing drawing;
    drawing.Id = static_cast<board::DrawingId>(id);
    drawing.Tool = board::DrawingTool::Arrow;
    drawing.Style = {colour, 6, board::DrawingDash::Solid, board::DrawingEnd::None};
    drawing.Points = {{from.x(), from.y()}, {to.x(), to.y()}};
    return drawing;
}

// The middle of a disc at (x, y) shows its background only where the number leaves it.
QRgb DiscEdge(const QImage& picture, int x, int y) { return picture.pixel(x + 4, y + 10); }

int Channel(QRgb c, int i) { return i == 0 ? qRed(c) : i == 1 ? qGreen(c) : qBlue(c); }

class Glide : public ::testing::Test {
protected:
    void SetUp() override {
        map = QImage(200, 100, QImage::Format_RGB32);
        map.fill(kGround);
        frameMap = {&map, map.size()};
        // A disc glides 100 pixels to the right; one leaves; one comes; a line leaves, one comes,
        // one stays.
        from.Tokens = {Disc(1, 10, 40, clRed), Disc(2, 150, 5, clBlue, 2)};
        to.Tokens = {Disc(1, 110, 40, clRed), Disc(3, 150, 70, clBlue, 3)};
        from.Drawings = {Line(1, {10, 90}, {60, 90}, clWhite), Line(2, {80, 90}, {120, 90}, clRed)};
        to.Drawings = {Line(1, {10, 90}, {60, 90}, clWhite), Line(3, {130, 90}, {190, 90}, clRed)};
    }
    QImage At(double t) { return ComposeFrame(frameMap, TweenSteps(from, to, t)); }

    QImage map;
    FrameMap frameMap;
    board::StepView from, to;
};

TEST_F(Glide, TheEndsAreTheStepsThemselves) {
    EXPECT_EQ(ImageDifferences(At(0.0), ComposeFrame(frameMap, StillFrame(from))), "");
    EXPECT_EQ(ImageDifferences(At(1.0), ComposeFrame(frameMap, StillFrame(to))), "");
    // Nothing of the other step shows at either end, not even faintly.
    EXPECT_EQ(HexColour(DiscEdge(At(0.0), 150, 70)), HexColour(kGround));
    EXPECT_EQ(HexColour(DiscEdge(At(1.0), 150, 5)), HexColour(kGround));
}

TEST_F(Glide, ATokenGlidesEasedAndTheOnesOfOneStepFade) {
    // Halfway in time is halfway along the way.
    const QImage half = At(0.5);
    EXPECT_EQ(HexColour(DiscEdge(half, 60, 40)), HexColour(kRed));
    EXPECT_EQ(HexColour(DiscEdge(half, 10, 40)), HexColour(kGround));
    EXPECT_EQ(HexColour(DiscEdge(half, 110, 40)), HexColour(kGround));
    // Eased: a tenth of the time covers less than a tenth of the way (2.8 of 100 pixels).
    EXPECT_EQ(HexColour(DiscEdge(At(0.1), 13, 40)), HexColour(kRed));
    EXPECT_EQ(HexColour(DiscEdge(At(0.1), 20, 40)), HexColour(kRed))
        << "the disc reaches 20 from its left edge at 13";
    EXPECT_EQ(HexColour(At(0.1).pixel(13 + 23, 50)), HexColour(kGround));
    // The leaving disc and the coming one are half there, over the ground.
    for (const QRgb shown : {DiscEdge(half, 150, 5), DiscEdge(half, 150, 70)}) {
        EXPECT_NEAR(qBlue(shown), (255 + qBlue(kGround)) / 2, 2);
        EXPECT_NEAR(qGreen(shown), qGreen(kGround) / 2, 2);
    }
    // A quarter of the way in time, the leaving one is mostly there and the coming one faint.
    const QImage quarter = At(0.25);
    EXPECT_GT(qBlue(DiscEdge(quarter, 150, 5)), qBlue(DiscEdge(quarter, 150, 70)) + 100);
}

TEST_F(Glide, DrawingsInBothStayAndTheOthersFade) {
    const QImage half = At(0.5);
    EXPECT_EQ(HexColour(half.pixel(30, 90)), HexColour(qRgb(255, 255, 255)));
    for (const QRgb shown : {half.pixel(100, 90), half.pixel(160, 90)}) {
        EXPECT_NEAR(qRed(shown), (255 + qRed(kGround)) / 2, 2);
        EXPECT_NEAR(qGreen(shown), qGreen(kGround) / 2, 2);
    }
}

// ---- the animated GIF

struct Decoded {
    std::vector<QImage> Frames;
    std::vector<int> Delays; // milliseconds
    int Loops = 0;
    QSize Size;
};

Decoded Decode(const AnsiString& fileName) {
    QImageReader reader(ToNativePath(fileName), "gif");
    Decoded out;
    out.Size = reader.size();
    QImage frame;
    while (reader.read(&frame)) {
        out.Frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        out.Delays.push_back(reader.nextImageDelay());
    }
    out.Loops = reader.loopCount();
    return out;
}

// How far a decoded frame is from the picture it was made from: the mean over every channel of
// every pixel, and the largest.
struct Error {
    double Mean = 0;
    int Max = 0;
};
Error Compare(const QImage& a, const QImage& b) {
    Error error;
    if (a.size() != b.size())
        return {255, 255};
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int i = 0; i < 3; ++i) {
                const int d = std::abs(Channel(a.pixel(x, y), i) - Channel(b.pixel(x, y), i));
                sum += d;
                error.Max = std::max(error.Max, d);
            }
    error.Mean = sum / (3.0 * a.width() * a.height());
    return error;
}

// What the palette of 256 colours per frame may cost: giflib's median cut sorts colours by their
// top five bits, so a mean error of at most 4 per channel, and at most 48 on any pixel. A token in
// the wrong place, or missing, differs by far more than 48 where it should stand.
constexpr double kMeanTolerance = 4.0;
constexpr int kMaxTolerance = 48;

class Animation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // A map as maps are drawn: sand with a grain, water deepening to the bottom, a grey wall,
        // in some thousand colours, besides the tokens' own: a palette per frame has to choose.
        map = QImage(240, 160, QImage::Format_RGB32);
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x) {
                const int grain = (x * 37 + y * 91 + (x * y) % 13) % 17 - 8;
                QRgb colour = qRgb(196 + grain, 176 + grain, 120 + grain / 2);
                if (y > 110)
                    colour = qRgb(20 + grain, 60 + (160 - y) + grain, 150 + y / 3);
                else if (x > 150 && x < 165)
                    colour = qRgb(128 + grain, 128 + grain, 132 + grain);
                map.setPixel(x, y, colour);
            }
        frameMap = {&map, map.size()};
        board::StepView step;
        step.Tokens = {Disc(1, 10, 10, clRed), Disc(2, 200, 120, clBlue, 2)};
        steps.push_back(step);
        step.Tokens[0].X = 120;
        step.Drawings = {Line(1, {10, 150}, {100, 150}, clYellow)};
        steps.push_back(step);
        step.Tokens[0].Y = 100;
        step.Tokens.erase(step.Tokens.begin() + 1);
        steps.push_back(step);
    }
    AnsiString File(const char* name) const { return FromNativePath(folder.path()) + "/" + name; }

    QTemporaryDir folder;
    QImage map;
    FrameMap frameMap;
    std::vector<board::StepView> steps;
};

TEST_F(Animation, DecodesToEveryFrameLoopingWithTheStepsAtBothEnds) {
    const AnsiString file = File("plan.gif");
    AnimationTiming timing;
    timing.StepSeconds = 0.5;
    timing.HoldSeconds = 1.5;
    std::vector<std::pair<int, int>> progress;
    ExportAnimation(frameMap, steps, file, timing,
                    [&](int done, int total) { progress.emplace_back(done, total); });
    // Half a second of glide at 8 hundredths a frame is 6 frames, the next still included.
    ASSERT_EQ(GlideFrames(timing), 6);
    const int frames = 1 + 2 * 6;
    EXPECT_EQ(AnimationFrameCount(3, timing), frames);
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(progress.back(), std::make_pair(frames, frames));

    EXPECT_EQ(ReadBytes(file).substr(0, 6), "GIF89a");
    const Decoded gif = Decode(file);
    EXPECT_EQ(gif.Size, map.size());
    ASSERT_EQ(gif.Frames.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(gif.Loops, -1) << "loops for ever";
    EXPECT_EQ(gif.Delays.front(), 1500);
    EXPECT_EQ(gif.Delays[1], 80);
    EXPECT_EQ(gif.Delays[6], 1500) << "the second step stands still";
    EXPECT_EQ(gif.Delays.back(), 1500);

    const QImage first = ComposeFrame(frameMap, StillFrame(steps.front()));
    const QImage last = ComposeFrame(frameMap, StillFrame(steps.back()));
    for (const auto& [decoded, expected] :
         {std::pair{gif.Frames.front(), first},
          std::pair{gif.Frames[6], ComposeFrame(frameMap, StillFrame(steps[1]))},
          std::pair{gif.Frames.back(), last}}) {
        const Error error = Compare(decoded, expected);
        EXPECT_LE(error.Mean, kMeanTolerance);
        EXPECT_LE(error.Max, kMaxTolerance);
    }
    // The tolerance tells the steps apart: the last frame is not the first step.
    EXPECT_GT(Compare(gif.Frames.back(), first).Max, kMaxTolerance);
    // Frames store only what changed; what did not still shows the map as the first frame left it.
    for (const QImage& frame : gif.Frames)
        EXPECT_EQ(HexColour(frame.pixel(230, 5)), HexColour(gif.Frames.front().pixel(230, 5)));
}

TEST_F(Animation, LargeMapsAreScaledToTheCapKeepingTheirShape) {
    EXPECT_EQ(AnimationSize(QSize(480, 360)), QSize(480, 360));
    EXPECT_EQ(AnimationSize(QSize(1024, 300)), QSize(1024, 300));
    EXPECT_EQ(AnimationSize(QSize(4096, 2048)), QSize(1024, 512));
    EXPECT_EQ(AnimationSize(QSize(1000, 3000)), QSize(341, 1024));

    // A 2048 x 1024 map of two halves, a disc on the left: the animation is half the size, its
    // halves where they were, and the disc a smaller disc in its place.
    QImage large(2048, 1024, QImage::Format_RGB32);
    large.fill(kGround);
    for (int y = 0; y < large.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(large.scanLine(y)) + 1024, 1024, qRgb(200, 200, 200));
    board::StepView step;
    board::Token disc = Disc(1, 400, 400, clRed);
    disc.Width = 200;
    disc.Height = 200;
    step.Tokens = {disc};
    const AnsiString file = File("large.gif");
    ExportAnimation({&large, large.size()}, {step}, file);
    const Decoded gif = Decode(file);
    ASSERT_EQ(gif.Frames.size(), 1u);
    EXPECT_EQ(gif.Size, QSize(1024, 512));
    const QImage& shown = gif.Frames.front();
    const auto near = [](QRgb a, QRgb b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(Channel(a, i) - Channel(b, i)) > 12)
                return false;
        return true;
    };
    EXPECT_TRUE(near(shown.pixel(100, 100), kGround));
    EXPECT_TRUE(near(shown.pixel(900, 100), qRgb(200, 200, 200)));
    EXPECT_TRUE(near(shown.pixel(250, 250), kRed)) << "the disc's middle, halved";
    EXPECT_TRUE(near(shown.pixel(250, 310), kGround)) << "below the halved disc";
}

// The writer's failures, as the user reads them, and what they leave: nothing new, and an old file
// untouched.
TEST_F(Animation, AFailedExportSaysWhyAndLeavesNoFile) {
    // A folder that does not exist.
    const AnsiString missing = File("no such folder/plan.gif");
    try {
        ExportAnimation(frameMap, steps, missing);
        ADD_FAILURE() << "exported into a missing folder";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message, "Cannot create file " + missing);
    }

    // A folder an ordinary user may not write in.
    const QString locked = folder.path() + "/locked";
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_EQ(chmod(locked.toLocal8Bit().constData(), 0755), 0);
    const AnsiString refused = FromNativePath(locked) + "/plan.gif";
    const int status = RunInChild(
        [&] {
            try {
                ExportAnimation(frameMap, steps, refused);
            } catch (const EFCreateError& error) {
                return error.Message == "Cannot create file " + refused ? 0 : 3;
            }
            return 4;
        },
        OrdinaryUser());
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(QFile::exists(ToNativePath(refused)));

    // The disk fills up halfway: the old animation stays as it was, and no temporary file is left.
    const AnsiString old = File("old.gif");
    WriteBytes(old, "an older animation");
    const int full = RunInChild(
        [&] {
            try {
                ExportAnimation(frameMap, steps, old);
            } catch (const EWriteError& error) {
                return error.Message == "Cannot write file " + old ? 0 : 3;
            }
            return 4;
        },
        std::nullopt, [] { LimitFileSize(20000); });
    EXPECT_EQ(full, 0);
    EXPECT_EQ(ReadBytes(old), "an older animation");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("old.gif")});
}

TEST(GifWriter, RefusesSizesAGifCannotHold) {
    QTemporaryDir folder;
    const AnsiString file = FromNativePath(folder.path()) + "/wide.gif";
    EXPECT_THROW(TGifWriter(file, QSize(65536, 10)), EWriteError);
    EXPECT_THROW(TGifWriter(file, QSize(0, 10)), EWriteError);
    EXPECT_FALSE(QFile::exists(ToNativePath(file)));
}

} // namespace
