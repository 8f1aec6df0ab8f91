/*
 * Writes and checks save journals with the binaryfields framing and the CRC-32 from
 * snapshotformat. Encode lays down the magic, version, device, inode, path and old content, and
 * closes with a checksum over all of it. Decode verifies that checksum before reading any field.
 * It then requires the right version, a path without NUL and nothing left over.
 */
#include "format/journalformat.h"

#include "format/binaryfields.h"
#include "format/snapshotformat.h"

namespace journal {

namespace {

using binaryfields::Cursor;
using binaryfields::PutField;
using binaryfields::PutUnsigned;

} // namespace

std::string Encode(const Journal& journal) {
    std::string out;
    // Reserves room for the magic, version, device, inode, two length prefixes, both fields and
    // the checksum.
    out.reserve(kMagic.size() + 4 + 2 * 8 + 2 * 8 + journal.Path.size() +
                journal.OldContent.size() + 4);
    out.append(kMagic);
    PutUnsigned(out, kVersion, 4);
    PutUnsigned(out, journal.Device, 8);
    PutUnsigned(out, journal.Inode, 8);
    PutField(out, journal.Path);
    PutField(out, journal.OldContent);
    PutUnsigned(out, snapshot::Crc32(out), 4);
    return out;
}

bool Decode(std::string_view bytes, Journal& journal) {
    // The checksum first: nothing from a torn journal is believed, its lengths least of all.
    if (bytes.size() < kMagic.size() + 4 + 4)
        return false;
    // The last four bytes are the stored checksum. The size check above leaves at least 21 bytes
    // of body, enough for the magic and version.
    const std::string_view body = bytes.substr(0, bytes.size() - 4);
    std::uint64_t stored = 0;
    Cursor trailer(bytes.substr(body.size()));
    if (!trailer.Unsigned(stored, 4) || stored != snapshot::Crc32(body))
        return false;
    Cursor cursor(body);
    std::uint64_t version = 0;
    if (!cursor.Skip(kMagic) || !cursor.Unsigned(version, 4) || version != kVersion)
        return false;
    if (!cursor.Unsigned(journal.Device, 8) || !cursor.Unsigned(journal.Inode, 8) ||
        !cursor.Field(journal.Path) || !cursor.Field(journal.OldContent))
        return false;
    // A path that is empty or holds a NUL could not name the file, so the journal is refused even
    // when its checksum matches.
    if (journal.Path.empty() || journal.Path.find('\0') != std::string::npos)
        return false;
    return cursor.Position() == body.size();
}

} // namespace journal
