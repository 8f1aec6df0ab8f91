// The widths of 8-bit text in one font, without laying the text out. Qt's layout of a line costs
// far more than its bytes (a long line takes seconds and gigabytes); these tables give the same
// widths and places at a few operations per byte, so that only the part of a line that shows
// ever reaches Qt.
#pragma once

#include <QFontMetrics>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class QFont;

class TextAdvances {
public:
    // Qt shapes a line in runs of this many characters, and kerning never joins the last
    // character of one run to the first of the next.
    static constexpr std::size_t kRunLength = 4096;

    explicit TextAdvances(const QFont& font);

    // Whether the tables give this text's width and places exactly: every byte is a character
    // whose advance depends on its right-hand neighbour alone. Tabs (which jump to stops), the
    // other control characters and the soft hyphen (which Qt's layout treats by context), and
    // any text in a font that joins characters into one glyph or draws lines along the text,
    // are laid out by Qt instead.
    bool Handles(std::string_view text) const;

    // The width of the text as QFontMetrics gives it; only for text the tables handle.
    std::int64_t Width(std::string_view text) const;
    // The advance of the character at index within the text, as the layout of the whole text
    // places the next one.
    int AdvanceAt(std::string_view text, std::size_t index) const;

private:
    int Single(unsigned char c) const;
    int Pair(unsigned char a, unsigned char b) const;

    QFontMetrics FMetrics;
    bool FUsable = false;
    // Filled as characters and pairs first occur: most texts use few of them.
    static constexpr std::int16_t kUnknown = INT16_MIN;
    mutable std::array<std::int16_t, 256> FSingle;
    mutable std::vector<std::int16_t> FPair;
};
