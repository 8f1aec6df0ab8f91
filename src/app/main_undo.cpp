// Undo and Redo in the Edit menu. The steps themselves are recorded by the handlers that make
// the changes; these two only walk the history.
#include "app/main.h"

// Going back or forth in the history changes the board like any other command does.
void TDlgKelvoran::mnu_UndoClick(TObject*) {
    if (!FHistory->CanUndo())
        return;
    FHistory->Undo();
    SetModified();
}

void TDlgKelvoran::mnu_RedoClick(TObject*) {
    if (!FHistory->CanRedo())
        return;
    FHistory->Redo();
    SetModified();
}

void TDlgKelvoran::ShowUndoRedo() {
    const bool canUndo = FHistory->CanUndo();
    mnu_Undo->SetCaption(canUndo ? "Undo " + FHistory->UndoName() : AnsiString("Undo"));
    mnu_Undo->SetEnabled(canUndo);
    const bool canRedo = FHistory->CanRedo();
    mnu_Redo->SetCaption(canRedo ? "Redo " + FHistory->RedoName() : AnsiString("Redo"));
    mnu_Redo->SetEnabled(canRedo);
}
