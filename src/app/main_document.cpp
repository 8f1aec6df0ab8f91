// The Tactics menu's document commands and the question that guards unsaved changes.
#include "app/main.h"

#include "app/recovery.h"
#include "base/sysutils.h"
#include "io/mapcopy.h"
#include "io/mapfile.h"
#include "io/maplookup.h"
#include "io/mapname.h"

namespace {

// A board names its map only by name, so a bitmap picked from anywhere must be where the board
// will look for it. When the look-up would find nothing, the bitmap is copied into the user's maps
// folder; when it would find a different bitmap of that name, the user is told which one boards on
// this map will open with. The board shows the picked bitmap either way.
void KeepMapReachable(TDlgKelvoran& form, const AnsiString& picked) {
    if (form.FMapName.empty())
        return;
    std::vector<AnsiString> folders = ProgramMapFolders(Application->ExeName());
    const AnsiString userMaps = UserMapsFolder();
    folders.push_back(userMaps);
    const std::optional<FoundMap> found = FindMap(UpperCase(form.FMapName), folders);
    if (found && SameMapFile(found->Path, picked))
        return;
    if (found) {
        Application->MessageBox("Boards made on this map will reopen with \"" + found->Path +
                                    "\", not with \"" + picked +
                                    "\": a different bitmap of the same name comes first in the "
                                    "maps folders.",
                                "New Zol", MB_OK);
        return;
    }
    try {
        const AnsiString copy = CopyFileInto(picked, userMaps);
        form.SetStatus("Map loaded", MapNameForDisplay(form.FMapName), "Map copied to " + copy);
    } catch (const Exception& error) {
        ShowMessage("Copy map : " + error.Message);
    }
}

} // namespace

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
    if (!IsMapFileName(OpenDialog1->FileName)) {
        ShowMessage("Can only load BMP images");
        return;
    }
    // Reset before the picture loads, so a picture that fails still leaves a new, unnamed board.
    FFileName.clear();
    FModified = false;
    FHistory->Clear();
    if (LoadMap(OpenDialog1->FileName))
        KeepMapReachable(*this, OpenDialog1->FileName);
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
