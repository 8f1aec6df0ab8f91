/*
 * Converts between board drawings and the file's drawing records, and builds what a board writes.
 * Collect gathers the tokens and drawings to save into a FileBoard. SectionsOf turns the Unicode
 * texts, drawings and steps into 1.1 sections. BoardBytes writes the tokens through zol::Writer
 * and appends the sections only when some exist. AddDrawings and AddSteps go the other way,
 * putting what a file held onto a Document.
 */
#include "board/boardbytes.h"

#include "format/zolformat.h"

namespace board {

zol::DrawingRecord DrawingRecordOf(const Drawing& drawing) {
    zol::DrawingRecord record;
    record.Tool = drawing.Tool;
    // Only the low 24 bits are kept, so a system colour's top bit never reaches the file.
    record.Color = static_cast<std::uint32_t>(drawing.Style.Color) & 0x00FFFFFFu;
    record.Width = drawing.Style.Width;
    record.Dash = drawing.Style.Dash;
    record.End = drawing.Style.End;
    record.Points = drawing.Points;
    return record;
}

Drawing DrawingOfRecord(const zol::DrawingRecord& record) {
    Drawing drawing;
    drawing.Tool = record.Tool;
    drawing.Style = {static_cast<TColor>(record.Color), record.Width, record.Dash, record.End};
    drawing.Points = record.Points;
    return drawing;
}

void AddDrawings(Document& document, const std::vector<zol::DrawingRecord>& drawings) {
    for (const zol::DrawingRecord& record : drawings) {
        Drawing drawing = DrawingOfRecord(record);
        // Each drawing is appended on top, so the file's order becomes the stacking order above
        // the board's own drawings.
        drawing.Id = document.NewDrawingId();
        document.AddDrawingOnTop(std::move(drawing));
    }
}

namespace {

// What the file holds: on a board of one step the board itself; on a board of several, every
// token of every step in the whole item list, each at its place in the first step that shows it,
// and every drawing.
struct FileBoard {
    std::vector<const Token*> Tokens;
    std::vector<Token> Placed;
    std::vector<const Drawing*> Drawings;
    zol::StepRecords Steps;
    StepTable Table;
};

void Collect(const Document& document, FileBoard& file) {
    if (!document.Backstage()) {
        file.Tokens.reserve(static_cast<std::size_t>(document.Count()));
        for (int i = 0; i < document.Count(); ++i)
            file.Tokens.push_back(&document.At(i));
        for (const Drawing& drawing : document.Drawings())
            file.Drawings.push_back(&drawing);
        return;
    }
    // The table is copied into file so that the Drawings pointers into it stay valid for as long
    // as file lives.
    file.Table = document.Steps();
    const StepTable& table = file.Table;
    file.Steps.Titles = table.Titles;
    // Reserved to the full count so that push_back never reallocates, since Tokens holds the
    // addresses of Placed's elements.
    file.Placed.reserve(table.List.size());
    for (TokenId id : table.List) {
        Token token = table.Tokens.at(id);
        const auto& places = table.Places.at(id);
        auto& records = file.Steps.Tokens.emplace_back();
        bool placed = false;
        for (const StepPlace& place : places) {
            // Hidden steps store 0, 0. The token's own X and Y take its first shown place; a token
            // shown in no step keeps the values from the table.
            records.push_back({place.Shown, place.Shown ? place.X : 0, place.Shown ? place.Y : 0});
            if (place.Shown && !placed) {
                token.X = place.X;
                token.Y = place.Y;
                placed = true;
            }
        }
        file.Placed.push_back(std::move(token));
        file.Tokens.push_back(&file.Placed.back());
    }
    for (DrawingId id : table.DrawingOrder) {
        file.Drawings.push_back(&table.Drawings.at(id));
        file.Steps.Drawings.push_back(table.DrawingShown.at(id));
    }
}

zol::Sections SectionsOf(const FileBoard& file) {
    zol::Sections sections;
    // A text's index is its token's place in Tokens, the same order in which BoardBytes writes the
    // tokens.
    for (std::size_t i = 0; i < file.Tokens.size(); ++i)
        if (const Token& token = *file.Tokens[i]; !token.Unicode.empty())
            sections.Texts.push_back({static_cast<std::uint32_t>(i), token.Unicode});
    for (const Drawing* drawing : file.Drawings)
        sections.Drawings.push_back(DrawingRecordOf(*drawing));
    sections.Steps = file.Steps;
    return sections;
}

} // namespace

void AddSteps(Document& document, const zol::StepRecords& steps) {
    if (steps.Titles.empty())
        return;
    StepTable table = document.Steps();
    const std::size_t count = steps.Titles.size();
    table.Titles = steps.Titles;
    // File records pair with the board's item list by position; tokens beyond either count keep
    // what the table had.
    for (std::size_t i = 0; i < table.List.size() && i < steps.Tokens.size(); ++i) {
        auto& places = table.Places.at(table.List[i]);
        places.assign(count, {});
        for (std::size_t step = 0; step < count; ++step) {
            const zol::StepPlaceRecord& place = steps.Tokens[i][step];
            places[step] = {place.X, place.Y, place.Shown};
        }
    }
    // Drawing visibility pairs with DrawingOrder by position in the same way.
    for (std::size_t i = 0; i < table.DrawingOrder.size() && i < steps.Drawings.size(); ++i)
        table.DrawingShown.at(table.DrawingOrder[i]) = steps.Drawings[i];
    table.Current = 0;
    document.LoadSteps(table);
}

zol::Sections BoardSections(const Document& document) {
    FileBoard file;
    Collect(document, file);
    return SectionsOf(file);
}

std::string BoardBytes(const Document& document) {
    FileBoard file;
    Collect(document, file);
    const zol::Sections sections = SectionsOf(file);
    const int count = static_cast<int>(file.Tokens.size());
    // A board that needs nothing of 1.1 stays readable by every older program.
    zol::Writer writer(document.MapName(), count, sections.Empty() ? zol::kHeader : zol::kHeader11);
    for (const Token* placed : file.Tokens) {
        const Token& token = *placed;
        switch (token.Kind) {
        case TokenKind::Player:
            writer.Player(token.X, token.Y, token.Number, token.Background, token.Hint);
            break;
        case TokenKind::Label:
            writer.Label(token.X, token.Y, token.Text);
            break;
        case TokenKind::Grenade:
            writer.Grenade(token.X, token.Y, token.GrenadeType, token.Hint);
            break;
        }
    }
    // The header choice above and this test use the same Empty, so a 1.0 header never precedes
    // sections.
    if (!sections.Empty())
        writer.Append(zol::WriteSections(sections));
    return writer.Take();
}

} // namespace board
