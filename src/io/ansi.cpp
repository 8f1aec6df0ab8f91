/*
 * Converts between QString and the program's three 8-bit string kinds. Windows-1252 text maps one
 * byte to one UTF-16 unit, using a 32-entry table for 0x80..0x9F and the identical Latin-1 value
 * for every other byte. Paths go through Qt's file-name encoding. Display text is UTF-8, with a
 * per-sequence fallback to Windows-1252.
 */
#include "io/ansi.h"

#include <QFile>
#include <array>

namespace {

// 0x80..0x9F of Windows-1252; the unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Decode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

// Only 0x00..0x7F and 0xA0..0xFF pass straight through; anything else is found by a linear search
// of the table, so U+2122 at index 25 becomes 0x99, and the five C1 entries map back to their own
// byte.
char Encode(char16_t ch) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<char>(ch);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == ch)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

QString ToQString(std::string_view text) {
    // One character per byte, so every uninitialized slot is written by the loop below.
    QString result(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        out[i] = QChar(Decode(static_cast<unsigned char>(text[i])));
    return result;
}

AnsiString FromQString(const QString& text) {
    AnsiString result;
    result.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A character outside the basic plane is one "?", not two.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // For a surrogate pair `ch` is still the high half, which Encode turns into '?'.
        result += Encode(ch.unicode());
    }
    return result;
}

// A literal '?' in the text is no loss. Checking unit by unit rejects any surrogate pair on its
// high half.
bool FitsWindows1252(const QString& text) {
    for (const QChar ch : text)
        if (Encode(ch.unicode()) == '?' && ch != QLatin1Char('?'))
            return false;
    return true;
}

QString ToNativePath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

AnsiString FromNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

namespace {

// Length of the well-formed UTF-8 sequence at `at` (no overlong forms, no surrogates, nothing
// above U+10FFFF), or 0 when the bytes there form none.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second-byte ranges reject overlong forms (E0, F0), surrogates (ED A0.. is
        // U+D800 on) and code points above U+10FFFF (F4 90..). For example, ED A0 80 fails because
        // A0 exceeds 0x9F.
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off at the end counts as invalid rather than being read past the buffer.
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

} // namespace

QString DisplayToQString(std::string_view display) {
    QString result;
    result.reserve(static_cast<qsizetype>(display.size()));
    std::size_t i = 0;
    while (i < display.size()) {
        const std::size_t length = Utf8SequenceLength(display, i);
        // One bad byte falls back to Windows-1252 and decoding resumes at the next byte. For
        // example, "caf\xE9" at the end has too few bytes for a 3-byte sequence, so E9 shows as é.
        if (length == 0) {
            result += QChar(Decode(static_cast<unsigned char>(display[i])));
            ++i;
            continue;
        }
        result += QString::fromUtf8(display.data() + i, static_cast<qsizetype>(length));
        i += length;
    }
    return result;
}

AnsiString DisplayFromQString(const QString& text) { return text.toUtf8().toStdString(); }

AnsiString AnsiToDisplay(std::string_view text) { return DisplayFromQString(ToQString(text)); }
