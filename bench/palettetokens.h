// Tokens of every kind the palette holds, in turn, as a board a team made would have them.
#pragma once

#include "app/main.h"

// The i-th token of such a board, placed on the window's board at (left, top) in window
// coordinates.
inline TTokenControl* PlacePaletteToken(TDlgKelvoran& f, int i, int left, int top) {
    TCSPlayer* players[] = {f.CSPlayer1, f.CSPlayer2, f.CSPlayer3, f.CSPlayer4, f.CSPlayer5,
                            f.CSPlayer6, f.CSPlayer7, f.CSPlayer8, f.CSPlayer9, f.CSPlayer10};
    TCSBomspot* labels[] = {f.CSBomspot1, f.CSBomspot2, f.CSBomspot3, f.CSBomspot4,
                            f.CSBomspot_CustomText};
    TCSGrenade* grenades[] = {f.CSGrenade1, f.CSGrenade2, f.CSGrenade3};
    const int kind = i % 18;
    if (kind < 10)
        return f.NewPlacedToken(players[kind], left, top);
    if (kind < 15)
        return f.NewPlacedToken(labels[kind - 10], left, top);
    return f.NewPlacedToken(grenades[kind - 15], left, top);
}
