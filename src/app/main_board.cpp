#include "main.h"

void TDlgKelvoran::CSPlayer2MouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
void TDlgKelvoran::MainImageDragOver(TObject*, TObject*, int, int, TDragState, bool&) {}
void TDlgKelvoran::MainImageDragDrop(TObject*, TObject*, int, int) {}
void TDlgKelvoran::CSPlayer1DragOver(TObject*, TObject*, int, int, TDragState, bool&) {}
void TDlgKelvoran::CSPlayer1DragDrop(TObject*, TObject*, int, int) {}
void TDlgKelvoran::MoveSelectedBy(int, int, TControl*) {}
