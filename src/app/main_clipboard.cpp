// Cut, Copy, Paste and Duplicate through the system clipboard, so tokens travel between two running
// instances: our own bytes for the program, a picture of the tokens for every other one. Text that
// another program copied pastes as a label. And Copy board as picture, which puts the export
// picture there. Each change to the board is one step.
#include "app/main.h"

#include "app/drawingtools.h"
#include "board/clipbytes.h"
#include "io/ansi.h"
#include "render/boardfile.h"
#include "render/boardpicture.h"
#include "render/tokenpaint.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMimeData>
#include <algorithm>
#include <climits>

namespace {

// Where Paste puts tokens when the pointer is off the board, and where Duplicate puts them:
// beside the originals, so both show.
constexpr int kPasteOffset = 10;

// The box around tokens and the points of drawings in map pixels.
QRect BoundsOf(const board::ClipContent& content) {
    QRect bounds;
    for (const board::Token& token : content.Tokens)
        bounds |= SafeRect(token.X, token.Y, std::max(1, token.Width), std::max(1, token.Height));
    for (const board::Drawing& drawing : content.Drawings)
        for (const board::DrawingPoint& point : drawing.Points)
            bounds |= QRect(point.X, point.Y, 1, 1);
    return bounds;
}

} // namespace

board::ClipContent TDlgKelvoran::SelectedContent() const {
    board::ClipContent content;
    for (board::TokenId id : SelectedIds())
        content.Tokens.push_back(*FDocument.Find(id));
    if (FDrawingTools)
        for (board::DrawingId id : FDrawingTools->Selected())
            if (const board::Drawing* drawing = FDocument.FindDrawing(id))
                content.Drawings.push_back(*drawing);
    return content;
}

bool TDlgKelvoran::HasSelection() const {
    return !SelectedIds().empty() || (FDrawingTools && !FDrawingTools->Selected().empty());
}

void TDlgKelvoran::mnu_CopyClick(TObject*) {
    const board::ClipContent content = SelectedContent();
    if (content.Tokens.empty() && content.Drawings.empty())
        return;
    auto data = std::make_unique<QMimeData>();
    const std::string bytes = board::ClipBytes(content.Tokens, content.Drawings);
    data->setData(QString::fromLatin1(board::kClipMimeType),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Other programs take the selection as it shows on the board.
    const QRect area =
        BoundsOf(content).intersected(QRect(0, 0, FDocument.MapWidth(), FDocument.MapHeight()));
    if (!area.isEmpty())
        data->setImageData(ComposeWhole(FDocument).copy(area));
    QApplication::clipboard()->setMimeData(data.release());
}

void TDlgKelvoran::mnu_CutClick(TObject* Sender) {
    if (!HasSelection())
        return;
    mnu_CopyClick(Sender);
    const std::vector<board::TokenId> ids = SelectedIds();
    TBoardStep step(*FHistory, "Cut");
    for (board::TokenId id : ids)
        FDocument.Remove(id);
    if (FDrawingTools)
        FDrawingTools->DeleteSelected();
    SetModified();
}

void TDlgKelvoran::mnu_PasteClick(TObject*) {
    // Without a map, nothing can be placed, as with a drop.
    if (MainImage->Width() == 0 || MainImage->Height() == 0)
        return;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    board::ClipContent content;
    const QString ours = QString::fromLatin1(board::kClipMimeType);
    if (data->hasFormat(ours)) {
        const QByteArray bytes = data->data(ours);
        if (auto read = board::ReadClipBytes(std::string_view(bytes.constData(), bytes.size())))
            content = std::move(*read);
    }
    std::vector<board::Token>& tokens = content.Tokens;
    const char* stepName = "Paste";
    if (tokens.empty() && content.Drawings.empty() && data->hasText()) {
        QString text = data->text();
        if (text.size() > static_cast<qsizetype>(board::kClipMaxBytes))
            return;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        TStringList lines;
        SplitLabelText(FromQString(text), lines);
        board::Token label = TokenFrom(*CSBomspot_CustomText, OriginX(), OriginY());
        label.Width = 1;
        label.Text = lines.Text();
        MeasureLabelToken(label, CSBomspot_CustomText->Font());
        tokens.push_back(std::move(label));
    }
    if (tokens.empty() && content.Drawings.empty())
        return;

    // At the pointer when it is over the board: the tokens' box centred on it, as a drop centres
    // a token. Elsewhere beside where they were copied from.
    const QRect bounds = BoundsOf(content);
    int left = WrapAdd(bounds.left(), kPasteOffset);
    int top = WrapAdd(bounds.top(), kPasteOffset);
    const QPoint pointer = ClientWidget()->mapFromGlobal(QCursor::pos());
    QRect board = Viewport().isValid() ? Viewport() : ClientWidget()->rect();
    board.setTop(std::max(board.top(), Panel1->Top() + Panel1->Height()));
    board.setBottom(std::min(board.bottom(), StatusBar->Top() - 1));
    if (board.contains(pointer) && ClientWidget()->isVisible()) {
        const QPoint at = BoardPoint(pointer);
        left = WrapSub(WrapSub(at.x(), OriginX()), bounds.width() / 2);
        top = WrapSub(WrapSub(at.y(), OriginY()), bounds.height() / 2);
    }
    PasteTokens(std::move(content), left, top, stepName);
}

void TDlgKelvoran::mnu_DuplicateClick(TObject*) {
    board::ClipContent content = SelectedContent();
    if (content.Tokens.empty() && content.Drawings.empty())
        return;
    const QRect bounds = BoundsOf(content);
    PasteTokens(std::move(content), WrapAdd(bounds.left(), kPasteOffset),
                WrapAdd(bounds.top(), kPasteOffset), "Duplicate");
}

void TDlgKelvoran::PasteTokens(board::ClipContent content, int left, int top,
                               const char* stepName) {
    const QRect bounds = BoundsOf(content);
    const int dx = WrapSub(left, bounds.left());
    const int dy = WrapSub(top, bounds.top());
    std::vector<board::TokenId> made;
    std::vector<board::DrawingId> drawn;
    {
        TBoardStep step(*FHistory, stepName);
        for (board::Token& token : content.Tokens) {
            token.Id = FDocument.NewId();
            token.X = WrapAdd(token.X, dx);
            token.Y = WrapAdd(token.Y, dy);
            made.push_back(token.Id);
            FDocument.Add(std::move(token));
        }
        for (board::Drawing& drawing : content.Drawings) {
            drawing.Id = FDocument.NewDrawingId();
            for (board::DrawingPoint& point : drawing.Points)
                point = {WrapAdd(point.X, dx), WrapAdd(point.Y, dy)};
            drawn.push_back(drawing.Id);
            FDocument.AddDrawingOnTop(std::move(drawing));
        }
        SetModified();
    }
    // What was made is the selection, ready to be moved together.
    SelectIds(made, false);
    if (FDrawingTools) {
        FDrawingTools->SelectAll(false);
        for (board::DrawingId id : drawn)
            FDrawingTools->Select(id, true);
    }
}

void TDlgKelvoran::mnu_CopyPictureClick(TObject*) {
    if (FDocument.MapWidth() <= 0 || FDocument.MapHeight() <= 0) {
        ShowMessage("There is no map to export.");
        return;
    }
    QApplication::clipboard()->setImage(ComposeWhole(FDocument));
}
