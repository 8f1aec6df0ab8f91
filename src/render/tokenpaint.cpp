/*
 * Draws the three token kinds (a numbered disc, a boxed text label and a striped grenade) onto a
 * canvas, and can also report where each call landed. Each paint function sets the pen, brush and
 * font, finds the inclusive corners with BoxCorners, and draws through Drawing. Drawing forwards
 * each call to the canvas and unites its bounds into the caller's rectangle. PaintLabel skips
 * lines outside the clip, but still counts them in the touched area and the pen position.
 * MeasureLabel sizes a label, SplitLabelText breaks its text into lines, and PaletteFont builds
 * the palette font.
 */
#include "render/tokenpaint.h"

#include "base/classes.h"
#include "base/sysutils.h"

#include <algorithm>

namespace {

// Forwards to the canvas and, when asked, notes the area each call may touch. Text is given a
// margin of one line height on every side: glyphs may reach past their cells.
class Drawing {
public:
    Drawing(TCanvas& canvas, QRect* touched) : FCanvas(canvas), FTouched(touched) {}

    void Rectangle(int left, int top, int right, int bottom) {
        FCanvas.Rectangle(left, top, right, bottom);
        Touch(left, top, right, bottom, 0);
    }
    void Ellipse(int left, int top, int right, int bottom) {
        FCanvas.Ellipse(left, top, right, bottom);
        Touch(left, top, right, bottom, 0);
    }
    void FrameRect(const TRect& rect) {
        FCanvas.FrameRect(rect);
        Touch(rect.Left, rect.Top, rect.Right, rect.Bottom, 0);
    }
    void MoveTo(int x, int y) { FCanvas.MoveTo(x, y); }
    void LineTo(int x, int y) {
        const TPoint from = FCanvas.PenPos;
        const int width = std::max(1, FCanvas.Pen.Width);
        FCanvas.LineTo(x, y);
        // The end point is grown by one so its last pixel counts, and the pen width is the margin.
        // For example, width 2 from (5,7) to (20,7) gives (3,5)-(23,10).
        Touch(from.X, from.Y, x + 1, y + 1, width);
    }
    void TextOut(int x, int y, const AnsiString& text) {
        TouchText(x, y, text);
        FCanvas.TextOut(x, y, text);
    }
    bool Touching() const { return FTouched != nullptr; }
    // The area a text would touch, for a text that is not drawn.
    void TouchText(int x, int y, const AnsiString& text) {
        if (FTouched) {
            const int width = FCanvas.TextWidth(text);
            const int height = FCanvas.TextHeight(text);
            // The sums are done in 64 bits, so an x near the int limit plus a wide text cannot
            // overflow before Coord takes the value.
            Touch(x, y, Coord(std::int64_t{x} + width), Coord(std::int64_t{y} + height), height);
        }
    }

private:
    void Touch(int left, int top, int right, int bottom, int margin) {
        if (!FTouched)
            return;
        // The corners are sorted, so a line drawn leftward or upward still gives a proper
        // rectangle. A null rectangle means nothing has been touched yet, so the first area is
        // taken as it is.
        const QRect area(QPoint(std::min(left, right) - margin, std::min(top, bottom) - margin),
                         QPoint(std::max(left, right) + margin, std::max(top, bottom) + margin));
        *FTouched = FTouched->isNull() ? area : FTouched->united(area);
    }

    TCanvas& FCanvas;
    QRect* FTouched;
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward negative infinity rather than zero. For example, -7 / 3 gives -2 with
    // remainder -1, and the signs differ, so the result is -3; 7 / 3 stays 2.
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The box of a token leaves out its last column and row.
void BoxCorners(const TokenBox& box, int& right, int& bottom) {
    // For example, X 10 with Width 20 gives a right edge of 29.
    right = Coord(std::int64_t{box.X} + box.Width - 1);
    bottom = Coord(std::int64_t{box.Y} + box.Height - 1);
}

} // namespace

void PaintPlayer(TCanvas& canvas, const TokenBox& box, std::int32_t number, TColor background,
                 const TFont& font, bool selected, QRect* touched) {
    Drawing draw(canvas, touched);
    canvas.Brush.Color = background;
    if (selected) {
        canvas.Pen.Width = 2;
        canvas.Pen.Color = clYellow;
    } else {
        canvas.Pen.Width = 1;
        canvas.Pen.Color = clBlack;
    }
    int right = 0;
    int bottom = 0;
    BoxCorners(box, right, bottom);
    draw.Ellipse(Coord(box.X), Coord(box.Y), right, bottom);
    canvas.Font.Assign(font);
    const AnsiString text = IntToStr(number);
    // Halves are truncated toward zero, also when the text is wider than the disc.
    const int dx = (box.Width - canvas.TextWidth(text) - 1) / 2;
    const int dy = (box.Height - canvas.TextHeight(text) - 1) / 2;
    draw.TextOut(Coord(std::int64_t{box.X} + dx), Coord(std::int64_t{box.Y} + dy), text);
}

void PaintLabel(TCanvas& canvas, const TokenBox& box, const TStrings& lines, TColor background,
                const TFont& font, bool selected, QRect* touched, bool utf8) {
    // The canvas reads the lines as they are encoded only while this label draws them.
    struct Encoding {
        TCanvas& Canvas;
        // Runs on every exit, exceptions included, so the next caller always finds Utf8Text off.
        ~Encoding() { Canvas.Utf8Text = false; }
    } encoding{canvas};
    canvas.Utf8Text = utf8;
    Drawing draw(canvas, touched);
    canvas.Font.Assign(font);
    // The line pitch is the text height plus two pixels, so reach below is the text height itself.
    const int step = canvas.TextHeight("X") + 2;
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = background;
    int right = 0;
    int bottom = 0;
    BoxCorners(box, right, bottom);
    draw.Rectangle(Coord(box.X), Coord(box.Y), right, bottom);
    if (selected) {
        canvas.Brush.Color = clYellow;
        draw.FrameRect({Coord(box.X), Coord(box.Y), right, bottom});
        canvas.Brush.Color = background;
    }
    const int count = lines.Count();
    const int left = Coord(std::int64_t{box.X} + 2);
    const std::int64_t firstTop = std::int64_t{box.Y} + 2;
    const auto top = [&](int i) { return Coord(firstTop + std::int64_t{i} * step); };
    // Only the lines whose glyphs can reach what the canvas shows are laid out and drawn (a
    // glyph may reach a line's height past its cell); the others still count in the area the
    // label touches and in the pen position it leaves.
    int first = 0;
    int last = 0;
    // Without drawing, with no lines, or with an empty clip, first and last stay 0, so no line is
    // drawn.
    if (canvas.IsDrawing() && count > 0) {
        const QRect clip = canvas.ClipRect();
        const int reach = step - 2;
        if (!clip.isEmpty()) {
            // For example, with step 15 (reach 13), firstTop 12 and a clip from 100 to 160: first
            // is floor(62/15), which is 4, and last is floor(161/15)+1, which is 11, both clamped
            // to the count.
            first = static_cast<int>(std::clamp<std::int64_t>(
                FloorDiv(std::int64_t{clip.top()} - 2 * reach - firstTop, step), 0, count));
            last = static_cast<int>(std::clamp<std::int64_t>(
                FloorDiv(std::int64_t{clip.bottom()} + reach - firstTop, step) + 1, 0, count));
        }
    }
    // When an area is wanted, every line is visited so that undrawn ones are still measured;
    // otherwise only the visible range is looped.
    for (int i = draw.Touching() ? 0 : first; i < (draw.Touching() ? count : last); ++i)
        if (i >= first && i < last)
            draw.TextOut(left, top(i), lines[i]);
        else
            draw.TouchText(left, top(i), lines[i]);
    // Puts the pen at the end of the last line's text, as drawing that line would have left it.
    if (count > 0 && last < count)
        canvas.PenPos = {left + canvas.TextWidth(lines[count - 1]), top(count - 1)};
}

void PaintGrenade(TCanvas& canvas, const TokenBox& box, std::uint8_t grenadeType, bool selected,
                  QRect* touched) {
    Drawing draw(canvas, touched);
    AnsiString letter;
    switch (grenadeType) {
    case gtHighExplosive:
        canvas.Brush.Color = clRed;
        letter = "H";
        break;
    case gtFlashBang:
        canvas.Brush.Color = clGray;
        letter = "F";
        break;
    case gtSmoke:
        canvas.Brush.Color = clGreen;
        letter = "S";
        break;
    default:
        // An unknown kind keeps whatever brush the canvas holds and shows no letter.
        break;
    }
    int right = 0;
    int bottom = 0;
    BoxCorners(box, right, bottom);
    draw.Rectangle(Coord(box.X), Coord(box.Y), right, bottom);
    canvas.Pen.Color = clWhite;
    // The stripes run from X+1 to X+Width-2, inside the border, at Y+2 and Y+4; the letter starts
    // at Y+6.
    const int lineEnd = Coord(std::int64_t{box.X} + box.Width - 2);
    draw.MoveTo(Coord(std::int64_t{box.X} + 1), Coord(std::int64_t{box.Y} + 2));
    draw.LineTo(lineEnd, Coord(std::int64_t{box.Y} + 2));
    draw.MoveTo(Coord(std::int64_t{box.X} + 1), Coord(std::int64_t{box.Y} + 4));
    draw.LineTo(lineEnd, Coord(std::int64_t{box.Y} + 4));
    // Only the colour is set; the face and size are whatever font the canvas already holds.
    canvas.Font.Color = clWhite;
    const int dx = (box.Width - canvas.TextWidth(letter) - 1) / 2;
    draw.TextOut(Coord(std::int64_t{box.X} + dx), Coord(std::int64_t{box.Y} + 6), letter);
    if (selected) {
        canvas.Brush.Color = clYellow;
        draw.FrameRect({Coord(box.X), Coord(box.Y), right, bottom});
    }
}

// The caller seeds width. Height is one step plus 2, and one more step for each further line: with
// step 15 and three lines, 17+15+15 is 47. With no lines it stays 17.
void MeasureLabel(const TFont& font, const TStrings& lines, int& width, int& height, bool utf8) {
    TCanvas canvas;
    canvas.Font.Assign(font);
    canvas.Utf8Text = utf8;
    const int step = canvas.TextHeight("X") + 2;
    height = step + 2;
    if (!utf8) {
        std::uint64_t characters = 0;
        for (int i = 0; i < lines.Count(); ++i)
            characters += lines[i].size();
        canvas.Font.ExpectCharacters(characters);
    }
    for (int i = 0; i < lines.Count(); ++i) {
        const int lineWidth = canvas.TextWidth(lines[i]) + 4;
        if (lineWidth > width)
            width = lineWidth;
        if (i > 0)
            height = WrapAdd(height, step);
    }
}

void SplitLabelText(const AnsiString& text, TStrings& lines) {
    std::size_t start = 0;
    // The loop runs once before testing, so an empty text still gives one empty line. "a\r\nb\r"
    // gives "a" and "b", while a lone LF stays inside its line.
    do {
        const std::size_t cr = text.find('\r', start);
        const std::size_t end = cr == AnsiString::npos ? text.size() : cr;
        lines.Add(text.substr(start, end - start));
        start = end + 1;
        if (cr != AnsiString::npos && start < text.size() && text[start] == '\n')
            ++start;
    } while (start < text.size());
}

TFont PaletteFont(TColor color) {
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -11;
    font.Charset = DEFAULT_CHARSET;
    font.Style = 0;
    font.Color = color;
    return font;
}
