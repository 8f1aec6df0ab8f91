// Maps and tactics files: putting a map on the board, writing and reading .zol files, and the
// file named on the command line.
#include "app/main.h"

#include "app/drawingtools.h"
#include "app/loadprogress.h"
#include "app/projectsession.h"
#include "app/recovery.h"

#include "base/sysutils.h"
#include "board/boardbytes.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "io/safefile.h"
#include "render/bitmap.h"
#include "render/boardfile.h"

bool TDlgKelvoran::LoadMap(const AnsiString& FileName) {
    if (!FileExists(FileName))
        return false;
    // A board replaced, or cleared by a map that then fails, starts a history of its own.
    FHistory->Clear();
    FDocument.Clear();
    MainImage->Stretch = false;
    MainImage->Anchors = akLeft | akTop;
    MainImage->SetAutoSize(true);
    try {
        MainImage->Picture()->LoadFromFile(FileName);
    } catch (const Exception& error) {
        MapToDocument();
        ShowMessage(error.Message);
        return false;
    }
    const int width =
        std::max(FBaseClientWidth, MainImage->Picture()->Width() + MainImage->Left() + 8);
    const int height = MainImage->Picture()->Height() + MainImage->Top() + StatusBar->Height() + 8;
    SetClientSize(width, height);
    FDocument.SetMapName(MapNameOfFile(FileName));
    MapToDocument();
    FMapPath = FileName;
    SetStatus("Map loaded", MapNameForDisplay(MapName()));
    return true;
}

void TDlgKelvoran::MapToDocument() {
    const TBitmap* map = MainImage->Picture()->Bitmap();
    FDocument.SetMap(map ? map->Image() : QImage(), MainImage->Width(), MainImage->Height());
    if (FDrawingTools)
        FDrawingTools->FollowMap();
}

std::string TDlgKelvoran::DocumentBytes() { return board::BoardBytes(FDocument); }

void TDlgKelvoran::SaveDocument(const AnsiString& FileName) {
    if (MapName().empty())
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
    SetStatus("Zol saved", MapNameForDisplay(MapName()), FFileName);
    NoteRecent(FFileName);
}

void TDlgKelvoran::LoadStoppedAfterBoardChanged() {
    // The board is no longer what FFileName holds: Save must ask for a name, and replacing or
    // closing the board must ask first.
    FFileName.clear();
    FModified = true;
    FHistory->MarkUnsaved();
}

void TDlgKelvoran::LoadDocument(const AnsiString& FileName, const AnsiString& MapsBeside) {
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
    if (!zol::KnownVersion(field)) {
        ShowMessage("Zol file is wrong version ; needed 1.0 , got " + AnsiToDisplay(field));
        return;
    }
    // A 1.1 file's sections come after its records and complete them: read first.
    BoardSectionsRead sections;
    if (field == zol::kVersion11)
        sections = ReadBoardSections(content, FileName);
    std::string mapName;
    if (!reader.ReadField(mapName)) {
        corrupt();
        return;
    }
    const std::optional<FoundMap> map = FindMap(
        mapName, MapFolders(Application->ExeName(), MapsBeside.empty() ? FileName : MapsBeside));
    if (!map || !LoadMap(map->Path)) {
        ShowMessage("Map does not exist - " + MapNameForDisplay(mapName));
        if (map)
            LoadStoppedAfterBoardChanged();
        return;
    }
    // The board is named as the file names its map, whatever letter case the bitmap has here.
    if (MapName() != map->MapName) {
        FDocument.SetMapName(map->MapName);
        SetStatus("Map loaded", MapNameForDisplay(MapName()));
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
        // A record read only in part makes its token as far as it was read; a place it does not
        // give is the window's corner, where a new control starts.
        if (std::optional<board::Token> token =
                TokenFromRecord(record, WrapSub(0, OriginX()), WrapSub(0, OriginY()))) {
            if (const std::string* typed = record.Complete() ? sections.TextFor(i) : nullptr)
                ApplyTypedText(*token, *typed);
            token->Id = FDocument.NewId();
            FDocument.Add(std::move(*token));
        }
        if (!record.Complete()) {
            progress.Stopped();
            corrupt();
            LoadStoppedAfterBoardChanged();
            return;
        }
    }
    if (sections.Refusal) {
        // Every token was read; what the damaged or unknown sections held is not on the board,
        // so saving it must not replace the file without asking.
        progress.Stopped();
        ShowMessage(*sections.Refusal);
        LoadStoppedAfterBoardChanged();
        return;
    }
    LoadSections(sections.Sections);
    progress.Finished();
    FModified = false;
    FFileName = FileName;
    SetStatus("Zol loaded", MapNameForDisplay(MapName()), FFileName);
    NoteRecent(FFileName);
}

void TDlgKelvoran::OpenCommandLineFile() {
    if (Application->ParamCount() == 0)
        return;
    const AnsiString fileName = ExpandFileName(Application->ParamStr(1));
    // A project opens as one, with its first board.
    if (IsProjectFileName(fileName))
        FProject->Open(fileName);
    else
        LoadDocument(fileName);
}
