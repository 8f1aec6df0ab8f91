// What one step of a board shows: the tokens on the board in that step, each where it stands then,
// and the drawings shown in it. Pictures of a step, and the frames that glide from one step to the
// next, are drawn from it; tokens keep their ids from step to step, so a frame can tell which token
// went where.
#pragma once

#include "board/boarddocument.h"

#include <vector>

namespace board {

struct StepView {
    // Bottom of the stack first.
    std::vector<Token> Tokens;
    // Bottom first.
    std::vector<Drawing> Drawings;
    bool operator==(const StepView&) const = default;
};

} // namespace board
