// A player's disc of the usual size with the id given, for tests that build steps by hand: the
// same token in two steps keeps its id.
#pragma once

#include "board/boarddocument.h"

#include <cstdint>

inline board::Token Disc(std::uint64_t id, int x, int y, TColor background = clRed,
                         int number = 1) {
    board::Token token;
    token.Id = static_cast<board::TokenId>(id);
    token.Kind = board::TokenKind::Player;
    token.X = x;
    token.Y = y;
    token.Width = 20;
    token.Height = 20;
    token.Number = number;
    token.Background = background;
    return token;
}
