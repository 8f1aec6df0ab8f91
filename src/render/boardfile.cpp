/*
 * Reads a zol board file into a document. It checks the magic and version fields, for version 1.1
 * scans the file's sections (typed texts, drawings, steps), finds and loads the named map, then
 * reads the counted token records. Every failure throws EBoardUnreadable with one or more
 * messages. TokenFromRecord fills a token from a record's fields, falling back on template values;
 * ApplyTypedText swaps in a token's UTF-8 text from the sections and measures labels again. The
 * document is Reset only after the map has loaded, so failures before that leave it untouched,
 * while a failure among the records leaves it partly filled.
 */
#include "render/boardfile.h"

#include "base/sysutils.h"
#include "board/boardbytes.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/mapfile.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "io/safefile.h"
#include "render/tokenpaint.h"

#include <algorithm>

namespace {

[[noreturn]] void Unreadable(AnsiString message) {
    throw EBoardUnreadable(std::vector<AnsiString>{std::move(message)});
}

} // namespace

// The label's current size goes in, and MeasureLabel's adjusted width and height are written back
// to the token.
void MeasureLabelToken(board::Token& label, const TFont& font) {
    TStringList lines;
    board::LinesOfText(label.ShownText(), lines);
    int width = label.Width;
    int height = label.Height;
    MeasureLabel(font, lines, width, height, label.ShowsUnicode());
    label.Width = width;
    label.Height = height;
}

// A field at or beyond FieldCount counts as absent and its template value is used; x and y stand
// in when the record lacks coordinates. An unknown record type gives nullopt.
std::optional<board::Token> TokenFromRecord(const zol::Record& record, std::int32_t x,
                                            std::int32_t y) {
    board::Token token;
    const auto has = [&](std::size_t field) { return record.FieldCount > field; };
    token.X = has(zol::kFieldX) ? record.Number(zol::kFieldX) : x;
    token.Y = has(zol::kFieldY) ? record.Number(zol::kFieldY) : y;
    switch (record.Type) {
    case zol::kPlayerRecord:
        token.Kind = board::TokenKind::Player;
        token.Width = PlayerTemplate::Width;
        token.Height = PlayerTemplate::Height;
        token.Number =
            has(zol::kPlayerNumber) ? record.Number(zol::kPlayerNumber) : PlayerTemplate::Number;
        token.Background = has(zol::kPlayerBackground) ? record.Number(zol::kPlayerBackground)
                                                       : PlayerTemplate::Background;
        if (has(zol::kPlayerHint))
            token.Hint = record.Fields[zol::kPlayerHint];
        break;
    case zol::kLabelRecord:
        token.Kind = board::TokenKind::Label;
        token.Width = LabelTemplate::Width;
        token.Height = LabelTemplate::Height;
        token.Background = LabelTemplate::Background;
        if (has(zol::kLabelText)) {
            TStringList lines;
            SplitLabelText(record.Fields[zol::kLabelText], lines);
            token.Text = lines.Text();
            int width = token.Width;
            int height = token.Height;
            // Measured with the palette font in the label template's colour. A label without a
            // text field keeps the template size and a single template line ending in CR LF.
            MeasureLabel(PaletteFont(LabelTemplate::FontColor), lines, width, height);
            token.Width = width;
            token.Height = height;
        } else {
            token.Text = AnsiString(LabelTemplate::Line) + "\r\n";
        }
        break;
    case zol::kGrenadeRecord:
        token.Kind = board::TokenKind::Grenade;
        token.Width = GrenadeTemplate::Width;
        token.Height = GrenadeTemplate::Height;
        token.GrenadeType = has(zol::kGrenadeType)
                                ? zol::GrenadeTypeFromField(record.Fields[zol::kGrenadeType])
                                : std::uint8_t{GrenadeTemplate::Type};
        if (has(zol::kGrenadeHint))
            token.Hint = record.Fields[zol::kGrenadeHint];
        break;
    default:
        return std::nullopt;
    }
    return token;
}

// A binary search over texts sorted by record index; the index is compared as unsigned. It returns
// null when no text belongs to that record.
const std::string* BoardSectionsRead::TextFor(std::int32_t recordIndex) const {
    // The reader keeps them in rising record order.
    const auto index = static_cast<std::uint32_t>(recordIndex);
    const auto it = std::lower_bound(
        Sections.Texts.begin(), Sections.Texts.end(), index,
        [](const zol::UnicodeText& text, std::uint32_t i) { return text.RecordIndex < i; });
    return it != Sections.Texts.end() && it->RecordIndex == index ? &it->Utf8 : nullptr;
}

namespace {

// A tag as a message shows it: printable ASCII as it is, any other byte in hex.
AnsiString TagForDisplay(std::string_view tag) {
    // Each byte outside printable ASCII is shown as "\x" followed by two uppercase hex digits,
    // high nibble first.
    static const char digits[] = "0123456789ABCDEF";
    AnsiString shown;
    for (const char c : tag) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[b >> 4];
            shown += digits[b & 15];
        }
    }
    return shown;
}

} // namespace

// Scans the whole content with a record callback that does nothing, only collecting sections and
// the tag where scanning stopped. Only a damaged or unknown section sets Refusal; every other stop
// leaves it empty.
BoardSectionsRead ReadBoardSections(std::string_view content, const AnsiString& fileName) {
    BoardSectionsRead read;
    zol::Header header;
    std::size_t position = 0;
    std::string tag;
    const zol::ScanStop stop = zol::Scan(
        content, header, [](const zol::Record&) {}, position, &read.Sections, &tag);
    if (stop == zol::ScanStop::SectionDamaged)
        read.Refusal =
            "Corrupt file - " + fileName + " : its " + TagForDisplay(tag) + " section is damaged";
    else if (stop == zol::ScanStop::SectionUnknown)
        read.Refusal = "Zol file has a section this version cannot read (" + TagForDisplay(tag) +
                       ") - " + fileName;
    return read;
}

// A non-label token just stores the text. A label is split into lines and reset to the template
// size before measuring, so the size of its 8-bit text does not carry over.
void ApplyTypedText(board::Token& token, const std::string& utf8) {
    if (token.Kind != board::TokenKind::Label) {
        token.Unicode = utf8;
        return;
    }
    TStringList lines;
    SplitLabelText(utf8, lines);
    token.Unicode = lines.Text();
    token.Width = LabelTemplate::Width;
    token.Height = LabelTemplate::Height;
    MeasureLabelToken(token, PaletteFont(LabelTemplate::FontColor));
}

void ReadBoardFile(const AnsiString& fileName, const std::vector<AnsiString>& mapFolders,
                   board::Document& document) {
    std::string content;
    try {
        content = ReadWholeFile(fileName);
    } catch (const Exception& error) {
        // A file that cannot be read is reported with the reader's message after "Load zol : ".
        Unreadable("Load zol : " + error.Message);
    }
    const AnsiString corrupt = "Corrupt file - " + fileName;
    zol::Reader reader(content);
    std::string field;
    // The first field must be the magic and the second a known version; a missing field is
    // reported as a corrupt file.
    if (!reader.ReadField(field) || field != zol::kMagic)
        Unreadable(corrupt);
    if (!reader.ReadField(field))
        Unreadable(corrupt);
    if (!zol::KnownVersion(field))
        Unreadable("Zol file is wrong version ; needed 1.0 , got " + AnsiToDisplay(field));
    BoardSectionsRead sections;
    // Only version 1.1 files are scanned for sections, in a pass over the whole content separate
    // from the field reader. A refused section stops the load before the map is looked up.
    if (field == zol::kVersion11) {
        sections = ReadBoardSections(content, fileName);
        // A picture without the damaged part would not be the board's.
        if (sections.Refusal)
            Unreadable(*sections.Refusal);
    }
    std::string mapName;
    if (!reader.ReadField(mapName))
        Unreadable(corrupt);
    const AnsiString missing = "Map does not exist - " + MapNameForDisplay(mapName);
    const std::optional<FoundMap> map = FindMap(mapName, mapFolders);
    if (!map)
        Unreadable(missing);
    QImage picture;
    try {
        picture = ReadMapFile(map->Path);
    } catch (const Exception& error) {
        // A map that is found but cannot be read gives two messages: the reader's own and the
        // missing-map one.
        throw EBoardUnreadable({error.Message, missing});
    }
    document.Reset(mapName, picture, picture.width(), picture.height());

    if (!reader.ReadField(field))
        Unreadable(corrupt);
    // The record count field must parse, or the file counts as corrupt.
    const std::optional<std::int32_t> counted = zol::CountFromField(field);
    if (!counted)
        Unreadable(corrupt);
    const std::int32_t count = *counted;
    zol::Record record;
    // i counts every record, including those TokenFromRecord skips, so it matches the record index
    // used as the key for the section texts.
    for (std::int32_t i = 0; i < count; ++i) {
        if (!reader.ReadRecord(record) || !record.Complete())
            Unreadable(corrupt);
        // 0, 0 are the coordinates a record without its own takes.
        if (std::optional<board::Token> token = TokenFromRecord(record, 0, 0)) {
            if (const std::string* typed = sections.TextFor(i))
                ApplyTypedText(*token, *typed);
            token->Id = document.NewId();
            document.Add(std::move(*token));
        }
    }
    // Drawings and steps are added only after every token is in the document.
    board::AddDrawings(document, sections.Sections.Drawings);
    board::AddSteps(document, sections.Sections.Steps);
}
