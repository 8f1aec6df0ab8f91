// A board as the bytes of a tactics file (.zol 1.0): the map's name, then every token in item-list
// order, positions relative to the map.
#pragma once

#include "board/boarddocument.h"

#include <string>

namespace board {

std::string BoardBytes(const Document& document);

} // namespace board
