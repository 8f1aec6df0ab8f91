// The bytes of tactics files: what the writer produces and what the reader makes of any content.
#include "base/types.h"
#include "format/snapshotformat.h"
#include "format/zolformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The board on HARBOUR: blue player 1 without hint, the label bsa, a smoke grenade with a hint.
const std::string kHarbourFile = "\x4B\x45\x4C\x56\x4F\x52\x41\x4E\x00"s // magic
                                 "\x31\x2E\x30\x00"s                     // version
                                 "\x48\x41\x52\x42\x4F\x55\x52\x00"s     // map name
                                 "\x33\x00"s                             // count 3
                                 "\x01"s                                 // player
                                 "\x31\x30\x30\x00\x35\x30\x00\x31\x00"s
                                 "\x31\x36\x37\x31\x31\x36\x38\x30\x00\x00"s
                                 "\x02"s // label
                                 "\x32\x30\x30\x00\x38\x30\x00"s
                                 "\x62\x73\x61\x0D\x0A\x00"s
                                 "\x03"s // grenade
                                 "\x31\x30\x00\x32\x30\x00\x32\x00"s
                                 "\x77\x61\x69\x74\x00"s;

// The s suffix applies to the whole joined literal, so the embedded NULs stay: kHead is 13 bytes,
// "KELVORAN" with its NUL (9) and "1.0" with its NUL (4). Without it the string would be built
// only up to the first NUL.
const std::string kHead = "KELVORAN\0"
                          "1.0\0"s;
// The same 13-byte head with version 1.1. Under that version, bytes after the records are read as
// sections.
const std::string kHead11 = "KELVORAN\0"
                            "1.1\0"s;

// Copies only the first FieldCount fields. A record cut short then compares equal to the list of
// fields actually read, and the unread slots after them are left out.
std::vector<std::string> FieldsOf(const zol::Record& record) {
    return std::vector<std::string>(record.Fields.begin(),
                                    record.Fields.begin() + record.FieldCount);
}

// Renders each byte as two upper-case hex digits and a blank, so a failed byte comparison prints a
// readable dump. For example, '\n' (10) gives "0A ".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // The cast to unsigned char keeps bytes of 0x80 and above from becoming negative values
        // before the shift and mask index digits.
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// The writer takes the record count up front and upper-cases the map name, and the three calls
// append their records in call order.
TEST(ZolWriter, WritesTheHarbourBoardByteForByte) {
    zol::Writer writer("harbour", 3);
    writer.Player(100, 50, 1, 16711680, "");
    writer.Label(200, 80, "bsa\r\n");
    writer.Grenade(10, 20, 2, "wait");
    // The size is asserted first, so a length mismatch stops the test here instead of comparing
    // two long dumps; 71 is the length of kHarbourFile.
    ASSERT_EQ(writer.Bytes().size(), 71u);
    EXPECT_EQ(Hex(writer.Bytes()), Hex(kHarbourFile));
}

// Position 71 equals the whole file, so the scan consumed every byte and none trail the third
// record.
TEST(ZolReader, ReadsTheHarbourBoardBack) {
    const zol::ScanResult scan = zol::Scan(kHarbourFile);
    EXPECT_EQ(scan.Stop, zol::ScanStop::Complete);
    EXPECT_EQ(scan.Head.Magic, "KELVORAN");
    EXPECT_EQ(scan.Head.Version, "1.0");
    EXPECT_EQ(scan.Head.MapName, "HARBOUR");
    // Count keeps the field text as read; a later test shows Head.Records staying 0 when that text
    // is refused.
    EXPECT_EQ(scan.Head.Count, "3");
    EXPECT_EQ(scan.Position, 71u);
    ASSERT_EQ(scan.Records.size(), 3u);

    const zol::Record& player = scan.Records[0];
    EXPECT_EQ(player.Type, zol::kPlayerRecord);
    EXPECT_TRUE(player.Complete());
    EXPECT_EQ(FieldsOf(player), (std::vector<std::string>{"100", "50", "1", "16711680", ""}));
    // Number parses the background field "16711680" as a signed 32-bit decimal, which here equals
    // clBlue from base/types.h.
    EXPECT_EQ(player.Number(zol::kPlayerBackground), clBlue);

    const zol::Record& label = scan.Records[1];
    EXPECT_EQ(label.Type, zol::kLabelRecord);
    EXPECT_TRUE(label.Complete());
    // The label text keeps its CR LF bytes exactly as stored; nothing is trimmed.
    EXPECT_EQ(FieldsOf(label), (std::vector<std::string>{"200", "80", "bsa\r\n"}));

    const zol::Record& grenade = scan.Records[2];
    EXPECT_EQ(grenade.Type, zol::kGrenadeRecord);
    EXPECT_TRUE(grenade.Complete());
    EXPECT_EQ(FieldsOf(grenade), (std::vector<std::string>{"10", "20", "2", "wait"}));
    EXPECT_EQ(zol::GrenadeTypeFromField(grenade.Fields[zol::kGrenadeType]), 2);
}

// Worked size: kHead is 13 bytes, "CANYON\0" is 7 and "0\0" is 2, giving the 22 that the taken
// string is checked against.
TEST(ZolWriter, EmptyBoardIsTheHeaderWithCountZero) {
    zol::Writer writer("Canyon", 0);
    EXPECT_EQ(writer.Bytes(), kHead + "CANYON\0"
                                      "0\0"s);
    // Take hands out the bytes, and the rest of the test uses only the taken string.
    const std::string taken = writer.Take();
    EXPECT_EQ(taken.size(), 22u);
    const zol::ScanResult scan = zol::Scan(taken);
    // With count 0 the scan is Complete right after the header and reaches no record.
    EXPECT_EQ(scan.Stop, zol::ScanStop::Complete);
    EXPECT_TRUE(scan.Records.empty());
}

TEST(ZolWriter, UpperCasesOnlyAsciiLettersOfTheMapName) {
    // Only a to z change: 't' becomes 'T', while '.', '-', '_', the digit and the bytes 0xE9 pass
    // through unchanged.
    zol::Writer writer("my.map-\xE9t\xE9_1", 0);
    EXPECT_EQ(writer.Bytes(), kHead + "MY.MAP-\xE9T\xE9_1\0"
                                      "0\0"s);
}

TEST(ZolWriter, WritesNumbersAsPlainDecimals) {
    // Values go out as signed decimals with a minus only when negative: INT_MIN becomes
    // "-2147483648", the grenade type 255 becomes "255", and the empty hint leaves only its NUL.
    zol::Writer writer("M", 2);
    writer.Player(-5, 0, INT_MIN, INT_MAX, "h");
    writer.Grenade(-2147483647, 7, 255, "");
    EXPECT_EQ(writer.Bytes(), kHead + "M\0"
                                      "2\0"
                                      "\x01-5\0"
                                      "0\0"
                                      "-2147483648\0"
                                      "2147483647\0"
                                      "h\0"
                                      "\x03-2147483647\0"
                                      "7\0"
                                      "255\0"
                                      "\0"s);
}

TEST(ZolWriter, StoresTextOnlyUpToANul) {
    // A NUL cannot be stored; cutting there keeps every later field in its place.
    zol::Writer writer("m\0x"s, 2);
    // As with the map name "m\0x", which ends up as "M", the hint "ab\0cd" keeps only "ab" and the
    // label text "\0zz" is written as an empty field.
    writer.Player(1, 2, 3, 4, "ab\0cd"s);
    writer.Label(5, 6, "\0zz"s);
    EXPECT_EQ(writer.Bytes(), kHead + "M\0"
                                      "2\0"
                                      "\x01"
                                      "1\0"
                                      "2\0"
                                      "3\0"
                                      "4\0"
                                      "ab\0"
                                      "\x02"
                                      "5\0"
                                      "6\0"
                                      "\0"s);
    // Reading the cut bytes back gives Complete, because the header count of 2 matches the two
    // records written.
    EXPECT_EQ(zol::Scan(writer.Bytes()).Stop, zol::ScanStop::Complete);
}

// One row of the table that StopsWhereAndWhyTheContentSays runs: the content to scan and what the
// scan must report about it.
struct ReaderCase {
    // Passed to SCOPED_TRACE, so a failure names its row.
    const char* name;
    std::string content;
    // The reason the scan must give for stopping.
    zol::ScanStop stop;
    int headerFields;                    // header fields read
    std::string version;                 // the version field as read
    std::vector<std::uint8_t> types;     // types of the records reached
    std::vector<std::string> lastFields; // fields of the last record reached
    std::size_t unread;                  // bytes left after the stop position
};

// 21 bytes: kHead (13) plus "HARBOUR\0" (8). Each reader case appends a count field and records to
// it.
const std::string kHarbourHead = kHead + "HARBOUR\0"s;
// A complete player record of 17 bytes: type byte 0x01 and five NUL-terminated fields, the last
// being the hint "go".
const std::string kPlayer = "\x01"
                            "100\0"
                            "50\0"
                            "1\0"
                            "255\0"
                            "go\0"s;
// A complete label record of 12 bytes: type 0x02, a negative X, then Y, then a text ending in CR
// LF.
const std::string kLabel = "\x02"
                           "-4\0"
                           "9\0"
                           "bsb\r\n\0"s;
// A complete grenade record of 14 bytes: type 0x03, X, Y, grenade type "1" and the hint "wait".
const std::string kGrenade = "\x03"
                             "10\0"
                             "20\0"
                             "1\0"
                             "wait\0"s;

using S = zol::ScanStop;
using Fields = std::vector<std::string>;
using Types = std::vector<std::uint8_t>;

// How Position behaves across the rows. A field with no NUL leaves Position at that field's first
// byte, so "KELV" leaves all 4 bytes unread. A refused magic or version leaves Position just past
// that field. A refused count leaves it past the count, so every record byte stays unread. Under
// 1.0, bytes after the counted records stay unread, yet the scan is Complete. A record is started
// only when at least two bytes remain, and a partly read record is still listed.
const std::vector<ReaderCase> kReaderCases = {
    {"empty content", "", S::Corrupt, 0, "", {}, {}, 0},
    {"ends inside magic", "KELV", S::Corrupt, 0, "", {}, {}, 4},
    {"magic without NUL", "KELVORAN", S::Corrupt, 0, "", {}, {}, 8},
    {"ends after magic", "KELVORAN\0"s, S::Corrupt, 1, "", {}, {}, 0},
    {"ends inside version",
     "KELVORAN\0"
     "1."s,
     S::Corrupt,
     1,
     "",
     {},
     {},
     2},
    {"version 1.0 without NUL is cut short, not version 1.",
     "KELVORAN\0"
     "1.0"s,
     S::Corrupt,
     1,
     "",
     {},
     {},
     3},
    {"ends after version", kHead, S::Corrupt, 2, "1.0", {}, {}, 0},
    {"ends inside map name", kHead + "HARB", S::Corrupt, 2, "1.0", {}, {}, 4},
    {"ends after map name", kHarbourHead, S::Corrupt, 3, "1.0", {}, {}, 0},
    {"count without NUL", kHarbourHead + "3", S::Corrupt, 3, "1.0", {}, {}, 1},
    {"magic of another kind",
     "KELVORAM\0"
     "1.0\0"
     "X\0"
     "0\0"s,
     S::BadMagic,
     1,
     "",
     {},
     {},
     8},
    {"magic in lower case",
     "kelvoran\0"
     "1.0\0"
     "X\0"
     "0\0"s,
     S::BadMagic,
     1,
     "",
     {},
     {},
     8},
    {"magic with a trailing blank",
     "KELVORAN \0"
     "1.0\0"s,
     S::BadMagic,
     1,
     "",
     {},
     {},
     4},
    {"empty first field", "\0KELVORAN\0"s, S::BadMagic, 1, "", {}, {}, 9},
    {"version 1.2",
     "KELVORAN\0"
     "1.2\0"
     "X\0"
     "0\0"s,
     S::WrongVersion,
     2,
     "1.2",
     {},
     {},
     4},
    {"version 1.1 without sections",
     "KELVORAN\0"
     "1.1\0"
     "X\0"
     "0\0"s,
     S::Complete,
     4,
     "1.1",
     {},
     {},
     0},
    {"version 1.1: bytes after the records are a section",
     kHead11 +
         "HARBOUR\0"
         "1\0"s +
         kPlayer + "junk",
     S::SectionDamaged, 4, "1.1", Types{1}, Fields{"100", "50", "1", "255", "go"}, 4},
    {"version 1.00",
     "KELVORAN\0"
     "1.00\0"s,
     S::WrongVersion,
     2,
     "1.00",
     {},
     {},
     0},
    {"empty version",
     "KELVORAN\0\0"
     "X\0"s,
     S::WrongVersion,
     2,
     "",
     {},
     {},
     2},
    {"count 5 with three records", kHarbourHead + "5\0"s + kPlayer + kLabel + kGrenade,
     S::RecordsMissing, 4, "1.0", Types{1, 2, 3}, Fields{"10", "20", "1", "wait"}, 0},
    {"count not a number",
     kHarbourHead + "x3\0"s + kPlayer,
     S::BadCount,
     4,
     "1.0",
     {},
     {},
     kPlayer.size()},
    {"count negative",
     kHarbourHead + "-3\0"s + kPlayer,
     S::BadCount,
     4,
     "1.0",
     {},
     {},
     kPlayer.size()},
    {"count empty", kHarbourHead + "\0"s + kPlayer, S::BadCount, 4, "1.0", {}, {}, kPlayer.size()},
    {"count with a trailing blank",
     kHarbourHead + "1 \0"s + kPlayer,
     S::BadCount,
     4,
     "1.0",
     {},
     {},
     kPlayer.size()},
    {"count in hex",
     kHarbourHead + "0x1\0"s + kPlayer,
     S::BadCount,
     4,
     "1.0",
     {},
     {},
     kPlayer.size()},
    {"count with a plus sign",
     kHarbourHead + "+1\0"s + kPlayer,
     S::BadCount,
     4,
     "1.0",
     {},
     {},
     kPlayer.size()},
    {"count with leading zeros is still a count", kHarbourHead + "001\0"s + kPlayer, S::Complete, 4,
     "1.0", Types{1}, Fields{"100", "50", "1", "255", "go"}, 0},
    {"count beyond 32 bits",
     kHarbourHead + "4294967297\0"s + kPlayer,
     S::BadCount,
     4,
     "1.0",
     {},
     {},
     kPlayer.size()},
    {"largest count on a tiny file", kHarbourHead + "2147483647\0"s + kLabel, S::RecordsMissing, 4,
     "1.0", Types{2}, Fields{"-4", "9", "bsb\r\n"}, 0},
    {"player cut after X",
     kHarbourHead + "1\0"s +
         "\x01"
         "100\0"
         "5"s,
     S::Corrupt, 4, "1.0", Types{1}, Fields{"100"}, 1},
    {"player cut inside hint", kHarbourHead + "1\0"s + kPlayer.substr(0, kPlayer.size() - 1),
     S::Corrupt, 4, "1.0", Types{1}, Fields{"100", "50", "1", "255"}, 2},
    {"player cut before hint", kHarbourHead + "1\0"s + kPlayer.substr(0, kPlayer.size() - 3),
     S::Corrupt, 4, "1.0", Types{1}, Fields{"100", "50", "1", "255"}, 0},
    {"label cut inside text", kHarbourHead + "2\0"s + kPlayer + kLabel.substr(0, kLabel.size() - 1),
     S::Corrupt, 4, "1.0", Types{1, 2}, Fields{"-4", "9"}, 5},
    {"grenade cut inside type",
     kHarbourHead + "1\0"s +
         "\x03"
         "10\0"
         "20\0"
         "1"s,
     S::Corrupt, 4, "1.0", Types{3}, Fields{"10", "20"}, 1},
    {"grenade cut inside hint", kHarbourHead + "1\0"s + kGrenade.substr(0, kGrenade.size() - 1),
     S::Corrupt, 4, "1.0", Types{3}, Fields{"10", "20", "1"}, 4},
    {"type byte and one byte of a field",
     kHarbourHead + "1\0\x01"
                    "7"s,
     S::Corrupt,
     4,
     "1.0",
     Types{1},
     {},
     1},
    {"unknown type byte counts as a record", kHarbourHead + "2\0\x07"s + kLabel, S::Complete, 4,
     "1.0", Types{7, 2}, Fields{"-4", "9", "bsb\r\n"}, 0},
    {"NUL as a type byte counts as a record", kHarbourHead + "2\0\0"s + kGrenade, S::Complete, 4,
     "1.0", Types{0, 3}, Fields{"10", "20", "1", "wait"}, 0},
    {"unknown type byte needs a byte after it",
     kHarbourHead + "1\0\xFF"s,
     S::RecordsMissing,
     4,
     "1.0",
     {},
     {},
     1},
    {"bytes after the last counted record", kHarbourHead + "1\0"s + kPlayer + kLabel + "junk",
     S::Complete, 4, "1.0", Types{1}, Fields{"100", "50", "1", "255", "go"}, kLabel.size() + 4},
    {"single byte where a record should start", kHarbourHead + "2\0"s + kPlayer + "\x01",
     S::RecordsMissing, 4, "1.0", Types{1}, Fields{"100", "50", "1", "255", "go"}, 1},
    {"count 1 and nothing after it", kHarbourHead + "1\0"s, S::RecordsMissing, 4, "1.0", {}, {}, 0},
};

// Each row runs under its name through SCOPED_TRACE, so any failing expectation names the case.
TEST(ZolReader, StopsWhereAndWhyTheContentSays) {
    for (const ReaderCase& c : kReaderCases) {
        SCOPED_TRACE(c.name);
        const zol::ScanResult scan = zol::Scan(c.content);
        EXPECT_EQ(scan.Stop, c.stop);
        EXPECT_EQ(scan.Head.FieldsRead, c.headerFields);
        EXPECT_EQ(scan.Head.Version, c.version);
        Types types;
        for (const zol::Record& r : scan.Records)
            types.push_back(r.Type);
        EXPECT_EQ(types, c.types);
        // lastFields is compared only when a record was reached; rows that reach no record leave
        // it empty.
        if (!scan.Records.empty()) {
            EXPECT_EQ(FieldsOf(scan.Records.back()), c.lastFields);
        }
        // Asserted before the subtraction below, which would wrap around as an unsigned value if
        // Position ever passed the end.
        ASSERT_LE(scan.Position, c.content.size());
        EXPECT_EQ(c.content.size() - scan.Position, c.unread);
    }
}

TEST(ZolReader, HeaderFieldsHoldWhatWasRead) {
    // Header fields are kept byte for byte, CR LF and the control byte included, and the refused
    // count text stays in Count.
    const zol::ScanResult scan = zol::Scan(kHead + "my map\r\n\x01\0"
                                                   "0x10\0"s);
    EXPECT_EQ(scan.Stop, zol::ScanStop::BadCount);
    EXPECT_EQ(scan.Head.MapName, "my map\r\n\x01");
    EXPECT_EQ(scan.Head.Count, "0x10");
    // Records stays 0 when the count text "0x10" is refused, even though the field itself was
    // read.
    EXPECT_EQ(scan.Head.Records, 0);
}

TEST(ZolReader, ReadFieldTakesBytesUpToTheNulAndFailsWithoutOne) {
    // Worked positions: "ab\0" ends at 3, the lone NUL gives an empty field ending at 4, and
    // "\xFF\r\n\0" ends at 8. Every byte other than NUL is kept, CR LF included.
    const std::string content = "ab\0\0\xFF\r\n\0tail"s;
    zol::Reader reader(content);
    // Starts non-empty to show that each read replaces the field rather than appending to it.
    std::string field = "old";
    ASSERT_TRUE(reader.ReadField(field));
    EXPECT_EQ(field, "ab");
    EXPECT_EQ(reader.Position(), 3u);
    ASSERT_TRUE(reader.ReadField(field));
    EXPECT_EQ(field, "");
    ASSERT_TRUE(reader.ReadField(field));
    EXPECT_EQ(field, "\xFF\r\n");
    EXPECT_EQ(reader.Position(), 8u);
    // "tail" has no NUL: the field is not cut short by a byte, the read fails.
    EXPECT_FALSE(reader.ReadField(field));
    // A failed read still clears the field, and Position stays at the first byte of the
    // unterminated bytes.
    EXPECT_EQ(field, "");
    EXPECT_EQ(reader.Position(), 8u);
    // A second failed read moves nothing either.
    EXPECT_FALSE(reader.ReadField(field));
    EXPECT_EQ(reader.Position(), 8u);
}

TEST(ZolReader, ReadFieldFailsWhenNothingIsLeft) {
    // Covers an empty input and one whose single field is read before the failing call; in both,
    // the stale field text is cleared.
    for (const std::string& content : {""s, "x\0"s}) {
        SCOPED_TRACE(Hex(content));
        zol::Reader reader(content);
        std::string field;
        // Consumes every complete field first; for "x\0" that is one read ending at position 2.
        while (reader.Position() < content.size())
            ASSERT_TRUE(reader.ReadField(field));
        field = "stale";
        EXPECT_FALSE(reader.ReadField(field));
        EXPECT_EQ(field, "");
        EXPECT_EQ(reader.Position(), content.size());
    }
}

TEST(ZolReader, ReadRecordConsumesNothingWhenFewerThanTwoBytesRemain) {
    // One byte alone, even the type byte of a known record, is too little: ReadRecord returns
    // false and leaves Position at 0. The same shows in Scan, where a single trailing byte gives
    // RecordsMissing and stays unread.
    for (const std::string& content : {""s, "\x01"s, "\x02"s, "\x07"s}) {
        SCOPED_TRACE(Hex(content));
        zol::Reader reader(content);
        zol::Record record;
        EXPECT_FALSE(reader.ReadRecord(record));
        EXPECT_EQ(reader.Position(), 0u);
    }
}

TEST(ZolReader, ReusedRecordKeepsNothingOfTheRecordBefore) {
    // The second record is a grenade whose second field "9" has no NUL, so only "8" is read.
    const std::string content = kPlayer + "\x03"
                                          "8\0"
                                          "9"s;
    zol::Reader reader(content);
    zol::Record record;
    ASSERT_TRUE(reader.ReadRecord(record));
    EXPECT_TRUE(record.Complete());
    // ReadRecord still returns true for a record cut short; Complete() is what tells the two
    // apart.
    ASSERT_TRUE(reader.ReadRecord(record));
    EXPECT_EQ(record.Type, zol::kGrenadeRecord);
    EXPECT_EQ(record.FieldCount, 1);
    EXPECT_FALSE(record.Complete());
    EXPECT_EQ(FieldsOf(record), Fields{"8"});
    // Slots past FieldCount are emptied, so the player's "50", "1" and the rest do not carry over
    // into the grenade.
    for (std::size_t i = 1; i < record.Fields.size(); ++i)
        EXPECT_EQ(record.Fields[i], "") << i;
    // A field that was not read is no number, whatever the record held before.
    EXPECT_EQ(record.Number(zol::kFieldY), 0);
}

TEST(ZolRecord, FieldsPerType) {
    // Known types map to their field counts and any other byte maps to 0. This matches the reader
    // rows where an unknown type byte is followed directly by the next record.
    EXPECT_EQ(zol::Record::FieldsFor(0x01), 5);
    EXPECT_EQ(zol::Record::FieldsFor(0x02), 3);
    EXPECT_EQ(zol::Record::FieldsFor(0x03), 4);
    for (const int other : {0x00, 0x04, 0x31, 0x7F, 0x80, 0xFF})
        EXPECT_EQ(zol::Record::FieldsFor(static_cast<std::uint8_t>(other)), 0) << other;
}

TEST(ZolRecord, NumbersThatAreNoIntegersReadAsZero) {
    // Number yields a value only when the whole field is a signed 32-bit decimal. Trailing
    // letters, a trailing blank, CR LF, an empty field or 2147483648 all give 0, while
    // "-2147483648" gives INT_MIN.
    const struct {
        const char* field;
        std::int32_t value;
    } cases[] = {{"42", 42},
                 {"-42", -42},
                 {"", 0},
                 {"12a", 0},
                 {"2147483648", 0},
                 {"-2147483648", INT_MIN},
                 {"2147483647", INT_MAX},
                 {"\r\n", 0},
                 {"1 ", 0}};
    for (const auto& c : cases) {
        // Each field is placed as the X of a label record, followed by Y "0" and the text "t", so
        // Number reads it from a real record.
        const std::string content = "\x02"s + c.field +
                                    "\0"
                                    "0\0"
                                    "t\0"s;
        zol::Reader reader(content);
        zol::Record record;
        ASSERT_TRUE(reader.ReadRecord(record));
        EXPECT_EQ(record.Number(zol::kFieldX), c.value) << c.field;
    }
}

TEST(ZolRecord, GrenadeTypeKeepsTheLowEightBits) {
    // Only the low 8 bits of the number are kept: 258 and -254 give 2, 256 gives 0, and -1 gives
    // 255. "smoke", being no number, gives 0.
    const struct {
        const char* field;
        int type;
    } cases[] = {{"0", 0},     {"1", 1},   {"2", 2},    {"258", 2},   {"7", 7},
                 {"255", 255}, {"256", 0}, {"-1", 255}, {"smoke", 0}, {"-254", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(zol::GrenadeTypeFromField(c.field), c.type) << c.field;
}

TEST(ZolReader, HandMadeGrenadeType258IsReadAsWritten) {
    // The scan keeps the field text "258" as written; only GrenadeTypeFromField reduces it to 2.
    const std::string content = kHarbourHead + "1\0\x03"
                                               "5\0"
                                               "6\0"
                                               "258\0"
                                               "\0"s;
    const zol::ScanResult scan = zol::Scan(content);
    ASSERT_EQ(scan.Stop, zol::ScanStop::Complete);
    ASSERT_EQ(scan.Records.size(), 1u);
    EXPECT_EQ(scan.Records[0].Fields[zol::kGrenadeType], "258");
    EXPECT_EQ(zol::GrenadeTypeFromField(scan.Records[0].Fields[zol::kGrenadeType]), 2);
}

// Writes three records of each kind, interleaved, and checks that every value comes back through
// Number, the raw hint and text fields, and GrenadeTypeFromField.
TEST(ZolFile, RoundTripKeepsEveryValue) {
    struct Player {
        std::int32_t x, y, number, background;
        std::string hint;
    };
    struct Label {
        std::int32_t x, y;
        std::string text;
    };
    struct Grenade {
        std::int32_t x, y;
        std::uint8_t type;
        std::string hint;
    };
    // Extreme and negative values. 0x8000000F cast to int32 is a negative background that must
    // come back as such. The hints hold CR LF and control bytes but no NUL, since a NUL would cut
    // the field.
    const Player players[] = {
        {-8, -40, 1, clBlue, "line one\r\nline two"},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX, "\x01\x02\x03\xFF"},
        {0, 0, 0, static_cast<std::int32_t>(0x8000000F), ""},
    };
    const Label labels[] = {
        {-1, -1, "a\r\n\r\nb\r\n"},
        {INT_MAX, INT_MIN, "\r\n"},
        {3, 4, "CT spawn\r\n"},
    };
    const Grenade grenades[] = {
        {10, -20, 0, "first\r\n\x01"},
        {-2147483647, 1, 7, ""},
        {5, 5, 255, "x"},
    };

    // Count 9 matches the 3 × 3 records written below; a smaller count would leave the later
    // records unread.
    zol::Writer writer("de_Test", 9);
    for (int i = 0; i < 3; ++i) {
        writer.Player(players[i].x, players[i].y, players[i].number, players[i].background,
                      players[i].hint);
        writer.Label(labels[i].x, labels[i].y, labels[i].text);
        writer.Grenade(grenades[i].x, grenades[i].y, grenades[i].type, grenades[i].hint);
    }

    const zol::ScanResult scan = zol::Scan(writer.Bytes());
    ASSERT_EQ(scan.Stop, zol::ScanStop::Complete);
    EXPECT_EQ(scan.Head.MapName, "DE_TEST");
    // Position equal to the writer's size shows that nothing trailed the ninth record.
    EXPECT_EQ(scan.Position, writer.Bytes().size());
    ASSERT_EQ(scan.Records.size(), 9u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The loop above writes a player, a label and a grenade for each i, so record 3i is a
        // player, 3i+1 a label and 3i+2 a grenade.
        const zol::Record& p = scan.Records[3 * i];
        ASSERT_EQ(p.Type, zol::kPlayerRecord);
        EXPECT_EQ(p.Number(zol::kFieldX), players[i].x);
        EXPECT_EQ(p.Number(zol::kFieldY), players[i].y);
        EXPECT_EQ(p.Number(zol::kPlayerNumber), players[i].number);
        EXPECT_EQ(p.Number(zol::kPlayerBackground), players[i].background);
        EXPECT_EQ(p.Fields[zol::kPlayerHint], players[i].hint);

        const zol::Record& l = scan.Records[3 * i + 1];
        ASSERT_EQ(l.Type, zol::kLabelRecord);
        EXPECT_EQ(l.Number(zol::kFieldX), labels[i].x);
        EXPECT_EQ(l.Number(zol::kFieldY), labels[i].y);
        EXPECT_EQ(l.Fields[zol::kLabelText], labels[i].text);

        const zol::Record& g = scan.Records[3 * i + 2];
        ASSERT_EQ(g.Type, zol::kGrenadeRecord);
        EXPECT_EQ(g.Number(zol::kFieldX), grenades[i].x);
        EXPECT_EQ(g.Number(zol::kFieldY), grenades[i].y);
        EXPECT_EQ(zol::GrenadeTypeFromField(g.Fields[zol::kGrenadeType]), grenades[i].type);
        EXPECT_EQ(g.Fields[zol::kGrenadeHint], grenades[i].hint);
    }
}

// This overload of Scan fills the given header and position, and calls the callback for each
// record in order. That includes the label cut short after its first field.
TEST(ZolScan, CallbackSeesThePartlyReadRecordLast) {
    const std::string content = kHarbourHead + "3\0"s + kPlayer +
                                "\x02"
                                "1\0"
                                "2"s;
    zol::Header header;
    std::size_t position = 0;
    std::vector<Fields> seen;
    const zol::ScanStop stop = zol::Scan(
        content, header, [&](const zol::Record& r) { seen.push_back(FieldsOf(r)); }, position);
    EXPECT_EQ(stop, zol::ScanStop::Corrupt);
    EXPECT_EQ(header.MapName, "HARBOUR");
    EXPECT_EQ(seen, (std::vector<Fields>{{"100", "50", "1", "255", "go"}, {"1"}}));
    // Position ends one byte before the end, at the unterminated "2".
    EXPECT_EQ(position, content.size() - 1);
}

} // namespace

namespace {

// Version 1.1: sections after the records.

std::string U32(std::uint32_t v) {
    // Four bytes, least significant first: U32(0x0000FFFF) is FF FF 00 00, and U32 of -30 cast
    // gives E2 FF FF FF.
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A section is a four-byte tag, the payload length as U32, the payload, then snapshot::Crc32 of
// the payload alone. That is 12 bytes of framing around the payload.
std::string Section(const std::string& tag, const std::string& payload) {
    return tag + U32(static_cast<std::uint32_t>(payload.size())) + payload +
           U32(snapshot::Crc32(payload));
}

// The drawing that kDrawPayload encodes, built field by field both for the writer and for
// comparing what is read back.
zol::DrawingRecord Route() {
    zol::DrawingRecord d;
    d.Tool = zol::DrawingTool::Route;
    d.Color = 0x0000FFFF;
    d.Width = 4;
    d.Dash = zol::DrawingDash::Dashed;
    d.End = zol::DrawingEnd::TBar;
    // Three points, one with a negative X, which is stored as its 32-bit two's complement.
    d.Points = {{10, 20}, {-30, 40}, {50, 60}};
    return d;
}

// A label whose Cyrillic text the 1.0 field holds as "?", and a dashed yellow route with a T end.
const std::string kCyrillic = "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4\r\n"; // "Вход" CR LF
// The Texts entry {1, kCyrillic} in the tests below must serialize to exactly these bytes, with
// the text itself last.
const std::string kTextPayload = U32(1) + U32(1) + "\x0A\0\0\0\0\0\0\0"s + kCyrillic;
// Offsets that the damage cases rely on, each named by the case that overwrites it: the tool byte
// at 4, the colour from 5 to 8, the width at 9, the end at 11, and the point count from 12 to 15.
const std::string kDrawPayload = U32(1) + "\x02"s + U32(0x0000FFFF) + "\x04\x01\x02"s + U32(3) +
                                 U32(10) + U32(20) + U32(static_cast<std::uint32_t>(-30)) +
                                 U32(40) + U32(50) + U32(60);
const std::string kRecords11 = "2\0"s + kPlayer +
                               "\x02"
                               "5\0"
                               "6\0"
                               "????\r\n\0"s;
// The whole 1.1 board: header, records, then a TEXT and a DRAW section, in that order.
const std::string kBoard11 = kHead11 + "HARBOUR\0"s + kRecords11 + Section("TEXT", kTextPayload) +
                             Section("DRAW", kDrawPayload);

TEST(ZolSections, WritesTextsAndDrawingsByteForByteAndReadsThemBack) {
    // kHeader11 makes the writer emit the 1.1 head. WriteSections serializes the sections, and
    // Append adds those bytes after the records while the count stays 2.
    zol::Writer writer("harbour", 2, zol::kHeader11);
    writer.Player(100, 50, 1, 255, "go");
    writer.Label(5, 6, "????\r\n");
    zol::Sections sections;
    sections.Texts.push_back({1, kCyrillic});
    sections.Drawings.push_back(Route());
    writer.Append(zol::WriteSections(sections));
    EXPECT_EQ(Hex(writer.Bytes()), Hex(kBoard11));

    const zol::ScanResult scan = zol::Scan(kBoard11);
    ASSERT_EQ(scan.Stop, zol::ScanStop::Complete);
    // Position at the very end shows that both sections were consumed.
    EXPECT_EQ(scan.Position, kBoard11.size());
    EXPECT_EQ(scan.Head.Version, "1.1");
    ASSERT_EQ(scan.Records.size(), 2u);
    // The 1.0 field keeps its question marks; the Cyrillic text comes only from the TEXT section
    // in Extra.
    EXPECT_EQ(scan.Records[1].Fields[zol::kLabelText], "????\r\n");
    ASSERT_EQ(scan.Extra.Texts.size(), 1u);
    EXPECT_EQ(scan.Extra.Texts[0], (zol::UnicodeText{1, kCyrillic}));
    ASSERT_EQ(scan.Extra.Drawings.size(), 1u);
    EXPECT_EQ(scan.Extra.Drawings[0], Route());
}

// With nothing to keep, WriteSections returns no bytes at all, not even an empty section.
TEST(ZolSections, NothingToKeepWritesNoSection) { EXPECT_EQ(zol::WriteSections({}), ""); }

// Two steps, "Setup" and "Go": the player of kRecords11 stands at (100, 50), then at (300, 60); the
// label shows only in the first step, the route only in the second.
std::string Title(const std::string& title) {
    // A title is its length as U32, a zero U32, then its bytes. Title("Setup") is 4 + 4 + 5 = 13
    // bytes, the 13 that the damage cases skip.
    return U32(static_cast<std::uint32_t>(title.size())) + U32(0) + title;
}
// One place per token per step: a shown byte 1 with X and Y (9 bytes), or a lone 0 when hidden.
// Player: (100, 50) then (300, 60); label: (5, 6) then hidden. That makes 9 + 9 + 9 + 1 = 28
// bytes, so substr(0, 18) holds only the player's two places.
const std::string kStepPlaces = "\x01"s + U32(100) + U32(50) + "\x01"s + U32(300) + U32(60) +
                                "\x01"s + U32(5) + U32(6) + "\x00"s;
// Step count 2, both titles, token count 2 for the two records, the places, drawing count 1, then
// one byte per step for the route: hidden, then shown. The size is 4 + 13 + 10 + 4 + 28 + 4 + 2 =
// 65, the 0x41 in the section length.
const std::string kStepPayload =
    U32(2) + Title("Setup") + Title("Go") + U32(2) + kStepPlaces + U32(1) + "\x00\x01"s;

// The same steps as values. The hidden place is given as {false, 0, 0} so that it compares equal
// to what the reader produces.
zol::StepRecords TwoSteps() {
    zol::StepRecords steps;
    steps.Titles = {"Setup", "Go"};
    // Tokens are indexed by record, then by step.
    steps.Tokens = {{{true, 100, 50}, {true, 300, 60}}, {{true, 5, 6}, {false, 0, 0}}};
    // One entry per drawing, each holding a flag per step.
    steps.Drawings = {{false, true}};
    return steps;
}

TEST(ZolSections, WritesStepsByteForByteAndReadsThemBack) {
    zol::Sections sections;
    sections.Texts.push_back({1, kCyrillic});
    sections.Drawings.push_back(Route());
    sections.Steps = TwoSteps();
    // The sections are written on their own after a hand-built head and records, and must match
    // kBoard11 with a STEP section appended.
    const std::string bytes = kHead11 + "HARBOUR\0"s + kRecords11 + zol::WriteSections(sections);
    const std::string golden = kBoard11 + Section("STEP", kStepPayload);
    EXPECT_EQ(Hex(bytes), Hex(golden));
    // The bytes docs/zol-format.md shows.
    EXPECT_EQ(Hex(Section("STEP", kStepPayload).substr(0, 8)), Hex("STEP\x41\0\0\0"s));
    // Pins the CRC bytes too, least significant byte first as U32 lays them out.
    EXPECT_EQ(Hex(U32(snapshot::Crc32(kStepPayload))), "0D 67 DD 45 ");

    const zol::ScanResult scan = zol::Scan(golden);
    ASSERT_EQ(scan.Stop, zol::ScanStop::Complete);
    // Reading back gives steps equal to TwoSteps: titles, places and drawing flags alike.
    EXPECT_EQ(scan.Extra.Steps, TwoSteps());
    ASSERT_EQ(scan.Extra.Drawings.size(), 1u);
    // STEP may come before DRAW: it is checked against the drawings once every section is read.
    const std::string stepFirst = kHead11 + "HARBOUR\0"s + kRecords11 +
                                  Section("STEP", kStepPayload) + Section("DRAW", kDrawPayload);
    EXPECT_EQ(zol::Scan(stepFirst).Extra.Steps, TwoSteps());
}

// One damage case: the bytes placed after the 1.1 records, the expected stop, and the tag that
// Scan must report in SectionTag.
struct SectionCase {
    const char* name;
    std::string sections;
    zol::ScanStop stop;
    std::string tag;
};

// Takes the payload by value and returns a copy with one byte replaced, so the constant payloads
// stay intact for the other cases.
std::string WithPayloadByte(std::string payload, std::size_t at, char value) {
    payload[at] = value;
    return payload;
}

TEST(ZolSections, RefusesDamagedAndUnknownSections) {
    const std::string draw = Section("DRAW", kDrawPayload);
    std::string badCrc = draw;
    // Byte 10 of the section lies in the payload, after 8 bytes of tag and length, so flipping its
    // low bit leaves the stored CRC stale.
    badCrc[10] ^= 1;
    const std::string arrowOf3 = WithPayloadByte(kDrawPayload, 4, '\x01');
    // Replaces the point count at payload offset 12 with 1000 while keeping the three points, so
    // the count asks for more bytes than follow.
    const std::string pointCount = kDrawPayload.substr(0, 12) + U32(1000) + kDrawPayload.substr(16);
    // STEP cases that cut at 4 + 13 reuse the payload past the first title, and 4 + 13 + 10 + 4 =
    // 31 is the first shown byte of the places. Most STEP cases put a good DRAW first so the steps
    // have a drawing to refer to; the row without it shows a STEP for a missing drawing.
    const std::vector<SectionCase> cases = {
        {"cut inside the tag", "DR", S::SectionDamaged, "DR"},
        {"cut inside the length", "DRAW\x10\0"s, S::SectionDamaged, "DRAW"},
        {"length beyond the content", "DRAW" + U32(1000) + kDrawPayload, S::SectionDamaged, "DRAW"},
        {"CRC missing", draw.substr(0, draw.size() - 1), S::SectionDamaged, "DRAW"},
        {"a payload bit flipped", badCrc, S::SectionDamaged, "DRAW"},
        {"a section twice", draw + draw, S::SectionDamaged, "DRAW"},
        {"an arrow of three points", Section("DRAW", arrowOf3), S::SectionDamaged, "DRAW"},
        {"a tool beyond the three", Section("DRAW", WithPayloadByte(kDrawPayload, 4, '\x04')),
         S::SectionDamaged, "DRAW"},
        {"a system colour", Section("DRAW", WithPayloadByte(kDrawPayload, 8, '\x80')),
         S::SectionDamaged, "DRAW"},
        {"width 0", Section("DRAW", WithPayloadByte(kDrawPayload, 9, '\0')), S::SectionDamaged,
         "DRAW"},
        {"an unknown end", Section("DRAW", WithPayloadByte(kDrawPayload, 11, '\x03')),
         S::SectionDamaged, "DRAW"},
        {"more points than bytes", Section("DRAW", pointCount), S::SectionDamaged, "DRAW"},
        {"a byte after the last drawing", Section("DRAW", kDrawPayload + "x"), S::SectionDamaged,
         "DRAW"},
        {"a drawing count beyond the bytes",
         Section("DRAW", U32(0xFFFFFFFF) + kDrawPayload.substr(4)), S::SectionDamaged, "DRAW"},
        {"a text for no record", Section("TEXT", U32(1) + U32(2) + "\x01\0\0\0\0\0\0\0x"s),
         S::SectionDamaged, "TEXT"},
        {"a text that is no UTF-8", Section("TEXT", U32(1) + U32(1) + "\x01\0\0\0\0\0\0\0\xC0"s),
         S::SectionDamaged, "TEXT"},
        {"a text with a NUL", Section("TEXT", U32(1) + U32(1) + "\x01\0\0\0\0\0\0\0\0"s),
         S::SectionDamaged, "TEXT"},
        {"texts out of record order",
         Section("TEXT",
                 U32(2) + U32(1) + "\x01\0\0\0\0\0\0\0x"s + U32(0) + "\x01\0\0\0\0\0\0\0y"s),
         S::SectionDamaged, "TEXT"},
        {"a later kind of section", Section("PLAY", "anything"), S::SectionUnknown, "PLAY"},
        {"no step at all", draw + Section("STEP", U32(0) + U32(2) + U32(1)), S::SectionDamaged,
         "STEP"},
        {"a step count beyond the bytes",
         draw + Section("STEP", U32(1000) + kStepPayload.substr(4)), S::SectionDamaged, "STEP"},
        {"a title with a line break",
         draw + Section("STEP", U32(2) + Title("Set\nup") + kStepPayload.substr(4 + 13)),
         S::SectionDamaged, "STEP"},
        {"a title of 201 bytes",
         draw +
             Section("STEP", U32(2) + Title(std::string(201, 'x')) + kStepPayload.substr(4 + 13)),
         S::SectionDamaged, "STEP"},
        {"a title that is no UTF-8",
         draw + Section("STEP", U32(2) + Title("Setu\xC0") + kStepPayload.substr(4 + 13)),
         S::SectionDamaged, "STEP"},
        {"a shown byte of 2",
         draw + Section("STEP", WithPayloadByte(kStepPayload, 4 + 13 + 10 + 4, '\x02')),
         S::SectionDamaged, "STEP"},
        {"places for one token of two",
         draw + Section("STEP", U32(2) + Title("Setup") + Title("Go") + U32(1) +
                                    kStepPlaces.substr(0, 18) + U32(1) + "\x00\x01"s),
         S::SectionDamaged, "STEP"},
        {"a token count beyond the bytes",
         draw + Section("STEP", U32(2) + Title("Setup") + Title("Go") + U32(0xFFFFFFFF) +
                                    kStepPlaces + U32(1) + "\x00\x01"s),
         S::SectionDamaged, "STEP"},
        {"steps for a drawing DRAW does not have", Section("STEP", kStepPayload), S::SectionDamaged,
         "STEP"},
        {"a byte after the last drawing's steps", draw + Section("STEP", kStepPayload + "x"),
         S::SectionDamaged, "STEP"},
        {"steps twice", draw + Section("STEP", kStepPayload) + Section("STEP", kStepPayload),
         S::SectionDamaged, "STEP"},
        {"an unknown tag after a good section", draw + Section("ZZZZ", ""), S::SectionUnknown,
         "ZZZZ"},
    };
    // The same 1.1 head and two records precede every case.
    const std::string head = kHead11 + "HARBOUR\0"s + kRecords11;
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const zol::ScanResult scan = zol::Scan(head + c.sections);
        // A tag the reader does not know gives SectionUnknown rather than SectionDamaged, even
        // when its CRC is right.
        EXPECT_EQ(scan.Stop, c.stop);
        // SectionTag names the section at fault, even a partial tag such as "DR".
        EXPECT_EQ(scan.SectionTag, c.tag);
        // The records before the sections were read whole; nothing of the sections is kept.
        EXPECT_EQ(scan.Records.size(), 2u);
        EXPECT_TRUE(scan.Extra.Empty());
        // Position stays at the end of the records, not at the faulty section, in every case.
        EXPECT_EQ(scan.Position, head.size());
    }
}

} // namespace
