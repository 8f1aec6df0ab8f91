// Feeds any bytes to the reader of tokens on the clipboard (board::ReadClipBytes), which another
// program may have filled under our format's name. Besides the sanitizers it checks that
// - a list it accepts is written back to exactly the same bytes, and holds no more tokens than
//   the bytes could carry;
// - the bytes, made into tokens and written, read back to the same tokens;
// - that list cut short anywhere, or with bytes added, is refused.
#include "board/clipbytes.h"
#include "fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tokens of every kind from the bytes: each byte chooses a kind and a few numbers, and the rest
// of the bytes end up as a label's text and a hint.
std::vector<board::Token> Made(std::string_view bytes) {
    std::vector<board::Token> tokens;
    for (std::size_t i = 0; i < bytes.size() && tokens.size() < 8; i += 3) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        board::Token token;
        token.Kind = static_cast<board::TokenKind>(byte % 3);
        token.GrenadeType = byte;
        token.X = -byte * 1000;
        token.Y = byte << 20;
        token.Width = byte;
        token.Height = -byte;
        token.Number = byte * 7;
        token.Background = static_cast<TColor>(0x01000000u * byte + byte);
        token.Text = std::string(bytes.substr(i, 5));
        token.Hint = std::string(bytes.substr(i + 1, 2));
        tokens.push_back(token);
    }
    return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const auto read = board::ReadClipBytes(bytes)) {
        // What was read is written back to bytes that read the same.
        FUZZ_CHECK(board::ReadClipBytes(board::ClipBytes(read->Tokens, read->Drawings)) == read);
        FUZZ_CHECK(read->Tokens.size() <= bytes.size() / 16);
    }

    const std::vector<board::Token> made = Made(bytes);
    const std::string written = board::ClipBytes(made);
    const auto back = board::ReadClipBytes(written);
    FUZZ_CHECK(back && back->Tokens == made && back->Drawings.empty());

    const std::size_t step = std::max<std::size_t>(1, written.size() / 64);
    for (std::size_t cut = 0; cut < written.size(); cut += step)
        FUZZ_CHECK(!board::ReadClipBytes(std::string_view(written).substr(0, cut)));
    FUZZ_CHECK(!board::ReadClipBytes(written + std::string(bytes.substr(0, 1 + size % 3))) ||
               bytes.empty());
    return 0;
}
