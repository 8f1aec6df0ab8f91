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

namespace {

// Tokens are kept in window coordinates; the picture starts at the map's corner.
TokenBox BoxOf(const TControl& token, int originX, int originY) {
    return {WrapSub(token.Left(), originX), WrapSub(token.Top(), originY), token.Width(),
            token.Height()};
}

// The board as the picture needs it. The scene points into the tokens, which stay as they are
// while it is drawn.
BoardToken SceneToken(TObject* item, int originX, int originY, bool& isToken) {
    BoardToken token;
    isToken = true;
    if (auto* player = dynamic_cast<TCSPlayer*>(item)) {
        token.Kind = TokenKind::Player;
        token.Box = BoxOf(*player, originX, originY);
        token.Number = player->Number();
        token.Background = player->Background();
        token.Font = &player->Font();
    } else if (auto* label = dynamic_cast<TCSBomspot*>(item)) {
        token.Kind = TokenKind::Label;
        token.Box = BoxOf(*label, originX, originY);
        token.Background = label->Background();
        token.Font = &label->Font();
        token.Lines = label->GetTextLines();
    } else if (auto* grenade = dynamic_cast<TCSGrenade*>(item)) {
        token.Kind = TokenKind::Grenade;
        token.Box = BoxOf(*grenade, originX, originY);
        token.GrenadeType = grenade->GrenadeType();
    } else {
        isToken = false;
    }
    return token;
}

} // namespace

BoardScene TDlgKelvoran::ExportScene() {
    BoardScene scene;
    const TBitmap* map = MainImage->Picture()->Bitmap();
    scene.Map = map ? &map->Image() : nullptr;
    scene.Width = MainImage->Width();
    scene.Height = MainImage->Height();
    scene.Tokens.reserve(static_cast<std::size_t>(FItems->Count()));
    const int originX = MainImage->Left();
    const int originY = MainImage->Top();
    for (TObject* item : *FItems) {
        bool isToken = false;
        BoardToken token = SceneToken(item, originX, originY, isToken);
        if (isToken)
            scene.Tokens.push_back(token);
    }
    return scene;
}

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
    ExportBoardPicture(ExportScene(), SaveDialog1->FileName);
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
