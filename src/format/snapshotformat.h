// The bytes of a recovery snapshot: a board with unsaved changes kept aside so that a crash does
// not lose it. It is not a tactics file and never takes the place of one. No Qt.
//
// Layout, integers little-endian: "KELVORAN-SNAPSHOT" NUL, a 32-bit version (1), the 64-bit time
// of the last change in milliseconds since 1970 UTC, then four fields each as a 64-bit length and
// its bytes (the board file's path, the map's path, the map's name, the board's .zol bytes), then
// a CRC-32 of everything before it. A torn or damaged file fails the checksum instead of yielding
// a wrong board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snapshot {

inline constexpr std::string_view kMagic{"KELVORAN-SNAPSHOT\0", 18};
inline constexpr std::uint32_t kVersion = 1;

struct Snapshot {
    std::int64_t ChangedMs = 0;
    // The system's own names, UTF-8 on this platform; empty when the board never had a file.
    std::string FilePath;
    std::string MapPath;
    // The board's map name as the board shows it (8-bit text).
    std::string MapName;
    // The board as Save writes it.
    std::string Board;
};

std::string Encode(const Snapshot& snapshot);

// False, with `snapshot` in any state, unless `bytes` is one whole snapshot of this version with
// a matching checksum and nothing after it.
bool Decode(std::string_view bytes, Snapshot& snapshot);

std::uint32_t Crc32(std::string_view bytes);

} // namespace snapshot
