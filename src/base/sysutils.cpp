/*
 * Reimplements the run-time's 8-bit string helpers: ASCII-only case mapping and case-blind
 * comparison, integer formatting, StrToIntDef's parsing, and file-name splitting where only "/"
 * separates folders. The file-name functions share NameStart and ExtStart, which find where the
 * name and the extension begin.
 */
#include "base/sysutils.h"

AnsiString IntToStr(std::int32_t value) { return std::to_string(value); }

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any non-digit maps to 99, above every base, so the digit >= base test rejects it.
    return 99;
}

} // namespace

std::int32_t StrToIntDef(std::string_view text, std::int32_t Default) {
    std::size_t i = 0;
    // Only spaces are skipped; a tab makes the text invalid.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or text that stops after blanks, a sign or a prefix, gives Default.
    if (i >= text.size())
        return Default;
    // Decimal numbers must fit the signed range; hexadecimal ones may use all 32 bits.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= base)
            return Default;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so value stays below 16 times the limit plus 15 and never
        // overflows 64 bits.
        if (value > limit)
            return Default;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps: "-2147483648" gives 0x80000000, which is INT32_MIN, and "$FFFFFFFF"
    // without a sign reads as -1.
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

AnsiString UpperCase(std::string_view text) {
    AnsiString result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

AnsiString LowerCase(std::string_view text) {
    AnsiString result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

int CompareText(std::string_view a, std::string_view b) {
    const AnsiString ua = UpperCase(a);
    const AnsiString ub = UpperCase(b);
    return ua.compare(ub);
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

bool IsPathDelimiter(char c) { return c == '/'; }

namespace {

// Index just past the folder part of a file name.
std::size_t NameStart(std::string_view fileName) {
    const std::size_t pos = fileName.rfind('/');
    return pos == std::string_view::npos ? 0 : pos + 1;
}

std::size_t ExtStart(std::string_view fileName) {
    const std::size_t start = NameStart(fileName);
    const std::size_t dot = fileName.rfind('.');
    // A dot inside a folder part does not start an extension: "a.b/c" has none, while "x/.rc" has
    // ".rc".
    return dot == std::string_view::npos || dot < start ? fileName.size() : dot;
}

} // namespace

AnsiString ExtractFilePath(std::string_view fileName) {
    return AnsiString(fileName.substr(0, NameStart(fileName)));
}

AnsiString ExtractFileName(std::string_view fileName) {
    return AnsiString(fileName.substr(NameStart(fileName)));
}

AnsiString ExtractFileExt(std::string_view fileName) {
    return AnsiString(fileName.substr(ExtStart(fileName)));
}

AnsiString ChangeFileExt(std::string_view fileName, std::string_view extension) {
    // Example: "a/b.txt" with ".bmp" gives "a/b.bmp"; a name without an extension just gets the
    // extension appended.
    AnsiString result(fileName.substr(0, ExtStart(fileName)));
    result += extension;
    return result;
}

AnsiString IncludeTrailingPathDelimiter(std::string_view path) {
    AnsiString result(path);
    // An empty path becomes "/".
    if (result.empty() || !IsPathDelimiter(result.back()))
        result += '/';
    return result;
}
