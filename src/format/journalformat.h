// The bytes of a save journal: the content a file had before the program began to overwrite it in
// place, kept elsewhere until the new content is on disk, so that a save cut short by a crash or a
// kill can be undone. No Qt.
//
// Layout, integers little-endian: "KELVORAN-JOURNAL" NUL, a 32-bit version (1), the 64-bit device
// and inode numbers of the file, then two fields each as a 64-bit length and its bytes (the file's
// path as the system names it, links followed; the file's old content), then a CRC-32 of
// everything before it. A journal cut short by a kill before it reached the disk, or damaged,
// fails the checks and protects nothing: the file was not touched before the journal was whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace journal {

inline constexpr std::string_view kMagic{"KELVORAN-JOURNAL\0", 17};
inline constexpr std::uint32_t kVersion = 1;

struct Journal {
    // Which file it protects: the path may name another file by the time the journal is read.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    // Any bytes but NUL; paths are not necessarily valid text.
    std::string Path;
    std::string OldContent;
};

std::string Encode(const Journal& journal);

// False, with `journal` in any state, unless `bytes` is one whole journal of this version with a
// matching checksum and nothing after it.
bool Decode(std::string_view bytes, Journal& journal);

} // namespace journal
