// Save as Image: the map with every placed token drawn on it, written as JPEG or BMP.
#include "app/main.h"

#include "base/sysutils.h"
#include "render/bitmap.h"

#include <exception>

namespace {

// Tokens are kept in window coordinates; the picture starts at the map's corner.
void PaintToken(TObject* item, TCanvas* canvas, int originX, int originY) {
    if (auto* player = dynamic_cast<TCSPlayer*>(item))
        player->PaintOn(canvas, WrapSub(player->Left(), originX), WrapSub(player->Top(), originY),
                        false);
    else if (auto* label = dynamic_cast<TCSBomspot*>(item))
        label->PaintOn(canvas, WrapSub(label->Left(), originX), WrapSub(label->Top(), originY),
                       false);
    else if (auto* grenade = dynamic_cast<TCSGrenade*>(item))
        grenade->PaintOn(canvas, WrapSub(grenade->Left(), originX),
                         WrapSub(grenade->Top(), originY), false);
}

} // namespace

void TDlgKelvoran::SaveAsImage() {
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

    // The only full-size copy of the board: the map is drawn straight into it, and the JPEG
    // object shares its pixels and hands them to the encoder one row at a time.
    TBitmap picture;
    picture.SetSize(MainImage->Width(), MainImage->Height());
    if (const TBitmap* map = MainImage->Picture()->Bitmap())
        picture.Canvas()->Draw(0, 0, map->Image());

    // One canvas for all tokens, so each starts with the pen, brush and font the one before it
    // left, and nothing is clipped to a token's own bounds.
    TCanvas* canvas = picture.Canvas();
    const int originX = MainImage->Left();
    const int originY = MainImage->Top();
    for (TObject* item : *FItems)
        PaintToken(item, canvas, originX, originY);

    const AnsiString fileName = SaveDialog1->FileName;
    if (SameText(ExtractFileExt(fileName), ".jpg")) {
        TJPEGImage jpeg;
        jpeg.Assign(picture);
        jpeg.SaveToFile(fileName);
    } else {
        picture.SaveToFile(fileName);
    }
}

void TDlgKelvoran::mnu_SaveAsImageClick(TObject*) { SaveAsImage(); }
