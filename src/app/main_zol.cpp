// Maps and tactics files: putting a map on the board, writing and reading .zol files, and the
// file named on the command line.
#include "app/main.h"

#include "app/loadprogress.h"
#include "app/recovery.h"

#include "base/sysutils.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "io/safefile.h"

namespace {

void ApplyFields(TDlgKelvoran& form, TControl& token, const zol::Record& record) {
    if (record.FieldCount > zol::kFieldX)
        token.SetLeft(WrapAdd(record.Number(zol::kFieldX), form.MainImage->Left()));
    if (record.FieldCount > zol::kFieldY)
        token.SetTop(WrapAdd(record.Number(zol::kFieldY), form.MainImage->Top()));
}

void ApplyHint(TControl& token, const std::string& hint) {
    token.Hint = hint;
    if (!hint.empty())
        token.SetShowHint(true);
}

} // namespace

bool TDlgKelvoran::LoadMap(const AnsiString& FileName) {
    if (!FileExists(FileName))
        return false;
    // A board replaced, or cleared by a map that then fails, starts a history of its own.
    FHistory->Clear();
    FItems->Clear();
    MainImage->Stretch = false;
    MainImage->Anchors = akLeft | akTop;
    MainImage->SetAutoSize(true);
    try {
        MainImage->Picture()->LoadFromFile(FileName);
    } catch (const Exception& error) {
        ShowMessage(error.Message);
        return false;
    }
    const int width =
        std::max(FBaseClientWidth, MainImage->Picture()->Width() + MainImage->Left() + 8);
    const int height = MainImage->Picture()->Height() + MainImage->Top() + StatusBar->Height() + 8;
    SetClientSize(width, height);
    FMapName = MapNameOfFile(FileName);
    FMapPath = FileName;
    SetStatus("Map loaded", MapNameForDisplay(FMapName));
    return true;
}

std::string TDlgKelvoran::DocumentBytes() {
    zol::Writer writer(FMapName, FItems->Count());
    const int originX = MainImage->Left();
    const int originY = MainImage->Top();
    for (TObject* item : *FItems) {
        if (auto* player = dynamic_cast<TCSPlayer*>(item)) {
            writer.Player(WrapSub(player->Left(), originX), WrapSub(player->Top(), originY),
                          player->Number(), player->Background(), player->Hint);
        } else if (auto* label = dynamic_cast<TCSBomspot*>(item)) {
            writer.Label(WrapSub(label->Left(), originX), WrapSub(label->Top(), originY),
                         label->GetTextLines()->Text());
        } else if (auto* grenade = dynamic_cast<TCSGrenade*>(item)) {
            writer.Grenade(WrapSub(grenade->Left(), originX), WrapSub(grenade->Top(), originY),
                           grenade->GrenadeType(), grenade->Hint);
        }
    }
    return writer.Take();
}

void TDlgKelvoran::SaveDocument(const AnsiString& FileName) {
    if (FMapName.empty())
        return;
    const std::string bytes = DocumentBytes();
    // The old file is replaced only once the new content is completely on disk.
    try {
        WriteWholeFile(FileName, bytes);
    } catch (const Exception& error) {
        ShowMessage("Save zol : " + error.Message);
        return;
    }
    FFileName = FileName;
    FModified = false;
    FHistory->MarkSaved();
    SetStatus("Zol saved", MapNameForDisplay(FMapName), FFileName);
}

void TDlgKelvoran::LoadStoppedAfterBoardChanged() {
    // The board is no longer what FFileName holds: Save must ask for a name, and replacing or
    // closing the board must ask first.
    FFileName.clear();
    FModified = true;
    FHistory->MarkUnsaved();
}

void TDlgKelvoran::LoadDocument(const AnsiString& FileName) {
    // A save of this file cut short is undone first, so that no mix of two boards is read.
    if (!CheckInterruptedSaves(FileName))
        return;
    std::string content;
    try {
        content = ReadWholeFile(FileName);
    } catch (const Exception& error) {
        ShowMessage("Load zol : " + error.Message);
        return;
    }
    zol::Reader reader(content);
    auto corrupt = [&] { ShowMessage("Corrupt file - " + FileName); };

    std::string field;
    if (!reader.ReadField(field) || field != zol::kMagic) {
        corrupt();
        return;
    }
    if (!reader.ReadField(field)) {
        corrupt();
        return;
    }
    if (field != zol::kVersion) {
        ShowMessage("Zol file is wrong version ; needed 1.0 , got " + AnsiToDisplay(field));
        return;
    }
    std::string mapName;
    if (!reader.ReadField(mapName)) {
        corrupt();
        return;
    }
    const std::optional<FoundMap> map =
        FindMap(mapName, MapFolders(Application->ExeName(), FileName));
    if (!map || !LoadMap(map->Path)) {
        ShowMessage("Map does not exist - " + MapNameForDisplay(mapName));
        if (map)
            LoadStoppedAfterBoardChanged();
        return;
    }
    // The board is named as the file names its map, whatever letter case the bitmap has here.
    if (FMapName != map->MapName) {
        FMapName = map->MapName;
        SetStatus("Map loaded", MapNameForDisplay(FMapName));
    }

    if (!reader.ReadField(field)) {
        corrupt();
        LoadStoppedAfterBoardChanged();
        return;
    }
    const std::optional<std::int32_t> count = zol::CountFromField(field);
    if (!count) {
        corrupt();
        LoadStoppedAfterBoardChanged();
        return;
    }
    TLoadProgress progress(*this);
    zol::Record record;
    for (std::int32_t i = 0; i < *count; ++i) {
        progress.TokensRead(i);
        // Fewer records than counted: the file lost its end, and saving what was read would
        // make that loss permanent without a word.
        if (!reader.ReadRecord(record)) {
            progress.Stopped();
            corrupt();
            LoadStoppedAfterBoardChanged();
            return;
        }
        switch (record.Type) {
        case zol::kPlayerRecord: {
            auto* player = NewPlacedToken(CSPlayer1);
            ApplyFields(*this, *player, record);
            if (record.FieldCount > zol::kPlayerNumber)
                player->SetNumber(record.Number(zol::kPlayerNumber));
            if (record.FieldCount > zol::kPlayerBackground)
                player->SetBackground(record.Number(zol::kPlayerBackground));
            if (record.FieldCount > zol::kPlayerHint)
                ApplyHint(*player, record.Fields[zol::kPlayerHint]);
            break;
        }
        case zol::kLabelRecord: {
            auto* label = NewPlacedToken(CSBomspot1);
            ApplyFields(*this, *label, record);
            if (record.FieldCount > zol::kLabelText)
                label->SetText(record.Fields[zol::kLabelText]);
            break;
        }
        case zol::kGrenadeRecord: {
            auto* grenade = NewPlacedToken(CSGrenade1);
            ApplyFields(*this, *grenade, record);
            if (record.FieldCount > zol::kGrenadeType)
                grenade->SetGrenadeType(static_cast<TGrenadeType>(
                    zol::GrenadeTypeFromField(record.Fields[zol::kGrenadeType])));
            if (record.FieldCount > zol::kGrenadeHint)
                ApplyHint(*grenade, record.Fields[zol::kGrenadeHint]);
            break;
        }
        default:
            // An unknown type byte makes nothing and still counts as a record.
            break;
        }
        if (!record.Complete()) {
            progress.Stopped();
            corrupt();
            LoadStoppedAfterBoardChanged();
            return;
        }
    }
    progress.Finished();
    FModified = false;
    FFileName = FileName;
    SetStatus("Zol loaded", MapNameForDisplay(FMapName), FFileName);
}

void TDlgKelvoran::OpenCommandLineFile() {
    if (Application->ParamCount() > 0)
        LoadDocument(Application->ParamStr(1));
}
