#include "render/boardfile.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/bmpfile.h"
#include "io/fileutils.h"
#include "io/safefile.h"

#include <QDir>

namespace {

// A map name comes from a file: it names a bitmap inside a maps folder and nothing else.
bool IsPlainMapName(const AnsiString& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\:") == AnsiString::npos;
}

AnsiString FindInFolder(const AnsiString& folder, const AnsiString& fileName) {
    const AnsiString exact = folder + "/" + fileName;
    if (FileExists(exact))
        return exact;
    const QDir dir(ToNativePath(folder));
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        const AnsiString candidate = FromNativePath(entry);
        if (SameText(candidate, fileName) && FileExists(folder + "/" + candidate))
            return folder + "/" + candidate;
    }
    return {};
}

// The count as the writer writes it: an optional minus and digits. Anything else, or a negative
// number, leaves the number of records unknown.
bool IsRecordCount(const std::string& field) {
    std::size_t at = field.size() > 1 && field[0] == '-' ? 1 : 0;
    if (at == field.size())
        return false;
    for (; at < field.size(); ++at)
        if (field[at] < '0' || field[at] > '9')
            return false;
    return StrToIntDef(field, -1) >= 0;
}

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

AnsiString LocateMap(const std::vector<AnsiString>& folders, const AnsiString& storedName) {
    if (!IsPlainMapName(storedName))
        return {};
    const AnsiString fileName = ChangeFileExt(storedName, ".bmp");
    for (const AnsiString& folder : folders)
        if (AnsiString found = FindInFolder(folder, fileName); !found.empty())
            return found;
    return {};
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
        Unreadable("Zol file is wrong version ; needed 1.0 , got " + field);
    auto document = std::make_unique<BoardDocument>();
    if (!reader.ReadField(document->MapName))
        Unreadable(corrupt);
    const AnsiString missing = "Map does not exist - " + document->MapName;
    const AnsiString mapPath = LocateMap(mapFolders, document->MapName);
    if (mapPath.empty())
        Unreadable(missing);
    try {
        document->Map = ReadBitmapFile(mapPath);
    } catch (const Exception& error) {
        throw EBoardUnreadable({error.Message, missing});
    }
    document->Scene.Width = document->Map.width();
    document->Scene.Height = document->Map.height();

    if (!reader.ReadField(field) || !IsRecordCount(field))
        Unreadable(corrupt);
    const std::int32_t count = StrToIntDef(field, 0);
    zol::Record record;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!reader.ReadRecord(record) || !record.Complete())
            Unreadable(corrupt);
        document->AddToken(record);
    }
    return document;
}
