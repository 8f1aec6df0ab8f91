#include "render/boardfile.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/mapfile.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "io/safefile.h"

#include <QDir>

namespace {

[[noreturn]] void Unreadable(AnsiString message) {
    throw EBoardUnreadable(std::vector<AnsiString>{std::move(message)});
}

} // namespace

BoardDocument::BoardDocument()
    : FPlayerFont(PaletteFont(PlayerTemplate::FontColor)),
      FLabelFont(PaletteFont(LabelTemplate::FontColor)) {
    Scene.Map = &Map;
}

void BoardDocument::AddToken(const zol::Record& record) {
    BoardToken token;
    const auto has = [&](std::size_t field) { return record.FieldCount > field; };
    if (has(zol::kFieldX))
        token.Box.X = record.Number(zol::kFieldX);
    if (has(zol::kFieldY))
        token.Box.Y = record.Number(zol::kFieldY);
    switch (record.Type) {
    case zol::kPlayerRecord:
        token.Kind = TokenKind::Player;
        token.Box.Width = PlayerTemplate::Width;
        token.Box.Height = PlayerTemplate::Height;
        token.Font = &FPlayerFont;
        token.Number =
            has(zol::kPlayerNumber) ? record.Number(zol::kPlayerNumber) : PlayerTemplate::Number;
        token.Background = has(zol::kPlayerBackground) ? record.Number(zol::kPlayerBackground)
                                                       : PlayerTemplate::Background;
        break;
    case zol::kLabelRecord: {
        token.Kind = TokenKind::Label;
        token.Box.Width = LabelTemplate::Width;
        token.Box.Height = LabelTemplate::Height;
        token.Font = &FLabelFont;
        token.Background = LabelTemplate::Background;
        TStringList& lines = FLines.emplace_back();
        if (has(zol::kLabelText)) {
            SplitLabelText(record.Fields[zol::kLabelText], lines);
            MeasureLabel(FLabelFont, lines, token.Box.Width, token.Box.Height);
        } else {
            lines.Add(LabelTemplate::Line);
        }
        token.Lines = &lines;
        break;
    }
    case zol::kGrenadeRecord:
        token.Kind = TokenKind::Grenade;
        token.Box.Width = GrenadeTemplate::Width;
        token.Box.Height = GrenadeTemplate::Height;
        token.GrenadeType = has(zol::kGrenadeType)
                                ? zol::GrenadeTypeFromField(record.Fields[zol::kGrenadeType])
                                : std::uint8_t{GrenadeTemplate::Type};
        break;
    default:
        return;
    }
    Scene.Tokens.push_back(token);
}

std::unique_ptr<BoardDocument> ReadBoardDocument(const AnsiString& fileName,
                                                 const std::vector<AnsiString>& mapFolders) {
    std::string content;
    try {
        content = ReadWholeFile(fileName);
    } catch (const Exception& error) {
        Unreadable("Load zol : " + error.Message);
    }
    const AnsiString corrupt = "Corrupt file - " + fileName;
    zol::Reader reader(content);
    std::string field;
    if (!reader.ReadField(field) || field != zol::kMagic)
        Unreadable(corrupt);
    if (!reader.ReadField(field))
        Unreadable(corrupt);
    if (field != zol::kVersion)
        Unreadable("Zol file is wrong version ; needed 1.0 , got " + AnsiToDisplay(field));
    auto document = std::make_unique<BoardDocument>();
    if (!reader.ReadField(document->MapName))
        Unreadable(corrupt);
    const AnsiString missing = "Map does not exist - " + MapNameForDisplay(document->MapName);
    const std::optional<FoundMap> map = FindMap(document->MapName, mapFolders);
    if (!map)
        Unreadable(missing);
    try {
        document->Map = ReadMapFile(map->Path);
    } catch (const Exception& error) {
        throw EBoardUnreadable({error.Message, missing});
    }
    document->Scene.Width = document->Map.width();
    document->Scene.Height = document->Map.height();

    if (!reader.ReadField(field))
        Unreadable(corrupt);
    const std::optional<std::int32_t> counted = zol::CountFromField(field);
    if (!counted)
        Unreadable(corrupt);
    const std::int32_t count = *counted;
    zol::Record record;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!reader.ReadRecord(record) || !record.Complete())
            Unreadable(corrupt);
        document->AddToken(record);
    }
    return document;
}
