// The map name a tactics file stores: 8-bit text without folder and extension. A name that
// Windows-1252 can hold is stored in Windows-1252, exactly as boards have always stored it; a name
// it cannot hold (Cyrillic, Greek, CJK, emoji, ...) is stored as its UTF-8 bytes, so that the
// board finds its map again instead of a name full of "?".
#pragma once

#include "base/types.h"

#include <climits>
#include <string_view>
#include <vector>

// The map name of a bitmap file: its name without folder and last extension, as stored.
AnsiString MapNameOfFile(std::string_view path);

// The file-system names (UTF-8) a stored map name may stand for, in the order to try them: always
// its Windows-1252 reading; then, when the bytes are also well-formed UTF-8 that spells a character
// Windows-1252 lacks, that UTF-8 reading. Names that MapNameOfFile makes come back by one of the
// two.
std::vector<AnsiString> MapNameReadings(std::string_view stored);

// The stored name as display text: the reading MapNameOfFile would have stored it for.
AnsiString MapNameForDisplay(std::string_view stored);

// The longest name a file can have on this system, in bytes; no map name is longer.
inline constexpr std::size_t kMaxMapNameLength = NAME_MAX;

// A stored name comes from a file: it may name a bitmap inside a maps folder and nothing else,
// and is no longer than a file name can be.
bool IsPlainMapName(std::string_view stored);
