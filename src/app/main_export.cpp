// Save as Image: the map with every placed token drawn on it, written as JPEG, PNG or BMP by the
// chosen name's extension.
#include "app/main.h"

#include "base/sysutils.h"
#include "render/bitmap.h"
#include "render/boardexport.h"

#include <exception>

void TDlgKelvoran::SaveAsImage() {
    const TBitmap* map = MainImage->Picture()->Bitmap();
    if (!map || map->Empty()) {
        ShowMessage("There is no map to export.");
        return;
    }
    // The proposal is only a convenience: whatever goes wrong here, the dialog still opens.
    try {
        if (SaveDialog1->FileName.empty())
            SaveDialog1->InitialDir = ExtractFilePath(OpenDialog1->FileName);
        // Every export proposes the map's own name afresh, next to the map.
        SaveDialog1->FileName = ChangeFileExt(OpenDialog1->FileName, ".jpg");
    } catch (const std::exception&) {
    }
    if (!SaveDialog1->Execute())
        return;
    ExportBoardPicture(FDocument, SaveDialog1->FileName);
}

void TDlgKelvoran::mnu_SaveAsImageClick(TObject*) { SaveAsImage(); }
