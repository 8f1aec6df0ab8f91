// Feeds any bytes to the recovery snapshot reader. Besides the sanitizers it checks that
// - a snapshot it accepts is written back to exactly the same bytes;
// - the bytes, split into the fields of a snapshot and written, read back whole;
// - that snapshot cut short anywhere, or with any one byte changed, is refused: a torn or
//   damaged snapshot never yields a board.
#include "format/snapshotformat.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool Same(const snapshot::Snapshot& a, const snapshot::Snapshot& b) {
    return a.ChangedMs == b.ChangedMs && a.FilePath == b.FilePath && a.MapPath == b.MapPath &&
           a.MapName == b.MapName && a.Board == b.Board;
}

// The bytes cut into the four fields, at places the first bytes choose.
snapshot::Snapshot Split(std::string_view bytes) {
    snapshot::Snapshot made;
    std::size_t cuts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < bytes.size(); ++i)
        cuts[i] = static_cast<unsigned char>(bytes[i]);
    const std::string_view rest = bytes.substr(std::min<std::size_t>(3, bytes.size()));
    std::size_t at = 0;
    const auto take = [&](std::size_t size) {
        const std::string_view part = rest.substr(std::min(at, rest.size()), size);
        at += part.size();
        return std::string(part);
    };
    made.ChangedMs = static_cast<std::int64_t>(bytes.size()) * 1000 - 7;
    made.FilePath = take(cuts[0]);
    made.MapPath = take(cuts[1]);
    made.MapName = take(cuts[2]);
    made.Board = take(rest.size());
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    snapshot::Snapshot decoded;
    if (snapshot::Decode(bytes, decoded))
        FUZZ_CHECK(snapshot::Encode(decoded) == bytes);

    const snapshot::Snapshot made = Split(bytes);
    const std::string encoded = snapshot::Encode(made);
    snapshot::Snapshot back;
    FUZZ_CHECK(snapshot::Decode(encoded, back));
    FUZZ_CHECK(Same(back, made));

    // Every cut is tried for small snapshots; larger ones at a few places the bytes choose.
    const std::size_t step = std::max<std::size_t>(1, encoded.size() / 64);
    for (std::size_t cut = 0; cut < encoded.size(); cut += step) {
        snapshot::Snapshot torn;
        FUZZ_CHECK(!snapshot::Decode(std::string_view(encoded).substr(0, cut), torn));
    }
    for (std::size_t at = size % step; at < encoded.size(); at += step) {
        std::string damaged = encoded;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 + at % 255));
        snapshot::Snapshot wrong;
        FUZZ_CHECK(!snapshot::Decode(damaged, wrong));
    }
    return 0;
}
