// The Tactics menu's document commands and the question that guards unsaved changes.
#include "app/main.h"

#include "app/recovery.h"
#include "base/sysutils.h"

bool TDlgKelvoran::QuerySaveChanges() {
    // An empty board has nothing worth keeping, even right after "Delete all items".
    if (FItems->Count() == 0)
        return true;
    if (!FModified)
        return true;
    switch (Application->MessageBox("Current zol has been modified. Save ?", "Modified Zol",
                                    MB_YESNOCANCEL)) {
    case IDCANCEL:
        return false;
    case IDYES:
        // Always through the dialog, so the user sees where the board goes before it is replaced.
        mnu_SaveZolAs->Click();
        return !FModified;
    default:
        return true;
    }
}

void TDlgKelvoran::mnu_NewZolClick(TObject*) {
    if (!QuerySaveChanges())
        return;
    // The first time the dialog starts among the maps; afterwards where the last map was chosen.
    if (OpenDialog1->FileName.empty()) {
        try {
            OpenDialog1->InitialDir = MapsFolder();
        } catch (const std::exception&) {
        }
    }
    if (!OpenDialog1->Execute())
        return;
    if (CompareText(ExtractFileExt(OpenDialog1->FileName), ".bmp") != 0) {
        ShowMessage("Can only load BMP images");
        return;
    }
    // Reset before the picture loads, so a picture that fails still leaves a new, unnamed board.
    FFileName.clear();
    FModified = false;
    LoadMap(OpenDialog1->FileName);
    FRecovery->BoardStateChanged();
}

void TDlgKelvoran::mnu_LoadzolClick(TObject*) {
    if (!QuerySaveChanges())
        return;
    if (OpenDialog_zol->Execute()) {
        LoadDocument(OpenDialog_zol->FileName);
        FRecovery->BoardStateChanged();
    }
}

void TDlgKelvoran::mnu_SaveZolClick(TObject*) {
    if (!FFileName.empty())
        SaveDocument(FFileName);
    else
        mnu_SaveZolAs->Click();
    FRecovery->BoardStateChanged();
}

void TDlgKelvoran::mnu_SaveZolAsClick(TObject*) {
    if (SaveDialog_zol->Execute())
        SaveDocument(SaveDialog_zol->FileName);
    FRecovery->BoardStateChanged();
}
