// A measuring aid for the start-up benchmark: with KELVORAN_EXIT_AFTER_BOARD_PAINT set in the
// environment, the program ends as soon as the window has painted a board with its map, so that a
// start can be timed to the moment the user first sees the board. Without it, nothing happens.
#pragma once

class TDlgKelvoran;

void ExitAfterBoardPaintWhenAsked(TDlgKelvoran& form);
