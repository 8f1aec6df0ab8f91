// Tokens on the clipboard: the bytes one instance of the program writes and another reads back,
// in the item-list order they were copied in, positions relative to the map. The reader takes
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

std::string ClipBytes(const std::vector<Token>& tokens);
// nullopt for bytes that are not a whole, well-formed list within the bounds above. The tokens'
// ids are not carried: the caller gives them new ones.
std::optional<std::vector<Token>> ReadClipBytes(std::string_view bytes);

} // namespace board
