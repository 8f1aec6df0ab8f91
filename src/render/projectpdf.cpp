/*
 * Builds a project's playbook as a PDF in memory: a contents page, then each board's pictures from
 * BoardPages, or a page saying why a board could not be loaded. TPdfPages holds the one writer and
 * painter for the whole run. Every page is opened through its Begin, and End must come before the
 * buffer is read. The file is written through TSafeFileWriter only once the whole PDF is in the
 * buffer.
 */
#include "render/projectpdf.h"

#include "board/boarddocument.h"
#include "io/ansi.h"
#include "io/mapname.h"
#include "io/safefile.h"
#include "render/boardpicture.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// Used for the page-break test on the contents page and for the gap under its heading.
constexpr int kContentsLineHeight = 18;

QFont PdfFont(int points, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

class TPdfPages {
public:
    TPdfPages(QIODevice* device, const QString& title) : FWriter(device) {
        // The document's details go in before the first page is begun.
        FWriter.setTitle(title);
        // At 72 dots per inch, one device unit is one point, so kPdfMargin and kPdfPictureTop can
        // be used directly as coordinates.
        FWriter.setResolution(72);
        // A4 rounded to whole points: with A4's own 595.28 the picture's rows would sit off the
        // pixel grid of a page drawn at 72 dots per inch, and every pixel would be resampled.
        FWriter.setPageLayout(
            QPageLayout(QPageSize(QSize(595, 842), QStringLiteral("A4"), QPageSize::ExactMatch),
                        QPageLayout::Landscape, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        FWriter.setCreator(QStringLiteral("Kelvoran"));
        // The painter stays active on the writer across all pages. Beginning it opens the first
        // page, and later pages come only from newPage.
        FPainter.begin(&FWriter);
        // The board's pixels go into the file as they are, not re-compressed as a photograph.
        FPainter.setRenderHint(QPainter::LosslessImageRendering);
    }

    QPainter& Painter() { return FPainter; }
    QRect Page() const { return QRect(0, 0, FWriter.width(), FWriter.height()); }

    // Every page but the first starts with a new page.
    void Begin() {
        // The first call skips newPage because the painter's begin already opened a page. Calls 1,
        // 2 and 3 give newPage only on 2 and 3.
        if (FPages++ > 0)
            FWriter.newPage();
    }

    // Draws a line of text at the top of the page area below `top`; returns the next line's top.
    int Line(const QString& text, int top, const QFont& font) {
        FPainter.setFont(font);
        FPainter.setPen(Qt::black);
        // Measured against the writer, so heights are in its points and not in screen pixels.
        const QFontMetrics metrics(font, &FWriter);
        const int width = Page().width() - 2 * kPdfMargin;
        FPainter.drawText(QRect(kPdfMargin, top, width, metrics.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          metrics.elidedText(text, Qt::ElideRight, width));
        // The next line's top is the text's height plus a 4-point gap.
        return top + metrics.height() + 4;
    }

    void End() { FPainter.end(); }

private:
    QPdfWriter FWriter;
    QPainter FPainter;
    int FPages = 0;
};

void ContentsPages(TPdfPages& pages, const QString& title, const std::vector<TPdfBoard>& boards) {
    pages.Begin();
    int top = pages.Line(title.isEmpty() ? QStringLiteral("Playbook") : title, kPdfMargin,
                         PdfFont(18, true));
    top += kContentsLineHeight / 2;
    const int bottom = pages.Page().height() - kPdfMargin;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        // In landscape the page is 595 points high, so bottom is 559. A line starting at 545 or
        // lower still fits; a line starting at 546 moves to a new page at the margin.
        if (top + kContentsLineHeight > bottom) {
            pages.Begin();
            top = kPdfMargin;
        }
        const TPdfBoard& board = boards[i];
        // Untitled boards are listed by file name alone; titled ones get the file name in brackets
        // after the title.
        const QString name = board.Title.isEmpty() ? board.FileName : board.Title;
        QString line = QStringLiteral("%1. %2").arg(i + 1).arg(name);
        if (!board.Title.isEmpty())
            line += QStringLiteral("  (%1)").arg(board.FileName);
        top = pages.Line(line, top, PdfFont(11));
    }
}

void BoardPage(TPdfPages& pages, const TPdfBoard& board, const QString& mapName,
               const TBoardPage& boardPage) {
    const QImage& picture = boardPage.Picture;
    pages.Begin();
    QString heading = board.Title.isEmpty() ? board.FileName : board.Title;
    if (!boardPage.Step.isEmpty())
        heading += QStringLiteral(" \u2013 ") + boardPage.Step;
    int top = pages.Line(heading, kPdfMargin, PdfFont(16, true));
    // Its returned top is not used: the picture always starts at kPdfPictureTop.
    pages.Line(QStringLiteral("Map: %1").arg(mapName), top, PdfFont(11));
    const QRect page = pages.Page();
    // Room is 842 − 72 = 770 by 595 − 96 − 36 = 463. A 1000 × 500 picture shrinks to 770 × 385.
    const QSize room(page.width() - 2 * kPdfMargin, page.height() - kPdfPictureTop - kPdfMargin);
    QSize size = picture.size();
    // Pictures that already fit are never enlarged, so they keep one point per pixel.
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room, Qt::KeepAspectRatio);
    pages.Painter().drawImage(QRect(QPoint(kPdfMargin, kPdfPictureTop), size), picture);
}

void MissingPage(TPdfPages& pages, const TPdfBoard& board, const AnsiString& why) {
    pages.Begin();
    const int top = pages.Line(board.Title.isEmpty() ? board.FileName : board.Title, kPdfMargin,
                               PdfFont(16, true));
    pages.Line(DisplayToQString(why), top, PdfFont(11));
}

} // namespace

std::vector<TBoardPage> BoardPages(board::Document& document) {
    const int count = document.StepCount();
    // A board without Backstage gives exactly one page with an empty step caption, which BoardPage
    // leaves out of the heading.
    if (!document.Backstage())
        return {{ComposeWhole(document), QString()}};
    // GoToStep changes the shown step, so the step shown on entry is saved here and restored after
    // the loop.
    const int shown = document.CurrentStep();
    std::vector<TBoardPage> pages;
    for (int step = 0; step < count; ++step) {
        document.GoToStep(step);
        QString caption = QStringLiteral("Step %1 of %2").arg(step + 1).arg(count);
        if (const std::string& title = document.StepTitle(step); !title.empty())
            caption += QStringLiteral(": ") + QString::fromStdString(title);
        pages.push_back({ComposeWhole(document), caption});
    }
    document.GoToStep(shown);
    return pages;
}

std::vector<AnsiString> ExportProjectPdf(const AnsiString& fileName, const QString& title,
                                         const std::vector<TPdfBoard>& boards,
                                         const TPdfBoardLoader& load,
                                         const TPdfProgress& progress) {
    std::vector<AnsiString> failures;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // This block ends the painter and destroys the writer before the buffer's bytes are read.
        TPdfPages pages(&buffer, title);
        ContentsPages(pages, title, boards);
        for (std::size_t i = 0; i < boards.size(); ++i) {
            if (progress)
                progress(i, boards.size());
            // Each board loads into a fresh document, so nothing carries over from a board that
            // failed.
            board::Document document;
            try {
                load(i, document);
            } catch (const Exception& error) {
                // The same message goes both to the returned list and onto the board's own page,
                // keeping the page order intact.
                failures.push_back(DisplayFromQString(boards[i].FileName) + ": " + error.Message);
                MissingPage(pages, boards[i], error.Message);
                continue;
            }
            const QString mapName = DisplayToQString(MapNameForDisplay(document.MapName()));
            for (const TBoardPage& page : BoardPages(document))
                BoardPage(pages, boards[i], mapName, page);
        }
        pages.End();
    }
    // This is the closing call with index equal to total, made only after the PDF is finished.
    if (progress)
        progress(boards.size(), boards.size());
    const QByteArray& bytes = buffer.data();
    TSafeFileWriter file(ToNativePath(fileName), fileName);
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.Commit();
    return failures;
}
