// The canvas draws by the rules of the Windows GDI, on a bitmap's pixels: shapes leave out the
// right column and bottom row of their rectangle, FrameRect is a one-pixel frame in the brush
// colour, LineTo leaves out its end point and TextOut fills the character cells with the brush.
#include "io/ansi.h"
#include "render/bitmap.h"
#include "render/ellipsecache.h"
#include "render/graphics.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

QRgb Rgb(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    return qRgb(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

const QRgb kWhite = qRgb(255, 255, 255);

// Compares every pixel with the expected colour; reports the first few that differ.
void ExpectPixels(const QImage& image, const std::function<QRgb(int x, int y)>& expected) {
    std::ostringstream wrong;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb want = expected(x, y);
            const QRgb got = image.pixel(x, y) | 0xFF000000u;
            if (got != want && ++count <= 8)
                wrong << " (" << x << "," << y << "): got " << std::hex << got << " want " << want
                      << std::dec;
        }
    EXPECT_EQ(count, 0) << "pixels differ:" << wrong.str();
}

bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// Every pixel outside the rectangle (right and bottom exclusive) is still white.
void ExpectWhiteOutside(const QImage& image, int left, int top, int right, int bottom) {
    ExpectPixels(image, [&](int x, int y) {
        return Inside(x, y, left, top, right, bottom) ? image.pixel(x, y) | 0xFF000000u : kWhite;
    });
}

// All colours that occur in a rectangle of the image (right and bottom exclusive).
std::set<QRgb> ColoursIn(const QImage& image, int left, int top, int right, int bottom) {
    std::set<QRgb> colours;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
            colours.insert(image.pixel(x, y) | 0xFF000000u);
    return colours;
}

} // namespace

TEST(Canvas, NewCanvasHasBlackOnePixelPenAndWhiteBrush) {
    TCanvas canvas;
    EXPECT_EQ(canvas.Pen.Color, clBlack);
    EXPECT_EQ(canvas.Pen.Width, 1);
    EXPECT_EQ(canvas.Brush.Color, clWhite);

    TBitmap bitmap;
    EXPECT_EQ(bitmap.Canvas()->Pen.Color, clBlack);
    EXPECT_EQ(bitmap.Canvas()->Pen.Width, 1);
    EXPECT_EQ(bitmap.Canvas()->Brush.Color, clWhite);
}

TEST(Canvas, NewBitmapIsWhite) {
    TBitmap bitmap;
    bitmap.SetSize(5, 3);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.Height(), 3);
    ExpectPixels(bitmap.Image(), [](int, int) { return kWhite; });
}

TEST(Canvas, NamedColoursHaveRedInTheLowByte) {
    const std::pair<TColor, QColor> cases[] = {
        {clBlack, QColor(0, 0, 0)},      {clWhite, QColor(255, 255, 255)},
        {clBlue, QColor(0, 0, 255)},     {clRed, QColor(255, 0, 0)},
        {clYellow, QColor(255, 255, 0)}, {clGray, QColor(128, 128, 128)},
        {clGreen, QColor(0, 128, 0)},    {0x00123456, QColor(0x56, 0x34, 0x12)},
    };
    for (const auto& [color, want] : cases)
        EXPECT_EQ(ColorToQColor(color), want) << std::hex << color;
}

TEST(Canvas, RectangleCoversItsRectangleWithoutTheRightColumnAndBottomRow) {
    struct Case {
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {1, 1, 6, 5},   // outline and inside
        {0, 0, 12, 10}, // the whole bitmap
        {3, 2, 4, 3},   // one pixel: outline only
        {2, 2, 4, 4},   // two by two: outline only
        {4, 3, 7, 8},   // three wide: one column inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        TBitmap bitmap;
        bitmap.SetSize(12, 10);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Pen.Color = clRed;
        canvas->Brush.Color = clBlue;
        canvas->Rectangle(c.left, c.top, c.right, c.bottom);
        ExpectPixels(bitmap.Image(), [&](int x, int y) {
            if (!Inside(x, y, c.left, c.top, c.right, c.bottom))
                return kWhite;
            const bool edge = x == c.left || x == c.right - 1 || y == c.top || y == c.bottom - 1;
            return edge ? Rgb(clRed) : Rgb(clBlue);
        });
    }
}

TEST(Canvas, RectangleWithAWidePenStaysInsideItsRectangle) {
    TBitmap bitmap;
    bitmap.SetSize(14, 12);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Pen.Width = 2;
    canvas->Pen.Color = clRed;
    canvas->Brush.Color = clBlue;
    canvas->Rectangle(2, 2, 11, 10);
    const QImage& image = bitmap.Image();
    ExpectWhiteOutside(image, 2, 2, 11, 10);
    EXPECT_EQ(image.pixel(6, 2), Rgb(clRed));
    EXPECT_EQ(image.pixel(10, 5), Rgb(clRed));
    EXPECT_EQ(image.pixel(6, 9), Rgb(clRed));
    EXPECT_EQ(image.pixel(6, 5), Rgb(clBlue));
}

TEST(Canvas, EllipseFillsWithTheBrushInsideItsRectangleWithoutRightColumnAndBottomRow) {
    struct Case {
        int left, top, right, bottom, penWidth;
    };
    const Case cases[] = {{2, 3, 22, 23, 1}, {2, 3, 22, 23, 2}, {1, 1, 12, 8, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << ","
                                        << c.bottom << " pen " << c.penWidth);
        TBitmap bitmap;
        bitmap.SetSize(26, 26);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Pen.Color = clRed;
        canvas->Pen.Width = c.penWidth;
        canvas->Brush.Color = clBlue;
        canvas->Ellipse(c.left, c.top, c.right, c.bottom);
        const QImage& image = bitmap.Image();
        const int lastX = c.right - 1;
        const int lastY = c.bottom - 1;
        // Nothing outside the covered rectangle, and only the two colours inside it.
        ExpectWhiteOutside(image, c.left, c.top, lastX + 1, lastY + 1);
        const std::set<QRgb> colours = ColoursIn(image, c.left, c.top, lastX + 1, lastY + 1);
        EXPECT_EQ(colours, (std::set<QRgb>{kWhite, Rgb(clRed), Rgb(clBlue)}));
        // The outline touches all four sides of the covered rectangle.
        EXPECT_TRUE(ColoursIn(image, c.left, c.top, c.left + 1, lastY + 1).count(Rgb(clRed)));
        EXPECT_TRUE(ColoursIn(image, lastX, c.top, lastX + 1, lastY + 1).count(Rgb(clRed)));
        EXPECT_TRUE(ColoursIn(image, c.left, c.top, lastX + 1, c.top + 1).count(Rgb(clRed)));
        EXPECT_TRUE(ColoursIn(image, c.left, lastY, lastX + 1, lastY + 1).count(Rgb(clRed)));
        // Corners stay as they were; the middle has the brush.
        EXPECT_EQ(image.pixel(c.left, c.top) | 0xFF000000u, kWhite);
        EXPECT_EQ(image.pixel(lastX, lastY) | 0xFF000000u, kWhite);
        EXPECT_EQ(image.pixel((c.left + lastX) / 2, (c.top + lastY) / 2), Rgb(clBlue));
    }
}

TEST(Canvas, EllipseOutlineIsAsThickAsThePen) {
    for (int penWidth : {1, 2}) {
        SCOPED_TRACE(penWidth);
        TBitmap bitmap;
        bitmap.SetSize(24, 24);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Pen.Color = clRed;
        canvas->Pen.Width = penWidth;
        canvas->Brush.Color = clBlue;
        canvas->Ellipse(0, 0, 20, 20);
        const QImage& image = bitmap.Image();
        // Down the middle column from the top: pen pixels, then the brush.
        int outline = 0;
        while (outline < 10 && image.pixel(9, outline) == Rgb(clRed))
            ++outline;
        EXPECT_EQ(outline, penWidth);
        EXPECT_EQ(image.pixel(9, outline), Rgb(clBlue));
    }
}

namespace {

// An ellipse drawn through a control's canvas the way a window paints it: the painter moved to
// the control's corner, clipped to `clip` (in the image's coordinates), with or without a cache.
QImage EllipseOnSurface(QPoint corner, QSize box, int penWidth, TColor brush, const QRect& clip,
                        TEllipseCache* cache) {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A board scrolled far: the painter's own move and the control's corner cancel out.
    painter.translate(-100000, -50000);
    TCanvas canvas;
    canvas.BeginPaint(&painter, corner + QPoint(100000, 50000), clip.translated(100000, 50000),
                      cache);
    canvas.Pen.Width = penWidth;
    canvas.Pen.Color = penWidth == 2 ? clYellow : clBlack;
    canvas.Brush.Color = brush;
    canvas.Ellipse(0, 0, box.width() - 1, box.height() - 1);
    canvas.EndPaint();
    return image;
}

} // namespace

TEST(Canvas, EllipsesFromTheCacheAreThePixelsOfDrawingThem) {
    // One cache for every case, so ellipses of one look are drawn from it at many places.
    TEllipseCache cache;
    const QSize boxes[] = {{2, 2}, {3, 3}, {5, 9}, {20, 20}, {21, 21}, {40, 17}, {90, 90}};
    const TColor brushes[] = {clBlue, clRed, static_cast<TColor>(0x00123456)};
    for (const QSize box : boxes)
        for (int penWidth : {1, 2, 3})
            for (int i = 0; i < 24; ++i) {
                // Inside the picture: where its edge cuts an ellipse, drawing it directly
                // leaves a pixel or two different from the ellipse drawn whole.
                const QPoint corner(1 + (i * 37) % (95 - box.width()),
                                    1 + (i * 53) % (95 - box.height()));
                const TColor brush = brushes[i % 3];
                SCOPED_TRACE(testing::Message()
                             << box.width() << "x" << box.height() << " pen " << penWidth << " at "
                             << corner.x() << "," << corner.y());
                const QRect whole(corner, box);
                const QImage direct =
                    EllipseOnSurface(corner, box, penWidth, brush, whole, nullptr);
                const QImage cached = EllipseOnSurface(corner, box, penWidth, brush, whole, &cache);
                ExpectPixels(cached,
                             [&](int x, int y) { return direct.pixel(x, y) | 0xFF000000u; });
            }
}

TEST(Canvas, ADiscCutByTheExposedAreaKeepsThePixelsItHasWhole) {
    // Scrolling moves painted pixels and paints only what comes into view: a disc painted in two
    // parts must show the pixels it has when painted at once.
    TEllipseCache cache;
    const QPoint corner(10, 12);
    for (const QSize box : {QSize(20, 20), QSize(33, 27)})
        for (int cut = 1; cut < box.height() - 1; ++cut) {
            SCOPED_TRACE(testing::Message()
                         << box.width() << "x" << box.height() << " cut at row " << cut);
            const QRect whole(corner, box);
            const QImage expected = EllipseOnSurface(corner, box, 1, clBlue, whole, &cache);
            QRect upper = whole;
            upper.setHeight(cut);
            QRect lower = whole;
            lower.setTop(whole.top() + cut);
            const QImage top = EllipseOnSurface(corner, box, 1, clBlue, upper, &cache);
            const QImage bottom = EllipseOnSurface(corner, box, 1, clBlue, lower, &cache);
            ExpectPixels(top, [&](int x, int y) {
                return (y < corner.y() + cut ? expected : top).pixel(x, y) | 0xFF000000u;
            });
            ExpectPixels(bottom, [&](int x, int y) {
                return (y >= corner.y() + cut ? expected : bottom).pixel(x, y) | 0xFF000000u;
            });
        }
}

TEST(Canvas, FrameRectIsOnePixelFrameInTheBrushColour) {
    struct Case {
        int left, top, right, bottom;
    };
    const Case cases[] = {{1, 1, 6, 5}, {0, 0, 10, 8}, {3, 3, 4, 4}, {2, 1, 5, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        TBitmap bitmap;
        bitmap.SetSize(10, 8);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Pen.Color = clRed;
        canvas->Pen.Width = 2;
        canvas->Brush.Color = clGreen;
        canvas->FrameRect({c.left, c.top, c.right, c.bottom});
        ExpectPixels(bitmap.Image(), [&](int x, int y) {
            if (!Inside(x, y, c.left, c.top, c.right, c.bottom))
                return kWhite;
            const bool edge = x == c.left || x == c.right - 1 || y == c.top || y == c.bottom - 1;
            return edge ? Rgb(clGreen) : kWhite;
        });
    }
}

TEST(Canvas, LineToLeavesOutItsEndPointAndMovesThePen) {
    struct Case {
        TPoint from, to;
        std::vector<TPoint> painted;
    };
    const Case cases[] = {
        {{1, 2}, {6, 2}, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {{6, 2}, {1, 2}, {{6, 2}, {5, 2}, {4, 2}, {3, 2}, {2, 2}}},
        {{3, 1}, {3, 5}, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
        {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{5, 1}, {2, 4}, {{5, 1}, {4, 2}, {3, 3}}},
        {{2, 2}, {3, 2}, {{2, 2}}},
        {{2, 2}, {2, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.X << "," << c.from.Y << " -> " << c.to.X << "," << c.to.Y);
        TBitmap bitmap;
        bitmap.SetSize(8, 6);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Pen.Color = clRed;
        canvas->Brush.Color = clBlue;
        canvas->MoveTo(c.from.X, c.from.Y);
        canvas->LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(canvas->PenPos, c.to);
        ExpectPixels(bitmap.Image(), [&](int x, int y) {
            for (const TPoint& p : c.painted)
                if (p.X == x && p.Y == y)
                    return Rgb(clRed);
            return kWhite;
        });
    }
}

TEST(Canvas, LinesContinueFromTheEndOfTheLastOne) {
    TBitmap bitmap;
    bitmap.SetSize(6, 6);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Pen.Color = clRed;
    canvas->MoveTo(1, 1);
    canvas->LineTo(4, 1);
    canvas->LineTo(4, 4);
    // The corner (4,1), left out by the first line, is the second one's first pixel; (4,4) stays
    // out.
    ExpectPixels(bitmap.Image(), [&](int x, int y) {
        const bool painted = (y == 1 && x >= 1 && x <= 4) || (x == 4 && y >= 1 && y <= 3);
        return painted ? Rgb(clRed) : kWhite;
    });
}

TEST(Canvas, TextOutFillsTheCharacterCellsWithTheBrush) {
    struct Case {
        int height;
        TFontStyles style;
        const char* text;
    };
    const Case cases[] = {{-11, 0, "Hg"}, {-20, fsBold, "Wy 42"}, {-11, 0, "\xE9t\xE9 \xBD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TBitmap bitmap;
        bitmap.SetSize(90, 40);
        TCanvas* canvas = bitmap.Canvas();
        canvas->Font.Height = c.height;
        canvas->Font.Style = c.style;
        canvas->Font.Color = clRed;
        canvas->Brush.Color = clBlue;
        canvas->Pen.Color = clGreen;
        const int w = canvas->TextWidth(c.text);
        const int h = canvas->TextHeight(c.text);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        canvas->TextOut(5, 7, c.text);
        const QImage& image = bitmap.Image();
        ExpectWhiteOutside(image, 5, 7, 5 + w, 7 + h);
        EXPECT_EQ(ColoursIn(image, 5, 7, 5 + w, 7 + h), (std::set<QRgb>{Rgb(clBlue), Rgb(clRed)}));
        // The cell's corners are filled, and the glyphs are drawn in the font colour.
        EXPECT_EQ(image.pixel(5, 7), Rgb(clBlue));
        EXPECT_EQ(image.pixel(5 + w - 1, 7 + h - 1), Rgb(clBlue));
        EXPECT_TRUE(ColoursIn(image, 5, 7, 5 + w, 7 + h).count(Rgb(clRed)));
    }
}

TEST(Canvas, TextMeasuresGrowWithTheFont) {
    TCanvas canvas;
    const int smallWidth = canvas.TextWidth("Kelvoran");
    const int smallHeight = canvas.TextHeight("X");
    EXPECT_EQ(canvas.TextWidth(""), 0);
    EXPECT_GT(smallWidth, canvas.TextWidth("Kel"));
    // The height is the font's line height, whatever the text.
    EXPECT_EQ(canvas.TextHeight("g"), smallHeight);
    EXPECT_EQ(canvas.TextHeight(""), smallHeight);
    canvas.Font.Height = -22;
    const int largeWidth = canvas.TextWidth("Kelvoran");
    EXPECT_GT(largeWidth, smallWidth);
    EXPECT_GT(canvas.TextHeight("X"), smallHeight);
    // Widths once measured are kept with the font: a change of face, size or style measures anew.
    canvas.Font.Style = fsBold;
    EXPECT_GT(canvas.TextWidth("Kelvoran"), largeWidth);
    canvas.Font.Style = 0;
    canvas.Font.Height = -11;
    EXPECT_EQ(canvas.TextWidth("Kelvoran"), smallWidth);
    canvas.Font.Name = "Courier New";
    EXPECT_EQ(canvas.TextWidth("Kelvoran"),
              QFontMetrics(canvas.Font.ToQFont()).horizontalAdvance("Kelvoran"));
}

TEST(Canvas, TextWidthIsQtsWidthOfTheWholeText) {
    // Texts of every kind of byte, short and past the runs of 4096 characters Qt shapes apart.
    QRandomGenerator random(30);
    std::vector<AnsiString> texts = {"AV",
                                     "To",
                                     "ff.",
                                     "A\xADV",
                                     "T\tT",
                                     "a\nb",
                                     "\x81\x9D",
                                     std::string(5000, 'W'),
                                     "\xE9t\xE9 \xBD \x80 \x85"};
    for (int i = 0; i < 300; ++i) {
        const std::size_t length = i % 25 == 0 ? 4000 + random.bounded(9000) : random.bounded(40);
        const bool anyByte = i % 3 == 0;
        AnsiString text;
        for (std::size_t k = 0; k < length; ++k)
            text += static_cast<char>(anyByte ? random.bounded(256) : random.bounded(0x20, 0x100));
        texts.push_back(text);
    }
    struct Face {
        const char* name;
        int height;
        TFontStyles style;
    };
    const Face faces[] = {{"MS Sans Serif", -11, 0},   {"MS Sans Serif", -11, fsBold},
                          {"Arial", -13, fsItalic},    {"Courier New", -17, fsBold},
                          {"DejaVu Sans", -12, 0},     {"MS Sans Serif", -11, fsUnderline},
                          {"Liberation Serif", -16, 0}};
    for (const Face& face : faces) {
        SCOPED_TRACE(face.name + std::to_string(face.height) + " " + std::to_string(face.style));
        TCanvas canvas;
        canvas.Font.Name = face.name;
        canvas.Font.Height = face.height;
        canvas.Font.Style = face.style;
        const QFontMetrics metrics(canvas.Font.ToQFont());
        // The second time round, short texts' widths come from those the font kept.
        for (int round = 0; round < 2; ++round)
            for (const AnsiString& text : texts)
                ASSERT_EQ(canvas.TextWidth(text), metrics.horizontalAdvance(ToQString(text)))
                    << testing::PrintToString(text.substr(0, 80));
    }
}

namespace {

// A text drawn with a font made in a thread of its own, with the face Qt gave it: Qt keeps its
// font engines per thread, so the face is resolved afresh instead of being taken from an earlier
// resolution in this process.
std::pair<QImage, QString> DrawnInAThreadOfItsOwn(const std::function<QFont()>& makeFont,
                                                  const QString& text) {
    QImage image(420, 44, QImage::Format_RGB32);
    QString face;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        const QFont font = makeFont();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(2, 30), text);
        face = QFontInfo(font).family();
    }));
    thread->start();
    thread->wait();
    return {image, face};
}

} // namespace

TEST(Canvas, FontsDrawWithTheFaceQtChoosesFromAllTheirFaces) {
    // Latin, Greek and Cyrillic letters, and signs and ideographs that the narrow sans-serif
    // faces lack, so the faces Qt falls back to for single characters are drawn too.
    const QString text = QString::fromUtf8("Kelvoran Wy 42 \xC3\xA9\xC2\xBD \xCE\xA9\xD0\x96 "
                                           "\xE2\x9C\x93\xE2\x86\x92 \xE6\xBC\xA2\xE5\xAD\x97");
    struct Face {
        const char* name;
        int height;
        TFontStyles style;
    };
    const Face faces[] = {{"MS Sans Serif", -11, 0},        {"MS Sans Serif", -13, fsBold},
                          {"MS Sans Serif", -16, fsItalic}, {"Arial", -11, 0},
                          {"Liberation Sans", -11, 0},      {"DejaVu Sans", -12, fsBold},
                          {"No Such Face Anywhere", -11, 0}};
    for (const Face& face : faces) {
        for (const bool scaled : {false, true}) {
            SCOPED_TRACE(face.name + std::to_string(face.height) + " " +
                         std::to_string(face.style) + (scaled ? " scaled" : ""));
            const auto chosen = [&](bool allFaces) {
                TFont font;
                font.Name = face.name;
                font.Height = face.height;
                font.Style = face.style;
                QFont asked = scaled ? font.ScaledQFont() : font.ToQFont();
                // Every face the font names, asked of Qt as they are, whether installed or not.
                if (allFaces)
                    asked.setFamilies({QString::fromLatin1(face.name),
                                       QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
                return asked;
            };
            const auto [ours, ourFace] =
                DrawnInAThreadOfItsOwn([&] { return chosen(false); }, text);
            const auto [qts, qtsFace] = DrawnInAThreadOfItsOwn([&] { return chosen(true); }, text);
            EXPECT_EQ(ourFace, qtsFace);
            EXPECT_TRUE(ours == qts) << "the text is drawn differently";
            QImage blank(ours.size(), ours.format());
            blank.fill(Qt::white);
            EXPECT_FALSE(ours == blank) << "nothing was drawn";
        }
    }
}

TEST(Canvas, TextOutWithoutTextDrawsNothing) {
    TBitmap bitmap;
    bitmap.SetSize(10, 20);
    bitmap.Canvas()->Brush.Color = clBlue;
    bitmap.Canvas()->TextOut(2, 2, "");
    ExpectPixels(bitmap.Image(), [](int, int) { return kWhite; });
}

TEST(Canvas, DrawingOutsideTheBitmapIsClippedAwayQuietly) {
    TBitmap bitmap;
    bitmap.SetSize(6, 6);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Pen.Color = clRed;
    canvas->Brush.Color = clBlue;
    canvas->Rectangle(-10, -10, 3, 3);
    canvas->Ellipse(2000000000, 5, 2100000000, 10);
    canvas->TextOut(-500, 4, "text far to the left");
    ExpectPixels(bitmap.Image(), [](int x, int y) {
        if (x < 3 && y < 3)
            return x == 2 || y == 2 ? Rgb(clRed) : Rgb(clBlue);
        return kWhite;
    });
}

// A token's box runs from (X, Y) to (X + Width - 1, Y + Height - 1) and covers the columns X to
// X + Width - 2 and the rows Y to Y + Height - 2: a box one pixel wide or high (a label whose
// text was emptied) covers nothing, and nor does one of no width or height.
TEST(Canvas, BoxesOfNoOneAndTwoPixelsPaintOnlyWhatTheRuleCovers) {
    using Draw = std::function<void(TCanvas&, int, int, int, int)>;
    const std::pair<const char*, Draw> shapes[] = {
        {"Rectangle", [](TCanvas& c, int l, int t, int r, int b) { c.Rectangle(l, t, r, b); }},
        {"Ellipse", [](TCanvas& c, int l, int t, int r, int b) { c.Ellipse(l, t, r, b); }},
        {"FrameRect",
         [](TCanvas& c, int l, int t, int r, int b) {
             c.FrameRect({l, t, r, b});
         }},
        {"FillRect",
         [](TCanvas& c, int l, int t, int r, int b) {
             c.FillRect({l, t, r, b});
         }},
    };
    const int x = 5;
    const int y = 4;
    for (const auto& [name, draw] : shapes)
        for (int width : {0, 1, 2, 3})
            for (int height : {0, 1, 2, 3})
                for (int penWidth : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << name << " box " << width << " x " << height
                                                    << " pen " << penWidth);
                    TBitmap bitmap;
                    bitmap.SetSize(12, 10);
                    TCanvas* canvas = bitmap.Canvas();
                    canvas->Pen.Color = clRed;
                    canvas->Pen.Width = penWidth;
                    canvas->Brush.Color = clBlue;
                    draw(*canvas, x, y, x + width - 1, y + height - 1);
                    const QImage& image = bitmap.Image();
                    // Columns x .. x + width - 2 and rows y .. y + height - 2.
                    ExpectWhiteOutside(image, x, y, x + width - 1, y + height - 1);
                    // The pixels of an ellipse this small are the graphics library's.
                    if (width == 2 && height == 2 && std::string(name) != "Ellipse") {
                        EXPECT_NE(image.pixel(x, y) | 0xFF000000u, kWhite) << "the one pixel";
                    }
                }
}
