// How tokens draw: pixels of PaintOn on a bitmap and of the tokens on their window, and what each
// token leaves on a canvas for the one drawn after it.
#include "testsupport.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "render/bitmap.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStaticText>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Unpacks a TColor with red in the low byte, green in the next and blue in the third. For example,
// 0x0003FE01 gives red 1, green 254 and blue 3, which is the kUnpainted colour below.
QRgb Rgb(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    return qRgb(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

// Forces the alpha byte to 0xFF, so pixels are compared only by their red, green and blue,
// whatever alpha the image stores.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

void ExpectSameImage(const QImage& actual, const QImage& expected) {
    // The size is asserted first, so the loops below never read outside either image.
    ASSERT_EQ(actual.size(), expected.size());
    std::ostringstream wrong;
    // Every differing pixel is counted, but only the first 8 are written into the failure message,
    // to keep it short.
    int count = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (At(actual, x, y) != At(expected, x, y) && ++count <= 8)
                wrong << " (" << x << "," << y << "): got " << std::hex << At(actual, x, y)
                      << " want " << At(expected, x, y) << std::dec;
    EXPECT_EQ(count, 0) << "pixels differ:" << wrong.str();
}

// A text cell as TextOut draws it alone: the brush under the glyphs in the font's colour. Around
// the cell lies a margin left in kUnpainted, where glyphs that reach past their cell show.
constexpr int kMargin = 4;
// Must stay in step with kUnpainted: through Rgb, this TColor gives exactly qRgb(1, 254, 3).
// TextCell fills with one and the comparisons skip the other.
constexpr TColor kUnpaintedColour = 0x0003FE01;
const QRgb kUnpainted = qRgb(1, 254, 3);

// Measures the text on a separate canvas with the same font, then draws it once on a bitmap that
// is the text's size plus kMargin on every side. Returns a null image when the measured width is
// zero or less, for example for empty text, and ExpectCellAt then fails at once.
QImage TextCell(const TFont& font, TColor brush, const AnsiString& text) {
    TCanvas measure;
    measure.Font.Assign(font);
    const int width = measure.TextWidth(text);
    if (width <= 0)
        return QImage();
    TBitmap bitmap;
    bitmap.SetSize(width + 2 * kMargin, measure.TextHeight(text) + 2 * kMargin);
    // The whole bitmap is filled with the unpainted colour before the text goes on. Any pixel that
    // still has it afterwards was not touched by TextOut.
    bitmap.Canvas()->Brush.Color = kUnpaintedColour;
    bitmap.Canvas()->FillRect({0, 0, bitmap.Width(), bitmap.Height()});
    bitmap.Canvas()->Font.Assign(font);
    // The brush is set only after the fill, so TextOut paints the cell background in the caller's
    // brush, not in the unpainted colour.
    bitmap.Canvas()->Brush.Color = brush;
    bitmap.Canvas()->TextOut(kMargin, kMargin, text);
    // Takes a copy of the bitmap's image before the local bitmap is destroyed.
    return bitmap.Image().copy();
}

// The pixels a text cell painted, with the cell's corner at (left, top), where they are visible.
void ExpectCellAt(const QImage& image, int left, int top, const QImage& cell,
                  const QRect& visible) {
    // A null cell means the text measured no width, so there is nothing to compare.
    ASSERT_FALSE(cell.isNull());
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            // Cell pixel (kMargin, kMargin) is the cell's corner, so it lands at (left, top). Cell
            // pixel (0, 0) lands at (left - 4, top - 4).
            const QPoint at(left - kMargin + x, top - kMargin + y);
            // Only pixels that TextOut changed are checked, and only where they fall inside the
            // visible rectangle. Parts clipped away or covered by a later token are ignored.
            if (At(cell, x, y) != kUnpainted && visible.contains(at)) {
                ASSERT_EQ(At(image, at.x(), at.y()), At(cell, x, y)) << x << "," << y;
            }
        }
}

// Stops at the first match, so a single pixel of the colour is enough to return true.
bool HasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(image, x, y) == colour)
                return true;
    return false;
}

// What a canvas should show, built pixel by pixel from the drawing rules.
class Picture {
public:
    // Starts all white, the background the tests expect of a new bitmap, so an expected picture
    // and a painted bitmap start alike.
    Picture(int width, int height) : Image(width, height, QImage::Format_RGB32) {
        Image.fill(Qt::white);
    }
    // A shape's rectangle covers left..right-1 and top..bottom-1.
    void Box(int left, int top, int right, int bottom, TColor outline, TColor fill) {
        // The right and bottom bounds are exclusive. For example, Box(7, 4, 22, 26, ...) outlines
        // columns 7 to 21 and rows 4 to 25, and fills what lies inside.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const bool edge = x == left || x == right - 1 || y == top || y == bottom - 1;
                Set(x, y, edge ? outline : fill);
            }
    }
    // Sets only the border pixels and leaves the inside alone. Called after Box with the same
    // bounds, it recolours just the outline, as a selection frame does.
    void Frame(int left, int top, int right, int bottom, TColor colour) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (x == left || x == right - 1 || y == top || y == bottom - 1)
                    Set(x, y, colour);
    }
    // Unlike Box and Frame, both ends are included: Row(13, 19, y, c) sets 7 pixels.
    void Row(int fromX, int toX, int y, TColor colour) {
        for (int x = fromX; x <= toX; ++x)
            Set(x, y, colour);
    }
    // A text cell with its corner at (left, top), glyphs reaching past it included.
    void Paste(int left, int top, const QImage& cell) {
        // Writes what ExpectCellAt checks: every pixel the text cell painted, shifted by kMargin,
        // and clipped to the picture. Glyph pixels that reach past the cell land around it.
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) {
                const QPoint at(left - kMargin + x, top - kMargin + y);
                if (At(cell, x, y) != kUnpainted && QRect(QPoint(), Image.size()).contains(at))
                    Image.setPixel(at, At(cell, x, y));
            }
    }
    // Public, so a test can start from another image, such as a disc drawn by a canvas, and then
    // Paste onto it.
    QImage Image;

private:
    // Points outside the picture are dropped. This lets a shape drawn at a negative position, or
    // past the right edge, be described with its full bounds.
    void Set(int x, int y, TColor colour) {
        if (QRect(QPoint(), Image.size()).contains(x, y))
            Image.setPixel(x, y, Rgb(colour));
    }
};

// Compares the five font fields that the canvas tests check after a paint. Other fields of TFont
// are not considered.
bool SameFont(const TFont& a, const TFont& b) {
    return a.Name == b.Name && a.Height == b.Height && a.Color == b.Color && a.Style == b.Style &&
           a.Charset == b.Charset;
}

// Differs from a default TFont in face, height, colour and style, so a font carried over from a
// label can be told apart from the canvas's own font.
TFont LabelFont() {
    TFont font;
    font.Name = "Courier New";
    font.Height = -17;
    font.Color = clWhite;
    font.Style = fsBold;
    font.Charset = ANSI_CHARSET;
    return font;
}

struct Kind {
    // Kept as a plain int and cast to TGrenadeType where it is used.
    int type;
    TColor colour;
    const char* letter;
};
const Kind kKinds[] = {
    {gtHighExplosive, clRed, "H"}, {gtFlashBang, clGray, "F"}, {gtSmoke, clGreen, "S"}};

// Rounds toward negative infinity, while C++ integer division rounds toward zero. For example, -3
// / 2 is -1, but FloorHalf(-3) is -2.
int FloorHalf(int value) { return static_cast<int>(std::floor(value / 2.0)); }

class TokenPaint : public ::testing::Test {
protected:
    // The window that owns every token the tests create; each test gets a new one.
    TForm Form{Application};
};

} // namespace

// ---- Player discs

TEST_F(TokenPaint, PlayerNumberIsCentredWithHalvesTruncatedTowardZero) {
    // Made only to read the font a player starts with, then deleted before the cases run.
    auto* probe = new TCSPlayer(&Form);
    const TFont font = probe->Font();
    delete probe;
    TCanvas measure;
    measure.Font.Assign(font);
    // Used to build heights just below the text height. With height textHeight - 2, the gap height
    // - h - 1 is -3, so dy is -1 by truncation but -2 by flooring.
    const int textHeight = measure.TextHeight("8");
    struct Case {
        int number, width, height;
        bool selected;
        TColor background;
    };
    // Includes a negative number, INT_MIN, five-digit numbers on widths 20 and 21, and a tiny 9 by
    // 7 disc. These give text wider or taller than the disc, and gaps of both parities.
    const std::vector<Case> cases = {
        {1, 20, 20, false, clBlue},
        {5, 20, 20, true, clRed},
        {-7, 20, 20, false, clGreen},
        {12345, 20, 20, false, clBlue},
        {12345, 21, 20, true, clBlue},
        {INT_MIN, 20, 20, false, clRed},
        {8, 20, textHeight - 2, false, clBlue},
        {8, 20, textHeight - 1, false, clBlue},
        {42, 9, 7, true, clGreen},
    };
    // These flags record whether any case gave an odd negative gap, where truncating and flooring
    // disagree. Without such a case, the test could not tell the two roundings apart.
    bool oddWidthGap = false;
    bool oddHeightGap = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " on " << c.width << " x " << c.height
                                        << (c.selected ? " selected" : ""));
        auto* player = new TCSPlayer(&Form);
        player->SetNumber(c.number);
        player->SetBackground(c.background);
        player->SetBounds(0, 0, c.width, c.height);
        const AnsiString text = IntToStr(c.number);
        const int w = measure.TextWidth(text);
        const int h = measure.TextHeight(text);
        // Truncating division, as the centring is expected to use. For example, with width 20 and
        // a text width of 26: (20 - 26 - 1) / 2 = -3, while flooring would give -4.
        const int dx = (c.width - w - 1) / 2;
        const int dy = (c.height - h - 1) / 2;
        oddWidthGap = oddWidthGap || dx != FloorHalf(c.width - w - 1);
        oddHeightGap = oddHeightGap || dy != FloorHalf(c.height - h - 1);

        // Puts the disc well inside the 140 by 70 bitmap, so a number that reaches left of or
        // above the disc still lands on the bitmap and is compared.
        const int X = 60;
        const int Y = 25;
        TBitmap bitmap;
        bitmap.SetSize(140, 70);
        // Paints at (X, Y) on a separate canvas, not at the token's own bounds, which the
        // SetBounds call set to (0, 0).
        player->PaintOn(bitmap.Canvas(), X, Y, c.selected);

        // What the calls draw: the disc over the box, then the number's cell.
        TBitmap expected;
        expected.SetSize(140, 70);
        // The expected disc is drawn with the same canvas calls. Ellipse ends at X + width - 1, so
        // the token's last column and row are left unpainted.
        expected.Canvas()->Pen.Width = c.selected ? 2 : 1;
        expected.Canvas()->Pen.Color = c.selected ? clYellow : clBlack;
        expected.Canvas()->Brush.Color = c.background;
        expected.Canvas()->Ellipse(X, Y, X + c.width - 1, Y + c.height - 1);
        Picture picture(140, 70);
        // Replaces the white start with the drawn disc, so Paste adds the number's cell over it.
        picture.Image = expected.Image().copy();
        // The number's cell is expected with the disc's colour as its brush.
        picture.Paste(X + dx, Y + dy, TextCell(font, c.background, text));
        ExpectSameImage(bitmap.Image(), picture.Image);

        // Beside the disc and its number nothing is painted: not the last column or row either.
        const QRect box(X, Y, c.width - 1, c.height - 1);
        const QRect cell(X + dx, Y + dy, w, h);
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 140; ++x)
                if (!box.contains(x, y) && !cell.contains(x, y)) {
                    ASSERT_EQ(At(bitmap.Image(), x, y), Rgb(clWhite)) << x << "," << y;
                }
        // The player is deleted inside the loop, so each case starts with a new token.
        delete player;
    }
    // The table must hold cases where truncating and flooring the halves differ.
    EXPECT_TRUE(oddWidthGap);
    // Without an odd height gap, the two textHeight cases would not test the rounding of dy.
    EXPECT_TRUE(oddHeightGap);
}

TEST_F(TokenPaint, PlayerOutlineIsBlackOrAYellowTwoPixelRingWhenSelected) {
    // The pixel positions below assume the token's default 20 by 20 bounds: the middle is at 9,
    // the outline's far side at 18, and the token's last column and row at 19.
    auto* player = new TCSPlayer(&Form);
    player->SetNumber(3);
    player->SetBackground(clRed);
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        TBitmap bitmap;
        bitmap.SetSize(30, 30);
        player->PaintOn(bitmap.Canvas(), 4, 5, selected);
        const QImage& image = bitmap.Image();
        const QRgb pen = Rgb(selected ? clYellow : clBlack);
        const int thickness = selected ? 2 : 1;
        // Down the middle column and along the middle row: the ring, then the disc's fill.
        for (int i = 0; i < thickness; ++i) {
            // The pen's thickness is checked inward from each of the four points where the ring
            // crosses the middle column and the middle row.
            EXPECT_EQ(At(image, 4 + 9, 5 + i), pen);
            EXPECT_EQ(At(image, 4 + i, 5 + 9), pen);
            EXPECT_EQ(At(image, 4 + 18 - i, 5 + 9), pen);
            EXPECT_EQ(At(image, 4 + 9, 5 + 18 - i), pen);
        }
        // The first pixel just inside the ring must already be the red fill, so the ring is no
        // thicker than expected.
        EXPECT_EQ(At(image, 4 + 9, 5 + thickness), Rgb(clRed));
        EXPECT_EQ(At(image, 4 + thickness, 5 + 9), Rgb(clRed));
        // The box's corners and the token's last column and row stay as they were.
        EXPECT_EQ(At(image, 4, 5), Rgb(clWhite));
        EXPECT_EQ(At(image, 4 + 19, 5 + 9), Rgb(clWhite));
        EXPECT_EQ(At(image, 4 + 9, 5 + 19), Rgb(clWhite));
        // A selected ring has no black anywhere. An unselected one has no yellow.
        EXPECT_EQ(HasColour(image, Rgb(clBlack)), !selected);
        EXPECT_EQ(HasColour(image, Rgb(clYellow)), selected);
        EXPECT_TRUE(HasColour(image, Rgb(clWhite)));
    }
}

// ---- Labels

TEST_F(TokenPaint, LabelShowsItsBoxLinesAndYellowSelectionFrame) {
    struct Case {
        std::vector<AnsiString> lines;
        int x, y, width, height;
        bool selected;
        TColor background;
        bool customFont;
    };
    // A width of 0 keeps the label's own size. Other cases cover no lines, lines wider than the
    // box, and a label placed partly off the bitmap's top-left corner.
    const std::vector<Case> cases = {
        {{"bsa"}, 20, 15, 25, 20, false, clBlack, false},
        {{"bsa"}, 20, 15, 25, 20, true, clBlack, false},
        {{"CT spawn", "T spawn"}, 10, 8, 0, 0, true, clGreen, true},
        {{}, 20, 15, 40, 20, false, clBlack, false},
        {{}, 20, 15, 40, 20, true, clRed, false},
        {{"a line wider than the box", "second", "third"}, 20, 15, 30, 12, true, clBlack, false},
        {{"cut off at the edges"}, -6, -3, 50, 20, false, clBlue, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(c.lines) << " at " << c.x << ","
                                        << c.y << (c.selected ? " selected" : ""));
        auto* label = new TCSBomspot(&Form);
        if (c.customFont)
            label->SetFont(LabelFont());
        label->SetBackground(c.background);
        TStringList lines;
        for (const AnsiString& line : c.lines)
            lines.Add(line);
        label->SetTextLines(lines);
        // Bounds are set after the lines, so a case's explicit size overrides whatever size the
        // lines gave the label.
        if (c.width > 0)
            label->SetBounds(0, 0, c.width, c.height);
        // Read after the lines and bounds are set, so W and H are the size the label actually has.
        const int W = label->Width();
        const int H = label->Height();
        TCanvas measure;
        measure.Font.Assign(label->Font());
        // The expected distance between lines: one text height plus 2 pixels. Line i starts 2 + i
        // * step below the box's top.
        const int step = measure.TextHeight("X") + 2;

        TBitmap bitmap;
        bitmap.SetSize(180, 100);
        label->PaintOn(bitmap.Canvas(), c.x, c.y, c.selected);

        Picture expected(180, 100);
        // The box ends at x + W - 1, so, as with players, the label's last column and row stay
        // white.
        expected.Box(c.x, c.y, c.x + W - 1, c.y + H - 1, clBlack, c.background);
        if (c.selected)
            expected.Frame(c.x, c.y, c.x + W - 1, c.y + H - 1, clYellow);
        // Each line's cell is pasted in turn, 2 pixels in from the box's corner. Lines that
        // overflow the box are still expected to be drawn on the bitmap.
        for (int i = 0; i < static_cast<int>(c.lines.size()); ++i)
            expected.Paste(
                c.x + 2, c.y + 2 + i * step,
                TextCell(label->Font(), c.background, c.lines[static_cast<std::size_t>(i)]));
        ExpectSameImage(bitmap.Image(), expected.Image);
        // With a non-black background, a yellow frame replaces the whole black outline, so any
        // black left would be stray drawing. A black background is itself black, so that case is
        // skipped.
        if (c.selected && c.background != clBlack) {
            EXPECT_FALSE(HasColour(bitmap.Image(), Rgb(clBlack)));
        }
        delete label;
    }
}

namespace {

// A label as it was drawn when every line was measured and laid out whole by Qt: the box by the
// canvas, each line's cell filled to Qt's width of the whole line and its glyphs laid out at once.
QImage WholeLineLabel(QSize size, const TokenBox& box, const std::vector<AnsiString>& lines,
                      const TFont& font, TColor background) {
    // Builds the reference directly with QPainter. Only the box goes through a TCanvas, which is
    // finished before the painter draws the lines.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas canvas;
    canvas.BeginPaint(&painter, QPoint(), image.rect());
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = background;
    canvas.Rectangle(box.X, box.Y, box.X + box.Width - 1, box.Y + box.Height - 1);
    canvas.EndPaint();
    const QFont& qfont = font.ToQFont();
    const QFontMetrics metrics(qfont);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString text = ToQString(lines[i]);
        // Lines follow each other at the font's height plus 2 pixels, starting 2 pixels inside the
        // box.
        const QPoint at(box.X + 2, box.Y + 2 + static_cast<int>(i) * (metrics.height() + 2));
        // The line's background is filled to the advance of the whole line, as measured at once,
        // not character by character.
        painter.fillRect(QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())),
                         QColor(Rgb(background)));
        painter.setPen(QColor(Rgb(font.Color)));
        // A QStaticText lays out and shapes the whole line in one piece, so kerning and ligatures
        // apply across the entire line. PlainText stops characters such as '<' from being read as
        // markup.
        QStaticText layout(text);
        layout.setTextFormat(Qt::PlainText);
        layout.prepare(QTransform(), qfont);
        painter.setFont(qfont);
        painter.drawStaticText(at, layout);
    }
    return image;
}

// The label drawn by PaintLabel on a picture of the given size, where only the clip shows.
QImage PaintedLabel(QSize size, const QRect& clip, const TokenBox& box,
                    const std::vector<AnsiString>& lines, const TFont& font, TColor background) {
    // Everything outside the clip stays white. Callers compare only the part the clip shows.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    TStringList list;
    for (const AnsiString& line : lines)
        list.Add(line);
    QPainter painter(&image);
    TCanvas canvas;
    canvas.BeginPaint(&painter, QPoint(), clip);
    PaintLabel(canvas, box, list, background, font, false);
    canvas.EndPaint();
    return image;
}

// Text rich in kerning pairs, with "AV" and "To" across the places where Qt starts a new run of
// its layout every 4096 characters.
AnsiString KernedLine(std::size_t length) {
    // The pattern is repeated until the line is long enough, then cut to the exact length.
    static const std::string pattern = "AVATAWAY Yo Te Ta LT P. F, r. y. \"A' AV V, To ";
    AnsiString line;
    while (line.size() < length)
        line += pattern;
    line.resize(length);
    // Writes 'A' at index run - 1 and 'V' at index run for each multiple of 4096 that has a
    // character after it. For length 9000 this puts pairs at 4095/4096 and at 8191/8192.
    for (std::size_t run = 4096; run + 1 < length; run += 4096) {
        line[run - 1] = 'A';
        line[run] = 'V';
    }
    return line;
}

AnsiString RandomLine(QRandomGenerator& random, std::size_t length, bool anyByte) {
    AnsiString line;
    for (std::size_t i = 0; i < length; ++i)
        line += static_cast<char>(anyByte ? random.bounded(256) : random.bounded(0x20, 0x100));
    return line;
}

} // namespace

TEST_F(TokenPaint, LabelLinesHaveThePixelsOfLinesLaidOutWhole) {
    // A fixed seed, so the random lines are the same on every run.
    QRandomGenerator random(30);
    std::vector<AnsiString> allBytes(1);
    // The first line holds every byte value from 0 to 255, in order.
    for (int c = 0; c < 256; ++c)
        allBytes[0] += static_cast<char>(c);
    // Each byte between two letters that kern, and after and before a run of plain text.
    for (int c = 0; c < 256; ++c)
        allBytes.push_back("AV" + AnsiString(1, static_cast<char>(c)) + "AV To" +
                           AnsiString(70, 'W') + AnsiString(1, static_cast<char>(c)) + "Ty");
    std::vector<AnsiString> many;
    for (int i = 0; i < 60; ++i)
        many.push_back("line " + IntToStr(i) + (i % 3 ? " To AV y." : ""));
    std::vector<AnsiString> randomLines;
    for (int i = 0; i < 12; ++i)
        randomLines.push_back(RandomLine(random, 1 + random.bounded(300), i % 4 == 3));

    TFont bold = PaletteFont(clYellow);
    bold.Style = fsBold;
    TFont italic = PaletteFont(clWhite);
    italic.Name = "Arial";
    italic.Height = -13;
    italic.Style = fsItalic;
    TFont underline = PaletteFont(clYellow);
    underline.Style = fsUnderline;
    TFont joined = PaletteFont(clYellow);
    joined.Name = "DejaVu Sans";
    joined.Height = -12;
    struct Case {
        const char* name;
        std::vector<AnsiString> lines;
        TFont font;
    };
    const std::vector<Case> cases = {
        {"no lines", {}, PaletteFont(clYellow)},
        {"one empty line", {""}, PaletteFont(clYellow)},
        {"one line", {"bsa"}, PaletteFont(clYellow)},
        {"many lines", many, PaletteFont(clYellow)},
        {"long lines", {KernedLine(9000), "x", KernedLine(4097)}, PaletteFont(clYellow)},
        {"all byte values", allBytes, PaletteFont(clYellow)},
        {"random lines", randomLines, PaletteFont(clYellow)},
        {"bold", {KernedLine(5000), "bsb"}, bold},
        {"italic", {KernedLine(5000), "T spawn"}, italic},
        {"courier", {KernedLine(300), "CT spawn"}, LabelFont()},
        {"underlined", {KernedLine(300), "To"}, underline},
        {"a face with ligatures", {"ff. ffi fl", KernedLine(5000)}, joined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        for (const AnsiString& line : c.lines)
            list.Add(line);
        // MeasureLabel writes both values. Starting width at 1 shows the result with no lines: the
        // width stays 1.
        int width = 1;
        int height = 0;
        MeasureLabel(c.font, list, width, height);
        int widest = 0;
        const QFontMetrics metrics(c.font.ToQFont());
        for (const AnsiString& line : c.lines)
            widest = std::max(widest, metrics.horizontalAdvance(ToQString(line)));
        // A label is as wide as its widest line, measured whole, plus 4 pixels.
        EXPECT_EQ(width, c.lines.empty() ? 1 : widest + 4);

        // The box sits at (3, 2) on a picture 10 wider and 6 taller than the box, so glyphs that
        // reach past the box still land on it.
        const TokenBox box{3, 2, width, height};
        const QSize size(width + 10, height + 6);
        const QImage whole = WholeLineLabel(size, box, c.lines, c.font, clBlack);
        ExpectSameImage(PaintedLabel(size, QRect(QPoint(), size), box, c.lines, c.font, clBlack),
                        whole);
        // Seen through a band of rows, as the export composes the picture, and through a
        // narrow window in the middle of the lines, as a scrolled window shows them.
        const QRect band(0, size.height() / 3, size.width(), 32);
        const QRect window(size.width() / 2 - 61, 0, 150, size.height());
        for (const QRect& clip : {band, window}) {
            // For a narrow label the window starts at a negative x. For example, a width of 1
            // gives a picture width of 11 and a window starting at -56. Intersecting with the
            // picture keeps the copy within it.
            const QRect shown = clip.intersected(QRect(QPoint(), size));
            // Outside the clip the painted picture is white. So only the clipped part must match
            // the whole-line reference.
            ExpectSameImage(PaintedLabel(size, clip, box, c.lines, c.font, clBlack).copy(shown),
                            whole.copy(shown));
        }
    }
}

TEST_F(TokenPaint, OnlyTheLinesAndCharactersThatShowAreLaidOut) {
    const TFont font = PaletteFont(clYellow);
    TStringList lines;
    // 100000 lines. Laying them all out would far exceed the bounds checked below.
    for (int i = 0; i < 100000; ++i)
        lines.Add("line number " + IntToStr(i));
    // A running count kept by the font. The test looks only at how much it grows across each step.
    const std::uint64_t before = font.LaidOutCharacters();
    int width = 1;
    int height = 0;
    MeasureLabel(font, lines, width, height);
    // Measuring must not lay out any characters.
    EXPECT_EQ(font.LaidOutCharacters(), before);

    // A band of 32 rows in the middle of the label, plus the lines whose glyphs may reach it.
    QImage band(200, 32, QImage::Format_RGB32);
    QPainter painter(&band);
    TCanvas canvas;
    // A canvas origin of (0, -height / 2) shifts the label up, so the 32-row band shows lines from
    // the middle of the label.
    canvas.BeginPaint(&painter, QPoint(0, -height / 2), band.rect());
    PaintLabel(canvas, {0, 0, width, height}, lines, clBlack, font, false);
    canvas.EndPaint();
    const std::uint64_t bandLines = font.LaidOutCharacters() - before;
    EXPECT_GT(bandLines, 0u);
    // "line number 99999" has 17 characters. So this bound allows 8 lines of up to 18 characters
    // each: the band plus the lines whose glyphs may reach it.
    EXPECT_LE(bandLines, 8u * 18u);

    // One line of a million characters, seen through 200 columns.
    const TStringList longLine{KernedLine(1000000)};
    width = 1;
    MeasureLabel(font, longLine, width, height);
    // The million-character line is more than one pixel wide per character, so a 200-column view
    // shows only a small part of it.
    EXPECT_GT(width, 1000000);
    const std::uint64_t beforeLong = font.LaidOutCharacters();
    // The origin is shifted left by half the line's width, so the band looks at the middle of the
    // line, away from its ends.
    canvas.BeginPaint(&painter, QPoint(-width / 2, 0), band.rect());
    PaintLabel(canvas, {0, 0, width, height}, longLine, clBlack, font, false);
    canvas.EndPaint();
    const std::uint64_t shown = font.LaidOutCharacters() - beforeLong;
    EXPECT_GT(shown, 0u);
    // Fewer characters are laid out than there are columns in view.
    EXPECT_LT(shown, 200u);
}

// ---- Grenades

TEST_F(TokenPaint, GrenadeShowsItsKindsColourWhiteLinesAndLetter) {
    for (const Kind& kind : kKinds) {
        for (bool selected : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.letter << (selected ? " selected" : ""));
            auto* grenade = new TCSGrenade(&Form);
            grenade->SetGrenadeType(static_cast<TGrenadeType>(kind.type));
            const int X = 7;
            const int Y = 4;
            TBitmap bitmap;
            bitmap.SetSize(30, 32);
            grenade->PaintOn(bitmap.Canvas(), X, Y, selected);

            // The letter is expected in a default font, coloured white.
            TFont letterFont;
            letterFont.Color = clWhite;
            TCanvas measure;
            measure.Font.Assign(letterFont);
            // The letter is centred on the grenade's default width of 16, with truncating
            // division, as for player numbers.
            const int dx = (16 - measure.TextWidth(kind.letter) - 1) / 2;
            Picture expected(30, 32);
            // A 16 by 23 token: outline and body span X to X + 14 and Y to Y + 21. The white lines
            // cross at rows Y + 2 and Y + 4, and the letter's cell starts at Y + 6.
            expected.Box(X, Y, X + 15, Y + 22, clBlack, kind.colour);
            expected.Row(X + 1, X + 13, Y + 2, clWhite);
            expected.Row(X + 1, X + 13, Y + 4, clWhite);
            expected.Paste(X + dx, Y + 6, TextCell(letterFont, kind.colour, kind.letter));
            if (selected)
                expected.Frame(X, Y, X + 15, Y + 22, clYellow);
            ExpectSameImage(bitmap.Image(), expected.Image);
            // The letter is really there, in white on the kind's colour.
            EXPECT_EQ(At(bitmap.Image(), X + 1, Y + 3), Rgb(kind.colour));
            // The region from Y + 6 inside the outline must contain white pixels, which proves the
            // letter was drawn.
            EXPECT_TRUE(HasColour(bitmap.Image().copy(X + 1, Y + 6, 13, 15), Rgb(clWhite)));
            delete grenade;
        }
    }
}

TEST_F(TokenPaint, GrenadeOfAnUnknownKindKeepsTheCanvasBrushAndHasNoLetter) {
    struct Case {
        int type;
        TColor brush;
        TColor pen;
        bool selected;
    };
    // These type values lie outside the three kinds that kKinds lists.
    const Case cases[] = {
        {3, clBlue, clRed, false},
        {255, clGray, clBlack, false},
        {200, clGreen, clWhite, true},
        {7, clWhite, clBlack, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* grenade = new TCSGrenade(&Form);
        grenade->SetGrenadeType(static_cast<TGrenadeType>(c.type));
        TBitmap bitmap;
        bitmap.SetSize(24, 30);
        // An unknown kind does not set its own colours. So the outline and body are expected in
        // whatever pen and brush the canvas already holds.
        bitmap.Canvas()->Brush.Color = c.brush;
        bitmap.Canvas()->Pen.Color = c.pen;
        grenade->PaintOn(bitmap.Canvas(), 3, 2, c.selected);

        Picture expected(24, 30);
        expected.Box(3, 2, 3 + 15, 2 + 22, c.pen, c.brush);
        // The white lines run from column 4 to column 16, on rows 4 and 6. That is 3 + 1 to 3 +
        // 13, and 2 + 2 and 2 + 4.
        expected.Row(4, 16, 4, clWhite);
        expected.Row(4, 16, 6, clWhite);
        if (c.selected)
            expected.Frame(3, 2, 3 + 15, 2 + 22, clYellow);
        ExpectSameImage(bitmap.Image(), expected.Image);
        delete grenade;
    }
}

TEST_F(TokenPaint, GrenadeOfAnotherSizeCentresItsLetterAndEndsItsLinesBeforeTheOutline) {
    // Covers widths below and above the default of 16, including an odd one.
    for (int width : {10, 11, 30}) {
        SCOPED_TRACE(width);
        auto* grenade = new TCSGrenade(&Form);
        grenade->SetGrenadeType(gtSmoke);
        grenade->SetBounds(0, 0, width, 26);
        TBitmap bitmap;
        bitmap.SetSize(50, 40);
        grenade->PaintOn(bitmap.Canvas(), 12, 5, false);

        TFont letterFont;
        letterFont.Color = clWhite;
        TCanvas measure;
        measure.Font.Assign(letterFont);
        const int dx = (width - measure.TextWidth("S") - 1) / 2;
        Picture expected(50, 40);
        expected.Box(12, 5, 12 + width - 1, 5 + 25, clBlack, clGreen);
        // The lines stop at 12 + width - 3, one column inside the outline's right edge at 12 +
        // width - 2. For width 10, the outline is at columns 12 and 20, and the lines cover
        // columns 13 to 19.
        expected.Row(13, 12 + width - 3, 7, clWhite);
        expected.Row(13, 12 + width - 3, 9, clWhite);
        // The letter's cell starts 6 rows below the top, at any width.
        expected.Paste(12 + dx, 11, TextCell(letterFont, clGreen, "S"));
        ExpectSameImage(bitmap.Image(), expected.Image);
        delete grenade;
    }
}

// ---- What a paint leaves on the canvas

TEST_F(TokenPaint, EachPaintLeavesPenBrushAndFontAsTheDrawingSetThem) {
    auto* player = new TCSPlayer(&Form);
    // Colour and font values that no token starts with, so each expectation shows which drawing
    // set them.
    player->SetBackground(0x00010203);
    TFont playerFont;
    playerFont.Name = "Player Face";
    playerFont.Height = -13;
    playerFont.Color = 0x00020406;
    playerFont.Style = fsUnderline;
    playerFont.Charset = 2;
    player->SetFont(playerFont);
    auto* label = new TCSBomspot(&Form);
    label->SetBackground(0x00040506);
    label->SetFont(LabelFont());
    label->GetTextLines()->Add("bsb");
    auto* grenade = new TCSGrenade(&Form);
    auto* unknown = new TCSGrenade(&Form);
    unknown->SetGrenadeType(static_cast<TGrenadeType>(4));

    TFont found;
    found.Name = "Found Face";
    found.Height = -20;
    found.Color = 0x00778899;
    found.Style = fsItalic;
    found.Charset = 0;
    TFont foundWhite = found;
    foundWhite.Color = clWhite;

    struct Case {
        const char* name;
        std::function<void(TCanvas*, bool)> paint;
        bool selected;
        int penWidth;
        TColor penColour;
        TColor brushColour;
        TFont font;
    };
    // As the expectations show, players leave their own pen, background and font. Labels keep the
    // canvas's pen width of 3. Grenades leave a white pen and the canvas font in white. Their
    // brush is their kind's colour, or yellow after a selection frame. The unknown kind leaves the
    // canvas brush unless selected.
    const Case cases[] = {
        {"player", [&](TCanvas* c, bool s) { player->PaintOn(c, 0, 0, s); }, false, 1, clBlack,
         0x00010203, playerFont},
        {"player", [&](TCanvas* c, bool s) { player->PaintOn(c, 0, 0, s); }, true, 2, clYellow,
         0x00010203, playerFont},
        {"label", [&](TCanvas* c, bool s) { label->PaintOn(c, 0, 0, s); }, false, 3, clBlack,
         0x00040506, LabelFont()},
        {"label", [&](TCanvas* c, bool s) { label->PaintOn(c, 0, 0, s); }, true, 3, clBlack,
         0x00040506, LabelFont()},
        {"grenade", [&](TCanvas* c, bool s) { grenade->PaintOn(c, 0, 0, s); }, false, 3, clWhite,
         clRed, foundWhite},
        {"grenade", [&](TCanvas* c, bool s) { grenade->PaintOn(c, 0, 0, s); }, true, 3, clWhite,
         clYellow, foundWhite},
        {"unknown", [&](TCanvas* c, bool s) { unknown->PaintOn(c, 0, 0, s); }, false, 3, clWhite,
         0x00445566, foundWhite},
        {"unknown", [&](TCanvas* c, bool s) { unknown->PaintOn(c, 0, 0, s); }, true, 3, clWhite,
         clYellow, foundWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.selected ? " selected" : ""));
        TBitmap bitmap;
        bitmap.SetSize(40, 40);
        TCanvas* canvas = bitmap.Canvas();
        // The canvas is set to distinctive values before each paint, so anything left unchanged
        // shows up as one of these values.
        canvas->Pen.Width = 3;
        canvas->Pen.Color = 0x00112233;
        canvas->Brush.Color = 0x00445566;
        canvas->Font.Assign(found);
        c.paint(canvas, c.selected);
        EXPECT_EQ(canvas->Pen.Width, c.penWidth);
        EXPECT_EQ(canvas->Pen.Color, c.penColour);
        EXPECT_EQ(canvas->Brush.Color, c.brushColour);
        // Only the five fields SameFont compares are checked. The stream prints the three most
        // telling ones when they differ.
        EXPECT_TRUE(SameFont(canvas->Font, c.font))
            << canvas->Font.Name << " " << canvas->Font.Height << " " << canvas->Font.Color;
    }
}

TEST_F(TokenPaint, OnOneCanvasAGrenadeAfterAGrenadeHasAWhiteOutlineAfterAnythingElseBlack) {
    // Tokens as the export draws them, one after another, left to right.
    auto* he = new TCSGrenade(&Form);
    auto* smoke = new TCSGrenade(&Form);
    smoke->SetGrenadeType(gtSmoke);
    auto* player = new TCSPlayer(&Form);
    player->SetBackground(clGreen);
    auto* flash = new TCSGrenade(&Form);
    flash->SetGrenadeType(gtFlashBang);
    auto* label = new TCSBomspot(&Form);
    label->SetFont(LabelFont());
    label->GetTextLines()->Add("A");
    auto* afterLabel = new TCSGrenade(&Form);
    auto* unknownAfterGrenade = new TCSGrenade(&Form);
    unknownAfterGrenade->SetGrenadeType(static_cast<TGrenadeType>(3));
    auto* unknownAfterPlayer = new TCSGrenade(&Form);
    unknownAfterPlayer->SetGrenadeType(static_cast<TGrenadeType>(3));

    // A single canvas for every token, so each paint starts with the pen, brush and font the
    // previous token left.
    TBitmap bitmap;
    bitmap.SetSize(240, 30);
    TCanvas* canvas = bitmap.Canvas();
    he->PaintOn(canvas, 0, 0, false);
    smoke->PaintOn(canvas, 20, 0, false);
    player->PaintOn(canvas, 40, 0, false);
    flash->PaintOn(canvas, 70, 0, false);
    label->PaintOn(canvas, 90, 0, false);
    afterLabel->PaintOn(canvas, 140, 0, false);
    unknownAfterGrenade->PaintOn(canvas, 160, 0, false);
    player->PaintOn(canvas, 180, 0, false);
    unknownAfterPlayer->PaintOn(canvas, 210, 0, false);
    const QImage& image = bitmap.Image();

    struct Expect {
        const char* name;
        int x;
        TColor outline;
        TColor body;
    };
    // Traced from what each paint leaves: a grenade leaves a white pen, while a player or label
    // leaves a black one. The unknown kind at 160 takes the white pen and red brush of the grenade
    // before it. The one at 210 takes the player's black pen and green background.
    const Expect expects[] = {
        {"first grenade", 0, clBlack, clRed},
        {"grenade after a grenade", 20, clWhite, clGreen},
        {"grenade after a player", 70, clBlack, clGray},
        {"grenade after a label", 140, clBlack, clRed},
        {"unknown kind after a grenade", 160, clWhite, clRed},
        {"unknown kind after a player", 210, clBlack, clGreen},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.name);
        // The outline where neither the white lines nor a letter can reach it.
        EXPECT_EQ(At(image, e.x + 7, 0), Rgb(e.outline));
        EXPECT_EQ(At(image, e.x, 3), Rgb(e.outline));
        EXPECT_EQ(At(image, e.x + 14, 3), Rgb(e.outline));
        EXPECT_EQ(At(image, e.x + 1, 1), Rgb(e.body));
        EXPECT_EQ(At(image, e.x + 13, 3), Rgb(e.body));
        EXPECT_EQ(At(image, e.x + 15, 3), Rgb(clWhite));
    }

    // The letter after the label takes the label's face, size and style, in white.
    TFont letterFont = LabelFont();
    letterFont.Color = clWhite;
    TCanvas measure;
    measure.Font.Assign(letterFont);
    const int dx = (16 - measure.TextWidth("H") - 1) / 2;
    const QImage cell = TextCell(letterFont, clRed, "H");
    // If the label's font gave a cell of the same size as the default font, the check below could
    // not tell the two fonts apart.
    ASSERT_NE(cell.size(), TextCell(TFont(), clRed, "H").size());
    // Up to where the next token starts.
    ExpectCellAt(image, 140 + dx, 6, cell, QRect(0, 0, 160, image.height()));
}

// ---- Tokens on their window

namespace {

// A window colour that no token paints, so any pixel still in it was left untouched.
constexpr TColor kFormColour = 0x00405060;

// A window that was never shown, so nothing has painted its tokens before the test grabs it.
class OwnCanvas : public TokenPaint {
protected:
    // Sets the window's colour and a 120 by 60 client area. No tokens are drawn until the test
    // grabs the window.
    OwnCanvas() {
        Form.Color = kFormColour;
        Form.SetClientSize(120, 60);
    }
};

} // namespace

TEST_F(OwnCanvas, GrenadeOutlineIsBlackOnItsFirstPaintAndWhiteAfter) {
    auto* grenade = new TCSGrenade(&Form);
    grenade->SetBounds(10, 10, 16, 23);
    // A new token's own canvas starts with a black pen and a white brush.
    EXPECT_EQ(grenade->Canvas()->Pen.Color, clBlack);
    EXPECT_EQ(grenade->Canvas()->Brush.Color, clWhite);

    const QImage first = GrabClient(Form);
    // The second grab repaints on the same canvas, which still holds the white pen that the first
    // paint's lines left.
    const QImage second = GrabClient(Form);
    EXPECT_EQ(At(first, 10, 20), Rgb(clBlack));
    EXPECT_EQ(At(first, 17, 10), Rgb(clBlack));
    EXPECT_EQ(At(first, 24, 20), Rgb(clBlack));
    EXPECT_EQ(At(second, 10, 20), Rgb(clWhite));
    EXPECT_EQ(At(second, 17, 10), Rgb(clWhite));
    EXPECT_EQ(At(second, 24, 20), Rgb(clWhite));
    for (const QImage& image : {first, second}) {
        // The grenade is at (10, 10): row 12 is the first white line and row 13 lies between the
        // lines, in the red body.
        EXPECT_EQ(At(image, 12, 13), Rgb(clRed));
        EXPECT_EQ(At(image, 12, 12), Rgb(clWhite));
        // The last column and row show the window beneath.
        EXPECT_EQ(At(image, 25, 20), Rgb(kFormColour));
        EXPECT_EQ(At(image, 17, 32), Rgb(kFormColour));
    }
    // The letter has the canvas's first font, in white.
    TFont letterFont;
    letterFont.Color = clWhite;
    TCanvas measure;
    measure.Font.Assign(letterFont);
    const int dx = (16 - measure.TextWidth("H") - 1) / 2;
    // The letter starts 6 rows below the token's top and is expected only within the token's
    // bounds.
    ExpectCellAt(second, 10 + dx, 16, TextCell(letterFont, clRed, "H"), QRect(10, 10, 16, 23));
}

TEST_F(OwnCanvas, UnknownGrenadeOnItsOwnCanvasKeepsTheColourOfItsLastPaint) {
    auto* grenade = new TCSGrenade(&Form);
    grenade->SetBounds(40, 5, 16, 23);
    grenade->SetGrenadeType(static_cast<TGrenadeType>(3));
    // The new canvas's white brush, on the very first paint.
    EXPECT_EQ(At(GrabClient(Form), 45, 15), Rgb(clWhite));
    grenade->SetSelected(true);
    QImage image = GrabClient(Form);
    // Column 40 is the token's left edge, which the selection frame paints yellow.
    EXPECT_EQ(At(image, 40, 15), Rgb(clYellow));
    EXPECT_EQ(At(image, 45, 15), Rgb(clWhite));
    // The selection frame left a yellow brush behind.
    grenade->SetSelected(false);
    image = GrabClient(Form);
    EXPECT_EQ(At(image, 45, 15), Rgb(clYellow));
    // The outline takes the white pen that the previous paint's lines left.
    EXPECT_EQ(At(image, 40, 15), Rgb(clWhite));
}

TEST_F(OwnCanvas, TokensAreClippedAtTheirBoundsOnScreen) {
    auto* player = new TCSPlayer(&Form);
    player->SetBounds(50, 20, 20, 20);
    player->SetNumber(123456);
    player->SetSelected(true);
    auto* label = new TCSBomspot(&Form);
    label->SetBounds(5, 5, 30, 12);
    // The text holds three lines, separated by CR LF.
    label->SetText("far too long for the box\r\ntwo\r\nthree");
    // Repeated after SetText, so the bounds in force are 30 by 12, whatever SetText did to the
    // size.
    label->SetBounds(5, 5, 30, 12);
    const QImage image = GrabClient(Form);

    const QRect playerBounds(50, 20, 20, 20);
    const QRect labelBounds(5, 5, 30, 12);
    // Every pixel outside both tokens' bounds must still be the window's colour, although the
    // number and the text are larger than their boxes.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!playerBounds.contains(x, y) && !labelBounds.contains(x, y)) {
                ASSERT_EQ(At(image, x, y), Rgb(kFormColour)) << x << "," << y;
            }

    // Inside, the selected player shows its ring and the part of its number that fits.
    EXPECT_EQ(At(image, 59, 20), Rgb(clYellow));
    EXPECT_EQ(At(image, 59, 21), Rgb(clYellow));
    const TFont font = player->Font();
    TCanvas measure;
    measure.Font.Assign(font);
    const int dx = (20 - measure.TextWidth("123456") - 1) / 2;
    const int dy = (20 - measure.TextHeight("123456") - 1) / 2;
    // The number must really be wider than the disc, or the clipping at the bounds would not be
    // tested.
    ASSERT_LT(dx, 0);
    // The cell is expected in blue, the background a player keeps when none is set, and only where
    // it falls inside the player's bounds.
    ExpectCellAt(image, 50 + dx, 20 + dy, TextCell(font, clBlue, "123456"), playerBounds);
    // The label's box, with its first line cut off at the right.
    EXPECT_EQ(At(image, 5, 5), Rgb(clBlack));
    EXPECT_EQ(At(image, 6, 6), Rgb(clBlack));
}
