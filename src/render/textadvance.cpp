#include "render/textadvance.h"

#include "io/ansi.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>

namespace {

// Bytes whose character Qt lays out by more than its neighbour: the control characters (the
// tab jumps to a stop, the others are shaped apart from their neighbours) and the soft hyphen,
// which kerning looks across. The five bytes Windows-1252 leaves unassigned are C1 controls.
constexpr std::array<bool, 256> PlainBytes() {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x100; ++c)
        plain[static_cast<std::size_t>(c)] = true;
    for (int c : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0xAD})
        plain[static_cast<std::size_t>(c)] = false;
    return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// Whether the font draws every character of the probe as a glyph of its own. A font that joins
// some (a ligature for "fi") gives a pair a width that depends on what follows it.
bool OneGlyphPerCharacter(const QFont& font) {
    std::string probe = "ff fi fl ffi ffl fj ft fb fh fk tt st ct Th ";
    for (int c = 0x20; c < 0x100; ++c)
        if (kPlain[static_cast<std::size_t>(c)])
            probe += static_cast<char>(c);
    const QString text = ToQString(probe);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return false;
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        glyphs += run.glyphIndexes().size();
    return glyphs == text.size();
}

} // namespace

TextAdvances::TextAdvances(const QFont& font) : FMetrics(font) {
    FSingle.fill(kUnknown);
    FUsable = !font.underline() && !font.strikeOut() && !font.overline() &&
              font.letterSpacing() == 0 && font.wordSpacing() == 0 && OneGlyphPerCharacter(font);
}

bool TextAdvances::Handles(std::string_view text) const {
    if (!FUsable)
        return false;
    for (const char c : text)
        if (!kPlain[static_cast<unsigned char>(c)])
            return false;
    return true;
}

int TextAdvances::Single(unsigned char c) const {
    std::int16_t& advance = FSingle[c];
    if (advance == kUnknown)
        advance = static_cast<std::int16_t>(FMetrics.horizontalAdvance(
            ToQString(std::string_view(reinterpret_cast<char*>(&c), 1))));
    return advance;
}

int TextAdvances::Pair(unsigned char a, unsigned char b) const {
    if (FPair.empty())
        FPair.assign(256 * 256, kUnknown);
    std::int16_t& advance = FPair[std::size_t{a} * 256 + b];
    if (advance == kUnknown) {
        const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
        advance = static_cast<std::int16_t>(
            FMetrics.horizontalAdvance(ToQString(std::string_view(pair, 2))) - Single(b));
    }
    return advance;
}

int TextAdvances::AdvanceAt(std::string_view text, std::size_t index) const {
    const auto c = static_cast<unsigned char>(text[index]);
    const std::size_t next = index + 1;
    if (next == text.size() || next % kRunLength == 0)
        return Single(c);
    return Pair(c, static_cast<unsigned char>(text[next]));
}

std::int64_t TextAdvances::Width(std::string_view text) const {
    if (text.empty())
        return 0;
    if (FPair.empty())
        FPair.assign(256 * 256, kUnknown);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::int64_t width = 0;
    for (std::size_t start = 0; start < text.size(); start += kRunLength) {
        const std::size_t end = std::min(text.size(), start + kRunLength);
        for (std::size_t i = start; i + 1 < end; ++i) {
            const std::int16_t advance = FPair[std::size_t{bytes[i]} << 8 | bytes[i + 1]];
            width += advance != kUnknown ? advance : Pair(bytes[i], bytes[i + 1]);
        }
        width += Single(bytes[end - 1]);
    }
    return width;
}
