// The steps of a board seen from outside the document: what one step shows, whichever step the
// board shows now.
#pragma once

#include "board/boarddocument.h"
#include "board/stepview.h"

namespace board {

// The tokens of the step, bottom of the stack first, each where it stands in that step, and the
// drawings shown in it, bottom first.
StepView ViewOfStep(const Document& document, int step);

// The most steps a board has: what a tactics file holds, so that every board saved opens again.
inline constexpr int kMaxSteps = static_cast<int>(zol::kMaxSteps);

// The longest title a step keeps, in bytes of UTF-8.
inline constexpr std::size_t kMaxStepTitleBytes = zol::kMaxStepTitleBytes;

} // namespace board
