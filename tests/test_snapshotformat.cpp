// The bytes of a recovery snapshot: what goes in comes out byte for byte, and a damaged or foreign
// file is refused instead of giving a wrong board.
#include "format/snapshotformat.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

snapshot::Snapshot Sample() {
    snapshot::Snapshot content;
    // Every field is filled with data that is not plain ASCII or contains NUL bytes, so a round
    // trip proves lengths and bytes are kept exactly, not treated as text.
    content.ChangedMs = 1765963200123;
    content.FilePath =
        "/home/r\xC3\xA9mi/\xE6\x88\x98\xE6\x9C\xAF/plan.zol"; // UTF-8, as the system names it
    content.MapPath = "/opt/kelvoran/maps/harbour.bmp";
    content.MapName = "harbour \xE9";
    content.Board = "KELVORAN\0"
                    "1.0\0"
                    "HARBOUR\0"
                    "1\0"
                    "\x03"
                    "5\0"
                    "6\0"
                    "2\0"
                    "\x80\xFF\0"s;
    return content;
}

TEST(SnapshotFormat, KnownBytesForAnEmptySnapshot) {
    const std::string bytes = snapshot::Encode({});
    // An empty snapshot is the 18-byte tag with its NUL, a four-byte version 1 low byte first,
    // then forty zero bytes for the empty fields.
    const std::string body = "KELVORAN-SNAPSHOT\0"s + "\x01\0\0\0"s + std::string(8 + 4 * 8, '\0');
    ASSERT_EQ(bytes.size(), body.size() + 4);
    EXPECT_EQ(bytes.substr(0, body.size()), body);
    const std::uint32_t crc = snapshot::Crc32(body);
    // The checksum over the body follows it low byte first: byte 0 is crc & 0xFF and byte 3 is crc
    // >> 24.
    EXPECT_EQ(static_cast<unsigned char>(bytes[body.size()]), crc & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[body.size() + 3]), crc >> 24);
}

TEST(SnapshotFormat, Crc32MatchesTheStandardCheckValue) {
    // The well-known CRC-32 check value for the nine ASCII digits.
    EXPECT_EQ(snapshot::Crc32("123456789"), 0xCBF43926u);
}

TEST(SnapshotFormat, EveryFieldComesBackByteForByte) {
    const snapshot::Snapshot in = Sample();
    snapshot::Snapshot out;
    ASSERT_TRUE(snapshot::Decode(snapshot::Encode(in), out));
    EXPECT_EQ(out.ChangedMs, in.ChangedMs);
    EXPECT_EQ(out.FilePath, in.FilePath);
    EXPECT_EQ(out.MapPath, in.MapPath);
    EXPECT_EQ(out.MapName, in.MapName);
    EXPECT_EQ(out.Board, in.Board);
}

TEST(SnapshotFormat, DamagedBytesAreRefused) {
    const std::string good = snapshot::Encode(Sample());
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flipped = good;
    // Offset 60 lies within the encoded fields of the sample, so only the checksum can catch this
    // change.
    flipped[60] ^= 0x01;
    std::string badCrc = good;
    badCrc.back() ^= 0x80;
    std::string version2 = good.substr(0, good.size() - 4);
    // Offset 18 is the low byte of the version right after the 18-byte tag. The checksum is then
    // recomputed, so only the version check can refuse it.
    version2[18] = 2;
    version2 += std::string(4, '\0');
    const std::uint32_t crc = snapshot::Crc32(version2.substr(0, version2.size() - 4));
    for (int i = 0; i < 4; ++i)
        version2[version2.size() - 4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    const std::vector<Case> cases = {
        {"empty", ""},
        {"three bytes", "KEL"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"one byte added", good + "x"},
        {"one bit flipped inside", flipped},
        {"checksum damaged", badCrc},
        {"another version, checksum right", version2},
        {"a tactics file", Sample().Board},
    };
    for (const Case& c : cases) {
        snapshot::Snapshot out;
        EXPECT_FALSE(snapshot::Decode(c.bytes, out)) << c.name;
    }
}

} // namespace
