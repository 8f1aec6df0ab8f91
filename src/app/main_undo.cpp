// Undo and Redo in the Edit menu. The steps themselves are recorded by the handlers that make
// the changes; these two only walk the history.
#include "app/main.h"

#include "app/recovery.h"

// Going back or forth in the history changes the board like any other command does, unless it
// comes back to the board as it was saved or loaded.
void TDlgKelvoran::mnu_UndoClick(TObject*) {
    if (LiveUndo(false))
        return;
    if (!FHistory->CanUndo())
        return;
    FHistory->Undo();
    HistoryWalked();
}

void TDlgKelvoran::mnu_RedoClick(TObject*) {
    if (LiveUndo(true))
        return;
    if (!FHistory->CanRedo())
        return;
    FHistory->Redo();
    HistoryWalked();
}

void TDlgKelvoran::HistoryWalked() {
    if (!FHistory->AtSaved()) {
        SetModified();
        return;
    }
    // Back where the file stands: nothing to save, and the status the board had then.
    if (FModified)
        SetStatus(FUnchangedStatus);
    FModified = false;
    if (FRecovery)
        FRecovery->BoardStateChanged();
}

void TDlgKelvoran::ShowUndoRedo() {
    if (ShowLiveUndoRedo())
        return;
    const bool canUndo = FHistory->CanUndo();
    mnu_Undo->SetCaption(canUndo ? "Undo " + FHistory->UndoName() : AnsiString("Undo"));
    mnu_Undo->SetEnabled(canUndo);
    const bool canRedo = FHistory->CanRedo();
    mnu_Redo->SetCaption(canRedo ? "Redo " + FHistory->RedoName() : AnsiString("Redo"));
    mnu_Redo->SetEnabled(canRedo);
}
