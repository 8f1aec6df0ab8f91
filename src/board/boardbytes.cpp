#include "board/boardbytes.h"

#include "format/zolformat.h"

namespace board {

zol::DrawingRecord DrawingRecordOf(const Drawing& drawing) {
    zol::DrawingRecord record;
    record.Tool = drawing.Tool;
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
        drawing.Id = document.NewDrawingId();
        document.AddDrawingOnTop(std::move(drawing));
    }
}

zol::Sections BoardSections(const Document& document) {
    zol::Sections sections;
    for (int i = 0; i < document.Count(); ++i)
        if (const Token& token = document.At(i); !token.Unicode.empty())
            sections.Texts.push_back({static_cast<std::uint32_t>(i), token.Unicode});
    for (const Drawing& drawing : document.Drawings())
        sections.Drawings.push_back(DrawingRecordOf(drawing));
    return sections;
}

std::string BoardBytes(const Document& document) {
    const zol::Sections sections = BoardSections(document);
    // A board that needs nothing of 1.1 stays readable by every older program.
    zol::Writer writer(document.MapName(), document.Count(),
                       sections.Empty() ? zol::kHeader : zol::kHeader11);
    for (int i = 0; i < document.Count(); ++i) {
        const Token& token = document.At(i);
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
    if (!sections.Empty())
        writer.Append(zol::WriteSections(sections));
    return writer.Take();
}

} // namespace board
