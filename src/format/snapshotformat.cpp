/*
 * Encodes and decodes recovery snapshots, and supplies the CRC-32 that journals and tactics-file
 * sections also use. The checksum is computed a byte at a time from a 256-entry table built at
 * compile time. Encode writes the magic, version, change time and four length-prefixed fields, and
 * closes with the checksum of everything before it. Decode checks that checksum before it trusts
 * any length, then requires the version and no bytes left over.
 */
#include "format/snapshotformat.h"

#include "format/binaryfields.h"

#include <array>

namespace snapshot {

namespace {

// Each entry is the remainder of one byte value after eight shift-and-reduce steps, so Crc32 can
// then consume a whole byte per lookup.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

using binaryfields::Cursor;
using binaryfields::PutField;
using binaryfields::PutUnsigned;

} // namespace

std::uint32_t Crc32(std::string_view bytes) {
    // Starts from all ones and inverts at the end, as standard CRC-32 does; an empty input gives
    // 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string Encode(const Snapshot& snapshot) {
    std::string out;
    out.reserve(kMagic.size() + 4 + 8 + 4 * 8 + snapshot.FilePath.size() + snapshot.MapPath.size() +
                snapshot.MapName.size() + snapshot.Board.size() + 4);
    out.append(kMagic);
    PutUnsigned(out, kVersion, 4);
    PutUnsigned(out, static_cast<std::uint64_t>(snapshot.ChangedMs), 8);
    PutField(out, snapshot.FilePath);
    PutField(out, snapshot.MapPath);
    PutField(out, snapshot.MapName);
    PutField(out, snapshot.Board);
    PutUnsigned(out, Crc32(out), 4);
    return out;
}

bool Decode(std::string_view bytes, Snapshot& snapshot) {
    if (bytes.size() < 4)
        return false;
    // With exactly four bytes the body is empty; even if its checksum matched, Skip(kMagic) would
    // then fail.
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    Cursor tail(bytes.substr(body.size()));
    std::uint64_t crc = 0;
    if (!tail.Unsigned(crc, 4) || crc != Crc32(body))
        return false;

    Cursor cursor(body);
    std::uint64_t version = 0;
    std::uint64_t changed = 0;
    if (!cursor.Skip(kMagic) || !cursor.Unsigned(version, 4) || version != kVersion ||
        !cursor.Unsigned(changed, 8))
        return false;
    // The cast back recovers a negative time that Encode wrote through the unsigned cast.
    snapshot.ChangedMs = static_cast<std::int64_t>(changed);
    return cursor.Field(snapshot.FilePath) && cursor.Field(snapshot.MapPath) &&
           cursor.Field(snapshot.MapName) && cursor.Field(snapshot.Board) &&
           cursor.Position() == body.size();
}

} // namespace snapshot
