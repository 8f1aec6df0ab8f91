#include "render/graphics.h"

#include "io/ansi.h"
#include "render/ellipsecache.h"
#include "render/installedfaces.h"
#include "render/scaledtext.h"
#include "render/textadvance.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

QColor ColorToQColor(TColor color) {
    if (color < 0) {
        const QPalette palette = QGuiApplication::palette();
        switch (static_cast<std::uint32_t>(color) & 0xFF) {
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x08:
            return palette.color(QPalette::WindowText);
        case 0x0F:
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::Window);
        }
    }
    const auto bits = static_cast<std::uint32_t>(color);
    return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

QRect SafeRect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    const int l = Coord(left);
    const int t = Coord(top);
    const int r = Coord(left + width);
    const int b = Coord(top + height);
    return QRect(l, t, r - l, b - t);
}

struct TFont::Resolved {
    AnsiString Name;
    int Height;
    TFontStyles Style;
    QFont Font;
    QFontMetrics Metrics;
    QFont Scaled;
    static constexpr std::size_t kLaidOutEntries = 64;
    mutable std::vector<TFont::LaidOutText> LaidOut;
    // Made once Qt has laid out about as many characters as making them costs.
    mutable std::unique_ptr<TextAdvances> Advances;
    mutable std::uint64_t LaidOutCharacters = 0;
    // Widths of the short texts measured: a board's tokens show the same few (numbers, letters,
    // label lines) over and over, and each is measured again at every paint.
    static constexpr std::size_t kKeptWidthLength = 64;
    static constexpr std::size_t kKeptWidths = 1024;
    mutable std::map<std::string, int, std::less<>> Widths;
};

void TFont::Assign(const TFont& source) {
    Name = source.Name;
    Height = source.Height;
    Color = source.Color;
    Style = source.Style;
    Charset = source.Charset;
    // Resolved at the source, so that every copy (each token's font and canvas) shares one
    // resolution and its laid-out texts instead of making its own at its first paint.
    source.Resolve();
    FResolved = source.FResolved;
}

int TFont::Size() const {
    const double points = -Height * 72.0 / 96.0;
    return static_cast<int>(std::lround(points));
}

void TFont::SetSize(int points) { Height = -static_cast<int>(std::lround(points * 96.0 / 72.0)); }

const TFont::Resolved& TFont::Resolve() const {
    if (FResolved && FResolved->Name == Name && FResolved->Height == Height &&
        FResolved->Style == Style)
        return *FResolved;
    QFont font(ToQString(Name));
    // A face this system lacks falls back to a sans-serif one; where it is installed, one with the
    // narrow metrics the palette's label sizes were designed for.
    font.setFamilies(
        FacesToAsk({ToQString(Name), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, std::abs(Height)));
    font.setBold((Style & fsBold) != 0);
    font.setItalic((Style & fsItalic) != 0);
    font.setUnderline((Style & fsUnderline) != 0);
    font.setStrikeOut((Style & fsStrikeOut) != 0);
    // Glyphs are drawn in whole pixels, like the system font of a classic desktop.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    // Full hinting fits each glyph to whole pixels at its own size, so glyphs drawn larger no
    // longer line up with the places laid out at 100 %: hinted only vertically, they keep the
    // even spacing of the face's own metrics at any size.
    QFont scaled = font;
    scaled.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    scaled.setHintingPreference(QFont::PreferVerticalHinting);
    FResolved = std::make_shared<const Resolved>(
        Resolved{Name, Height, Style, font, QFontMetrics(font), scaled, {}, nullptr, 0, {}});
    return *FResolved;
}

const QFont& TFont::ToQFont() const { return Resolve().Font; }

const QFont& TFont::ScaledQFont() const { return Resolve().Scaled; }

const QFont& TFont::QFontFor(qreal devicePixelRatio) const {
    return devicePixelRatio == 1.0 ? ToQFont() : ScaledQFont();
}

const QFontMetrics& TFont::Metrics() const { return Resolve().Metrics; }

TFont::LaidOutText& TFont::LaidOut(const QString& text) const {
    // The same few texts are drawn at every paint of a token: their glyphs are laid out once.
    const Resolved& resolved = Resolve();
    auto& entries = resolved.LaidOut;
    for (auto& entry : entries)
        if (entry.Text == text)
            return entry;
    if (entries.size() >= Resolved::kLaidOutEntries)
        entries.erase(entries.begin());
    resolved.LaidOutCharacters += static_cast<std::uint64_t>(text.size());
    QStaticText layout(text);
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.prepare(QTransform(), resolved.Font);
    entries.push_back({text, std::move(layout), nullptr});
    return entries.back();
}

namespace {

// Making the tables lays out a probe of every character of the font and loads all their glyphs,
// a few milliseconds: worth it once Qt has laid out this many characters in the font.
constexpr std::uint64_t kTablesPayAfter = 1024;

} // namespace

const TextAdvances* TFont::AdvancesFor(std::string_view text, bool now) const {
    if (text.empty())
        return nullptr;
    const Resolved& resolved = Resolve();
    if (!resolved.Advances) {
        if (!now && resolved.LaidOutCharacters + text.size() <= kTablesPayAfter)
            return nullptr;
        resolved.Advances = std::make_unique<TextAdvances>(resolved.Font);
    }
    return resolved.Advances->Handles(text) ? resolved.Advances.get() : nullptr;
}

void TFont::ExpectCharacters(std::uint64_t characters) const {
    const Resolved& resolved = Resolve();
    if (!resolved.Advances && resolved.LaidOutCharacters + characters > kTablesPayAfter)
        resolved.Advances = std::make_unique<TextAdvances>(resolved.Font);
}

int TFont::TextWidth(std::string_view text) const {
    if (text.empty())
        return 0;
    const Resolved& resolved = Resolve();
    const bool keep = text.size() <= Resolved::kKeptWidthLength;
    if (keep) {
        const auto kept = resolved.Widths.find(text);
        if (kept != resolved.Widths.end())
            return kept->second;
    }
    int width = 0;
    if (const TextAdvances* advances = AdvancesFor(text)) {
        // Wider than any surface: Qt's own arithmetic gives up long before this.
        width = static_cast<int>(std::min<std::int64_t>(advances->Width(text), kCoordLimit));
    } else {
        resolved.LaidOutCharacters += text.size();
        width = resolved.Metrics.horizontalAdvance(ToQString(text));
    }
    if (keep) {
        if (resolved.Widths.size() >= Resolved::kKeptWidths)
            resolved.Widths.clear();
        resolved.Widths.emplace(text, width);
    }
    return width;
}

std::uint64_t TFont::LaidOutCharacters() const { return Resolve().LaidOutCharacters; }

void TFont::CountLaidOut(std::size_t characters) const {
    Resolve().LaidOutCharacters += characters;
}

void TCanvas::BeginPaint(QPainter* painter, QPoint origin, QRect clip, TEllipseCache* ellipses) {
    // Only what differs from control to control is set: its clip, which replaces the one before,
    // and its corner as the origin. Every drawing call sets the pen, brush and font it uses, so
    // the painter's whole state need not be saved per control; the caller saves it once around
    // all of them.
    FPainter = painter;
    FOrigin = origin;
    FEllipses = ellipses;
    FClip = clip;
    FPainter->setClipRect(clip, Qt::ReplaceClip);
    FPainter->translate(origin);
    FPainter->setRenderHint(QPainter::Antialiasing, false);
}

void TCanvas::EndPaint() {
    if (FPainter)
        FPainter->translate(-FOrigin);
    FPainter = nullptr;
    FEllipses = nullptr;
}

template <class Fn> void TCanvas::Paint(Fn&& draw) {
    if (FPainter) {
        draw(*FPainter);
    } else if (FImage && !FImage->isNull()) {
        QPainter painter(FImage);
        draw(painter);
    }
}

namespace {

QRect Covered(int left, int top, int right, int bottom) {
    left = Coord(left);
    top = Coord(top);
    right = Coord(right);
    bottom = Coord(bottom);
    // The rectangle's right column and bottom row are left out, so a box one pixel wide or high
    // covers nothing, and neither does one whose right or bottom lies before its left or top.
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void FillFrame(QPainter& painter, const QRect& area, int thickness, const QColor& color) {
    if (area.isEmpty())
        return;
    const int t = std::min({thickness, (area.width() + 1) / 2, (area.height() + 1) / 2});
    painter.fillRect(QRect(area.left(), area.top(), area.width(), t), color);
    painter.fillRect(QRect(area.left(), area.bottom() - t + 1, area.width(), t), color);
    painter.fillRect(QRect(area.left(), area.top(), t, area.height()), color);
    painter.fillRect(QRect(area.right() - t + 1, area.top(), t, area.height()), color);
}

} // namespace

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    const QRect area = Covered(left, top, right, bottom);
    const int width = std::max(1, Pen.Width);
    const QColor pen = ColorToQColor(Pen.Color);
    const QColor brush = ColorToQColor(Brush.Color);
    if (area.isEmpty())
        return;
    Paint([&](QPainter& painter) {
        // Qt would fill a rectangle of negative size as its mirror image.
        const QRect inside = area.adjusted(width, width, -width, -width);
        if (!inside.isEmpty())
            painter.fillRect(inside, brush);
        FillFrame(painter, area, width, pen);
    });
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    const QRect area = Covered(left, top, right, bottom);
    if (area.isEmpty())
        return;
    const int width = std::max(1, Pen.Width);
    const QColor pen = ColorToQColor(Pen.Color);
    const QColor brush = ColorToQColor(Brush.Color);
    Paint([&](QPainter& painter) {
        if (FEllipses && FPainter && FEllipses->Draw(painter, area, pen, width, brush))
            return;
        TEllipseCache::DrawDirect(painter, area, pen, width, brush);
    });
}

void TCanvas::FrameRect(const TRect& rect) {
    const QRect area = Covered(rect.Left, rect.Top, rect.Right, rect.Bottom);
    const QColor brush = ColorToQColor(Brush.Color);
    Paint([&](QPainter& painter) { FillFrame(painter, area, 1, brush); });
}

void TCanvas::FillRect(const TRect& rect) {
    const QRect area = Covered(rect.Left, rect.Top, rect.Right, rect.Bottom);
    if (area.isEmpty())
        return;
    const QColor brush = ColorToQColor(Brush.Color);
    Paint([&](QPainter& painter) { painter.fillRect(area, brush); });
}

void TCanvas::MoveTo(int x, int y) { PenPos = {x, y}; }

void TCanvas::LineTo(int x, int y) {
    const TPoint from = PenPos;
    PenPos = {x, y};
    // Bresenham's walk from the start point, stopping one step before the end point.
    QPolygon points;
    int cx = from.X;
    int cy = from.Y;
    const int dx = std::abs(x - cx);
    const int dy = -std::abs(y - cy);
    const int sx = cx < x ? 1 : -1;
    const int sy = cy < y ? 1 : -1;
    int error = dx + dy;
    while (cx != x || cy != y) {
        points << QPoint(cx, cy);
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            cx += sx;
        }
        if (e2 <= dx) {
            error += dx;
            cy += sy;
        }
    }
    if (points.isEmpty())
        return;
    const int width = std::max(1, Pen.Width);
    const QColor pen = ColorToQColor(Pen.Color);
    Paint([&](QPainter& painter) {
        if (width == 1 && IsScaledSurface(painter)) {
            // A point is drawn centred on its corner; a filled pixel covers exactly its square.
            for (const QPoint& p : points)
                painter.fillRect(QRect(p, QSize(1, 1)), pen);
            return;
        }
        if (width == 1) {
            painter.setPen(QPen(pen, 1));
            painter.drawPoints(points);
            return;
        }
        for (const QPoint& p : points)
            painter.fillRect(QRect(p.x() - width / 2, p.y() - width / 2, width, width), pen);
    });
}

QString TCanvas::Shown(const AnsiString& text) const {
    return Utf8Text ? QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                    : ToQString(text);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
    const int width = TextWidth(text);
    PenPos = {x + width, y};
    if (!IsDrawing())
        return;
    const QFontMetrics& metrics = Font.Metrics();
    const QColor brush = ColorToQColor(Brush.Color);
    const QColor color = ColorToQColor(Font.Color);
    Paint([&](QPainter& painter) {
        painter.fillRect(QRect(x, y, width, metrics.height()), brush);
        painter.setPen(color);
        if (IsScaledSurface(painter)) {
            // Finer pixels than the board's: the same cell, with smooth glyphs spread across it.
            const QString shown = Shown(text);
            TFont::LaidOutText& laidOut = Font.LaidOut(shown);
            if (!laidOut.Fitted) {
                Font.CountLaidOut(text.size());
                laidOut.Fitted = std::make_shared<const FittedText>(
                    shown, Font.ToQFont(), Font.ScaledQFont(), QSize(width, metrics.height()),
                    metrics.ascent());
            }
            laidOut.Fitted->Draw(painter, QPoint(x, y));
            return;
        }
        DrawText(painter, x, y, text);
    });
}

void TCanvas::DrawText(QPainter& painter, int x, int y, const AnsiString& text) {
    painter.setFont(Font.ToQFont());
    if (Utf8Text) {
        // Typed text of other scripts is short: laid out whole, with Qt's own font fallback.
        painter.drawStaticText(QPoint(x, y), Font.LaidOut(Shown(text)).Layout);
        return;
    }
    // Short lines are laid out whole and kept: the same few are drawn at every paint.
    constexpr std::size_t kWhole = 64;
    const TextAdvances* advances = text.size() > kWhole ? Font.AdvancesFor(text, true) : nullptr;
    if (!advances) {
        painter.drawStaticText(QPoint(x, y), Font.LaidOut(ToQString(text)).Layout);
        return;
    }
    // Of a long line only the characters whose glyphs can reach the visible columns are laid
    // out, in pieces that keep within Qt's runs so each is placed exactly as in the whole line.
    const QRect clip = ClipRect();
    const int reach = Font.Metrics().height();
    const std::int64_t left = std::int64_t{clip.left()} - reach;
    const std::int64_t right = std::int64_t{clip.right()} + 1 + reach;
    std::int64_t position = x;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const int advance = advances->AdvanceAt(text, i);
        if (position + advance > left)
            break;
        position += advance;
    }
    while (i < text.size() && position < right) {
        const std::size_t start = i;
        const std::int64_t startPosition = position;
        const std::size_t runEnd =
            std::min(text.size(), (i / TextAdvances::kRunLength + 1) * TextAdvances::kRunLength);
        for (; i < runEnd && position < right; ++i)
            position += advances->AdvanceAt(text, i);
        painter.drawStaticText(
            QPoint(Coord(startPosition), y),
            Font.LaidOut(ToQString(std::string_view(text).substr(start, i - start))).Layout);
    }
}

int TCanvas::TextWidth(const AnsiString& text) const {
    if (Utf8Text && !text.empty())
        return Font.Metrics().horizontalAdvance(Shown(text));
    return Font.TextWidth(text);
}

void TCanvas::DrawWith(const std::function<void(QPainter&)>& draw) { Paint(draw); }

int TCanvas::TextHeight(const AnsiString&) const { return Font.Metrics().height(); }

QRect TCanvas::ClipRect() const {
    if (FPainter)
        return FClip.translated(-FOrigin);
    if (FImage && !FImage->isNull())
        return FImage->rect();
    return QRect();
}

void TCanvas::Draw(int x, int y, const QImage& image) {
    Paint([&](QPainter& painter) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect visible = painter.hasClipping()
                                  ? painter.clipBoundingRect().toAlignedRect().intersected(
                                        QRect(x, y, image.width(), image.height()))
                                  : QRect(x, y, image.width(), image.height());
        if (!visible.isEmpty())
            painter.drawImage(visible.topLeft(), image, visible.translated(-x, -y));
        painter.restore();
    });
}
