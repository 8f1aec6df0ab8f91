// The run-time string and file-name functions, string lists, and the 8-bit text at the edges
// where Qt shows or takes it.
#include "base/classes.h"
#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Copies the list's lines into a vector so a whole list compares in one EXPECT_EQ and prints on
// failure; an empty list gives an empty vector.
std::vector<AnsiString> LinesOf(const TStrings& list) {
    std::vector<AnsiString> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

} // namespace

// INT_MAX and INT_MIN pin both ends of the 32-bit range; INT_MIN's magnitude, 2147483648, has no
// positive int32 counterpart, so it needs a case of its own.
TEST(Strings, IntToStrWritesPlainDecimal) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {1234567, "1234567"},
        {INT_MAX, "2147483647"},
        {INT_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(IntToStr(value), text);
}

TEST(Strings, StrToIntDefReadsWholeNumbersOrGivesTheDefault) {
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // No case's text spells -77, so a text that is wrongly refused cannot pass by happening to
    // parse to the default.
    constexpr std::int32_t D = -77;
    // Leading blanks are accepted ("   15") but trailing ones are not ("42 "). A decimal past the
    // range fails, while a hex text uses all 32 bits as two's complement: "$80000000" is
    // 0x80000000, read back as -2147483648, and "$FFFFFFFF" as -1. A leading "-" also negates hex
    // ("-$10" is -16), and a bare prefix with no digits gives the default.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {"007", 7},
        {"   15", 15},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        // Out of the 32-bit range.
        {"2147483648", D},
        {"-2147483649", D},
        {"99999999999", D},
        {"4294967296", D},
        // Hexadecimal, with "$" or "0x", may use all 32 bits.
        {"$FF", 255},
        {"$ff", 255},
        {"0x1f", 31},
        {"0X1F", 31},
        {"$7FFFFFFF", INT_MAX},
        {"$80000000", INT_MIN},
        {"$FFFFFFFF", -1},
        {"0xFFFFFFFF", -1},
        {"-$10", -16},
        {"$100000000", D},
        {"$", D},
        {"0x", D},
        {"$G", D},
        // Not a number as a whole.
        {"", D},
        {" ", D},
        {"-", D},
        {"+", D},
        {"12a", D},
        {"abc", D},
        {"1 2", D},
        {"42 ", D},
        {"- 5", D},
        {"1.5", D},
        {"1e3", D},
        {"FF", D},
    };
    // The message quotes the text so that empty, blank and space-padded cases can be told apart in
    // a failure.
    for (const Case& c : cases)
        EXPECT_EQ(StrToIntDef(c.text, D), c.expected) << '"' << c.text << '"';
}

TEST(Strings, CaseChangesAndComparisonsTouchOnlyAsciiLetters) {
    // Only a to z and A to Z change. Bytes 0xE9, 0xFF and 0xC9 pass through as they are, so no
    // accented letter is folded.
    EXPECT_EQ(UpperCase("abz AZ 09_\xE9\xFF"), "ABZ AZ 09_\xE9\xFF");
    EXPECT_EQ(LowerCase("ABZ az 09_\xC9"), "abz az 09_\xC9");

    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {".bmp", ".BMP", 0},
        {"Map", "mAP", 0},
        {"", "", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"ab", "a", 1},
        {"", "a", -1},
        // Compared upper-cased: "_" (0x5F) sorts after "A" (0x41) but before "a".
        {"_", "a", 1},
        // Other bytes compare as unsigned values and never match across case.
        {"\xE9", "\xC9", 1},
        {"\xE9", "z", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        // CompareText promises only a sign, so any positive or negative result is reduced to 1 or
        // -1 before checking. SameText must then agree with a zero result in every case.
        const int result = CompareText(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        EXPECT_EQ(SameText(c.a, c.b), c.sign == 0);
    }
}

// The path keeps its trailing slash. The extension runs from the last dot of the whole name, so
// with only "/" as a separator, "dir.v2\\file" yields ".v2\\file" while "dir.v2/file" yields none.
// A leading dot, as in ".hidden", makes the whole name the extension, and empty input gives three
// empty parts.
TEST(Strings, FileNamePartsSplitAtSlashesOnly) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
    };
    // ":" and "\\" are characters of a name on this system, like any other.
    const Case cases[] = {
        {"/home/user/maps/aztec.BMP", "/home/user/maps/", "aztec.BMP", ".BMP"},
        {"C:\\Games\\maps\\de_dust.bmp", "", "C:\\Games\\maps\\de_dust.bmp", ".bmp"},
        {"a/b\\c.d", "a/", "b\\c.d", ".d"},
        {"a\\b/c.d", "a\\b/", "c.d", ".d"},
        {"maps/de:dust.bmp", "maps/", "de:dust.bmp", ".bmp"},
        {"my.map.bmp", "", "my.map.bmp", ".bmp"},
        {"noext", "", "noext", ""},
        {"dir.v2/file", "dir.v2/", "file", ""},
        {"dir.v2\\file", "", "dir.v2\\file", ".v2\\file"},
        {"C:file.zol", "", "C:file.zol", ".zol"},
        {"folder/", "folder/", "", ""},
        {"file.", "", "file.", "."},
        {".hidden", "", ".hidden", ".hidden"},
        {"/tmp/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.bmp", "/tmp/",
         "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.bmp", ".bmp"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileName(c.name), c.file);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
    }
    // Only "/" splits a path here, which is why every backslash and colon case above keeps those
    // characters inside the name.
    EXPECT_TRUE(IsPathDelimiter('/'));
    EXPECT_FALSE(IsPathDelimiter('\\'));
    EXPECT_FALSE(IsPathDelimiter(':'));
}

TEST(Strings, ChangeFileExtReplacesFromTheLastDotOfTheNameOrAppends) {
    struct Case {
        const char* name;
        const char* ext;
        const char* expected;
    };
    // A name with no dot gets the extension appended, and an empty extension removes the old one.
    // "C:\\maps.old\\dust" becomes "C:\\maps.bmp" because the backslash is not a separator: the
    // last dot is the one in "maps.old", and everything from it is replaced.
    const Case cases[] = {
        {"my.map.bmp", "", "my.map"},
        {"MY", ".bmp", "MY.bmp"},
        {"dust.zol", ".bmp", "dust.bmp"},
        {"dust.", ".bmp", "dust.bmp"},
        {"C:\\maps.old\\dust", ".bmp", "C:\\maps.bmp"},
        {"/maps.old/a\\b", ".bmp", "/maps.old/a\\b.bmp"},
        {"/tmp/maps.old/dust.txt", "", "/tmp/maps.old/dust"},
        {"", ".bmp", ".bmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), c.expected) << c.name << " + " << c.ext;
}

TEST(Strings, IncludeTrailingPathDelimiterAddsOneOnlyWhenMissing) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("maps"), "maps/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("maps/"), "maps/");
    // The trailing backslash is an ordinary character, so a slash is still added after it. An
    // empty path becomes the root "/".
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\maps\\"), "C:\\maps\\/");
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
}

TEST(Strings, FileExistsIsTrueForFilesOnlyAndTakesTheSystemsNames) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names below are built as UTF-8 bytes on this base and reach the file system through
    // ToNativePath.
    const AnsiString base = FromNativePath(dir.path()) + "/";
    // "Café.zol" and "план.zol", as the file system spells them.
    const AnsiString cafe = base + "Caf\xC3\xA9.zol";
    const AnsiString plan = base + "\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.zol";
    // Opening each QFile write-only creates it empty, and it closes when the loop body ends.
    for (const AnsiString& name : {cafe, plan}) {
        QFile file(ToNativePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("maps"));

    // QString::fromUtf8 confirms the files on disk carry the UTF-8 spellings. FileExists must
    // therefore find them by those same bytes.
    EXPECT_TRUE(QFile::exists(dir.path() + QString::fromUtf8("/Caf\xC3\xA9.zol")));
    EXPECT_TRUE(
        QFile::exists(dir.path() + QString::fromUtf8("/\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD.zol")));
    EXPECT_TRUE(FileExists(cafe));
    EXPECT_TRUE(FileExists(plan));
    // The Windows-1252 spelling of the same name is another name.
    EXPECT_FALSE(FileExists(base + "Caf\xE9.zol"));
    // FileExists is false for a directory, and DirectoryExists is false for a file.
    EXPECT_FALSE(FileExists(base + "Cafe.zol"));
    EXPECT_FALSE(FileExists(base + "maps"));
    EXPECT_TRUE(DirectoryExists(base + "maps"));
    EXPECT_FALSE(DirectoryExists(cafe));
}

TEST(AnsiText, EveryByteSurvivesTheRoundTrip) {
    AnsiString all;
    // Byte 0 is included, so the string must hold an embedded NUL. Each of the 256 bytes must map
    // to exactly one QChar and come back unchanged.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const QString shown = ToQString(all);
    ASSERT_EQ(shown.size(), 256);
    EXPECT_EQ(FromQString(shown), all);
}

TEST(AnsiText, BytesAreWindows1252Characters) {
    const std::pair<unsigned char, char16_t> cases[] = {
        {0x41, u'A'},
        {0x80, 0x20AC},
        {0x8A, 0x0160},
        {0x92, 0x2019},
        {0x99, 0x2122},
        {0x9F, 0x0178},
        {0xA0, 0x00A0},
        {0xE9, 0x00E9},
        {0xFF, 0x00FF},
        {0x00, 0x0000},
        // The five bytes the code page leaves unassigned keep their own value.
        {0x81, 0x0081},
        {0x8D, 0x008D},
        {0x8F, 0x008F},
        {0x90, 0x0090},
        {0x9D, 0x009D},
    };
    // Each pair is checked both ways: byte to character through ToQString, and that character back
    // to the same byte through FromQString.
    for (const auto& [byte, unicode] : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{byte});
        const QString shown = ToQString(AnsiString(1, static_cast<char>(byte)));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).unicode(), unicode);
        EXPECT_EQ(FromQString(QString(QChar(unicode))), AnsiString(1, static_cast<char>(byte)));
    }
}

// Each character the code page cannot hold becomes one "?". The emoji, a UTF-16 surrogate pair,
// also gives a single "?", as in "a?b", so conversion goes by character rather than by 16-bit
// unit.
TEST(AnsiText, CharactersTheCodePageCannotHoldBecomeQuestionMarks) {
    struct Case {
        QString typed;
        AnsiString expected;
    };
    const Case cases[] = {
        {QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80"},
        {QString::fromUtf8("\xCE\xA9mega"), "?mega"},          // Greek capital omega
        {QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87"), "??"}, // two CJK characters
        {QString::fromUtf8("a\xF0\x9F\x98\x80"
                           "b"),
         "a?b"},                       // outside the basic plane
        {QString(QChar(0x0080)), "?"}, // a C1 control whose byte the code page gives to the euro
        {QString(QChar(0x0100)), "?"},
        {QString(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromQString(c.typed), c.expected) << c.typed.toStdString();
}

TEST(StringList, TextPutsCrLfAfterEveryLine) {
    struct Case {
        std::vector<AnsiString> lines;
        AnsiString text;
    };
    // Every line, the last included, ends in CRLF. No lines gives "" but one empty line gives
    // "\r\n", and a bare "\n" inside a line is kept as it is.
    const Case cases[] = {
        {{}, ""},
        {{""}, "\r\n"},
        {{"a"}, "a\r\n"},
        {{"bsa", "", "T spawn"}, "bsa\r\n\r\nT spawn\r\n"},
        {{"x\ny"}, "x\ny\r\n"},
    };
    for (const Case& c : cases) {
        TStringList list;
        for (const AnsiString& line : c.lines)
            list.Add(line);
        EXPECT_EQ(list.Text(), c.text);
        EXPECT_EQ(list.Count(), static_cast<int>(c.lines.size()));
    }
}

TEST(StringList, SetTextSplitsAtCrLfCrOrLf) {
    struct Case {
        AnsiString text;
        std::vector<AnsiString> lines;
    };
    // A final break adds no empty line, so "a\r\n" is one line. "\r\n" counts as one break, while
    // "\n\r" counts as two, which leaves the empty middle line in "a\n\rb".
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        // The list starts with "old", so every case also checks that SetText replaces earlier
        // contents rather than appending.
        TStringList list{"old"};
        list.SetText(c.text);
        EXPECT_EQ(LinesOf(list), c.lines) << testing::PrintToString(c.text);
    }
}

TEST(StringList, AddStringsAppendsAndAssignReplacesWithCopies) {
    TStringList source{"one", "two"};
    TStringList target{"zero"};
    // AddStrings keeps the target's own lines and appends the source's after them, in order.
    target.AddStrings(source);
    EXPECT_EQ(LinesOf(target), (std::vector<AnsiString>{"zero", "one", "two"}));

    TStringList copy{"gone"};
    // Assign drops "gone" and copies the lines. The later "three" added to the source does not
    // show in the copy.
    copy.Assign(source);
    source.Add("three");
    EXPECT_EQ(LinesOf(copy), (std::vector<AnsiString>{"one", "two"}));

    // A list assigned to itself keeps its lines; duplicates are allowed and the order stays.
    copy.Assign(copy);
    copy.Add("one");
    EXPECT_EQ(LinesOf(copy), (std::vector<AnsiString>{"one", "two", "one"}));
}
