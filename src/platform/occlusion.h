// Which graphic controls of a paint lie wholly under others: a board piled high (a file that
// places a million tokens on one spot) then paints in the time its top few take.
#pragma once

#include <QRect>
#include <vector>

class TGraphicControl;

// For controls given bottom first, those whose every pixel the controls above them paint over.
// `showing` is the part of the board the paint covers; glyphs on a smooth surface blend their
// edges with what lies under them, so there only surely opaque areas hide anything.
std::vector<bool> HiddenControls(const std::vector<TGraphicControl*>& bottomFirst,
                                 const QRect& showing, bool smoothText);
