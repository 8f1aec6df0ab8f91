// Tokens and drawings on the clipboard: the bytes one instance of the program writes and another
// reads back, tokens in the item-list order they were copied in, positions relative to the map.
// Drawings and texts that Windows-1252 cannot hold follow the tokens in the tagged sections of a
// tactics file of version 1.1, so one checked reader serves both; a copy without them is the
// token list alone. The reader takes
// outside bytes (any program can put anything under our format's name) and trusts no count or
// length before checking it against what is there.
#pragma once

#include "board/boarddocument.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// The clipboard's name for the bytes.
inline constexpr const char* kClipMimeType = "application/x-kelvoran-tokens";
// More than this is no copy the program made.
inline constexpr std::size_t kClipMaxBytes = 64u << 20;
inline constexpr std::size_t kClipMaxTokens = 1u << 20;

struct ClipContent {
    std::vector<Token> Tokens;
    std::vector<Drawing> Drawings;
    bool operator==(const ClipContent&) const = default;
};

std::string ClipBytes(const std::vector<Token>& tokens, const std::vector<Drawing>& drawings = {});
// nullopt for bytes that are not a whole, well-formed list within the bounds above. Ids are not
// carried: the caller gives tokens and drawings new ones.
std::optional<ClipContent> ReadClipBytes(std::string_view bytes);

} // namespace board
