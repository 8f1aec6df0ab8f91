// Save as Image: the map with every placed token drawn on it, written as JPEG, PNG or BMP by the
// chosen name's extension.
#include "app/main.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "render/bitmap.h"
#include "render/boardexport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <exception>

void TDlgKelvoran::SaveAsImage() {
    const TBitmap* map = MainImage->Picture()->Bitmap();
    if (!map || map->Empty()) {
        ShowMessage("There is no map to export.");
        return;
    }
    // The proposal is only a convenience: whatever goes wrong here, the dialog still opens.
    try {
        const AnsiString proposal = ProposedImageName();
        if (SaveDialog1->FileName.empty())
            SaveDialog1->InitialDir = ExtractFilePath(proposal);
        // Every export proposes afresh: the board may have been saved under a new name since.
        SaveDialog1->FileName = proposal;
    } catch (const std::exception&) {
    }
    if (!SaveDialog1->Execute())
        return;
    ExportBoardPicture(FDocument, SaveDialog1->FileName);
    SetStatus("Image saved");
}

AnsiString TDlgKelvoran::ProposedImageName() const {
    // A board with a file has its picture beside it, under its name.
    if (!FFileName.empty())
        return ChangeFileExt(FFileName, ".jpg");
    // Pictures of boards never saved go where the user keeps pictures, or home when there is
    // no such folder yet.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return IncludeTrailingPathDelimiter(FromNativePath(folder)) + "board.jpg";
}

void TDlgKelvoran::mnu_SaveAsImageClick(TObject*) { SaveAsImage(); }
