// Feeds any bytes to the save journal reader. Besides the sanitizers it checks that
// - a journal it accepts is written back to exactly the same bytes, and names a file;
// - the bytes, split into the fields of a journal and written, read back whole;
// - that journal cut short anywhere, or with any one byte changed, is refused: a journal that a
//   kill cut before it reached the disk never puts old bytes over a file.
#include "format/journalformat.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool Same(const journal::Journal& a, const journal::Journal& b) {
    return a.Device == b.Device && a.Inode == b.Inode && a.Path == b.Path &&
           a.OldContent == b.OldContent;
}

// The first byte chooses where the path ends; the next sixteen give the file's identity. A path
// never holds NUL and never is empty, so those bytes are mapped away.
journal::Journal Split(std::string_view bytes) {
    journal::Journal made;
    const std::size_t pathSize = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 64;
    std::string_view rest = bytes.substr(std::min<std::size_t>(1, bytes.size()));
    for (int i = 0; i < 16 && !rest.empty(); ++i) {
        const std::uint64_t byte = static_cast<unsigned char>(rest[0]);
        (i < 8 ? made.Device : made.Inode) |= byte << (8 * (i % 8));
        rest.remove_prefix(1);
    }
    made.Path = std::string(rest.substr(0, pathSize));
    rest.remove_prefix(std::min(pathSize, rest.size()));
    std::replace(made.Path.begin(), made.Path.end(), '\0', '/');
    if (made.Path.empty())
        made.Path.push_back('/');
    made.OldContent = std::string(rest);
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    journal::Journal decoded;
    if (journal::Decode(bytes, decoded)) {
        FUZZ_CHECK(journal::Encode(decoded) == bytes);
        FUZZ_CHECK(!decoded.Path.empty());
        FUZZ_CHECK(decoded.Path.find('\0') == std::string::npos);
    }

    const journal::Journal made = Split(bytes);
    const std::string encoded = journal::Encode(made);
    journal::Journal back;
    FUZZ_CHECK(journal::Decode(encoded, back));
    FUZZ_CHECK(Same(back, made));

    // Every cut is tried for small journals; larger ones at a few places the bytes choose.
    const std::size_t step = std::max<std::size_t>(1, encoded.size() / 64);
    for (std::size_t cut = 0; cut < encoded.size(); cut += step) {
        journal::Journal torn;
        FUZZ_CHECK(!journal::Decode(std::string_view(encoded).substr(0, cut), torn));
    }
    for (std::size_t at = size % step; at < encoded.size(); at += step) {
        std::string damaged = encoded;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + at % 255));
        journal::Journal wrong;
        FUZZ_CHECK(!journal::Decode(damaged, wrong));
    }
    // A journal that the disk gave back as zeros past some point, as after a power cut.
    std::string zeroed = encoded;
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(encoded.size() / 2), zeroed.end(), '\0');
    journal::Journal blank;
    FUZZ_CHECK(zeroed == encoded || !journal::Decode(zeroed, blank));
    return 0;
}
