// Fonts, pens, brushes and the canvas with the drawing rules of the Windows GDI.
#pragma once

#include "base/classes.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QStaticText>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class FittedText;
class TEllipseCache;
class TextAdvances;

class QPainter;
class QImage;

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom lie just outside the rectangle, as in the GDI.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

QColor ColorToQColor(TColor color);

// Positions far outside any picture are pulled in to a range that Qt's arithmetic cannot overflow;
// nothing there is visible either way.
constexpr int kCoordLimit = 1 << 28;
constexpr int Coord(std::int64_t value) {
    return value < -kCoordLimit  ? -kCoordLimit
           : value > kCoordLimit ? kCoordLimit
                                 : static_cast<int>(value);
}
QRect SafeRect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
constexpr int DEFAULT_CHARSET = 1;
constexpr int ANSI_CHARSET = 0;

// A font as the program describes it. Height < 0 is the character height in pixels at 96 dpi.
class TFont : public TObject {
public:
    TFont() = default;
    TFont(const TFont& other) : TObject() { Assign(other); }
    TFont& operator=(const TFont& other) {
        Assign(other);
        return *this;
    }
    AnsiString Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    int Charset = DEFAULT_CHARSET;

    void Assign(const TFont& source);
    int Size() const;
    void SetSize(int points);
    // Faces this system lacks ("MS Sans Serif") fall back to the system's sans-serif font.
    const QFont& ToQFont() const;
    const QFontMetrics& Metrics() const;
    // The same face for surfaces scaled above 100 %: smoothed, and without horizontal hinting so
    // glyphs keep even spacing at any size. Its metrics never decide the board's sizes.
    const QFont& ScaledQFont() const;
    // The face to draw with on a surface with the given device pixel ratio.
    const QFont& QFontFor(qreal devicePixelRatio) const;
    // A text's glyphs laid out in this font, kept with the resolved font: every canvas and token
    // that uses the font shares them instead of holding copies of its own. On a scaled surface
    // the glyphs spread across the 100 % cell are made at the first paint there.
    struct LaidOutText {
        QString Text;
        QStaticText Layout;
        std::shared_ptr<const FittedText> Fitted;
    };
    LaidOutText& LaidOut(const QString& text) const;
    // The width of Windows-1252 text in this font, as Qt's layout gives it, at a few operations
    // per byte for the texts the advance tables handle.
    int TextWidth(std::string_view text) const;
    // The tables when they give this text's width and places exactly, else nullptr. Making them
    // lays out every character of the font, so they are made only once Qt would otherwise lay out
    // more than that in this font (a board's few short texts never pay for them), or at once when
    // `now` says a long text is coming.
    const TextAdvances* AdvancesFor(std::string_view text, bool now = false) const;
    // Before measuring this many characters: makes the tables now if they will pay.
    void ExpectCharacters(std::uint64_t characters) const;
    // How many characters Qt has laid out in this font (to measure or to draw) since it was
    // resolved, counted across every font that shares the resolution.
    std::uint64_t LaidOutCharacters() const;

private:
    friend class TCanvas;
    void CountLaidOut(std::size_t characters) const;

    // Resolving a font is costly and every paint asks for it: it is kept until face, height or
    // style change, and shared with the fonts it is assigned to.
    struct Resolved;
    const Resolved& Resolve() const;
    mutable std::shared_ptr<const Resolved> FResolved;
};

class TPen : public TObject {
public:
    TColor Color = clBlack;
    int Width = 1;
};

class TBrush : public TObject {
public:
    TColor Color = clWhite;
};

// Draws on a control's surface while it paints, or on a bitmap's pixels. Pen, brush and font stay
// as the last drawing left them. Shapes cover their rectangle without its right column and bottom
// row; LineTo leaves out its end point; TextOut fills the character cells with the brush.
class TCanvas : public TObject {
public:
    TCanvas() = default;

    TFont Font;
    TPen Pen;
    TBrush Brush;
    TPoint PenPos;
    // TextOut and TextWidth take their text as UTF-8 instead of Windows-1252 (text typed in
    // characters that Windows-1252 has not). Whoever sets it clears it again.
    bool Utf8Text = false;

    void Rectangle(int left, int top, int right, int bottom);
    void Ellipse(int left, int top, int right, int bottom);
    void FrameRect(const TRect& rect);
    void FillRect(const TRect& rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void TextOut(int x, int y, const AnsiString& text);
    int TextWidth(const AnsiString& text) const;
    int TextHeight(const AnsiString& text) const;
    void Draw(int x, int y, const QImage& image);
    // Hands the painter to a caller that draws beyond these rules (antialiased drawings), in the
    // canvas's coordinates and clip; nothing when the canvas draws nowhere.
    void DrawWith(const std::function<void(QPainter&)>& draw);

    // A control's canvas draws through the painter of its parent's paint, moved to the control.
    // The clip replaces the painter's own: the caller saves and restores the painter around a run
    // of controls and gives each the whole clip it needs. Ellipses are copied from the cache when
    // one is given, which draws the same pixels faster.
    void BeginPaint(QPainter* painter, QPoint origin, QRect clip,
                    TEllipseCache* ellipses = nullptr);
    void EndPaint();
    // A bitmap's canvas draws on its pixels.
    void BindImage(QImage* image) { FImage = image; }
    bool IsDrawing() const { return FPainter != nullptr || FImage != nullptr; }
    // Where drawing can show, in the canvas's coordinates: the clip of a control's paint, the
    // whole bitmap, or nothing.
    QRect ClipRect() const;

private:
    template <class Fn> void Paint(Fn&& draw);
    void DrawText(QPainter& painter, int x, int y, const AnsiString& text);
    QString Shown(const AnsiString& text) const;

    QPainter* FPainter = nullptr;
    QPoint FOrigin;
    QRect FClip;
    TEllipseCache* FEllipses = nullptr;
    QImage* FImage = nullptr;
};
