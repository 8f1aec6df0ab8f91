// A project's playbook as one PDF: a contents page listing the boards, then each board's picture
// under its title and its map's name. Drawn with QPdfWriter, without widgets, for the window and
// the command line alike.
#pragma once

#include "base/types.h"

#include <QImage>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

namespace board {
class Document;
} // namespace board

struct TPdfBoard {
    QString Title;
    // The board's file as the contents page names it.
    QString FileName;
};

// One page a board gives the playbook: its picture, and for a board of several steps (or a titled
// one) which step it is ("Step 2 of 3: Execute").
struct TBoardPage {
    QImage Picture;
    QString Step;
};

// The pages one board gives the playbook, in order: one picture, or one per step, each with the
// step's number and title. The board shows the step it showed before when they are made.
std::vector<TBoardPage> BoardPages(board::Document& document);

// Fills the document with board `index`, or throws an Exception whose Message says why it cannot.
using TPdfBoardLoader = std::function<void(std::size_t index, board::Document& document)>;
// Called before board `index` (of `total`) is read, and once more with index == total at the end.
using TPdfProgress = std::function<void(std::size_t index, std::size_t total)>;

// Page geometry, in points (1/72 inch): A4 landscape, the picture's top-left corner at
// (kPdfMargin, kPdfPictureTop) and drawn one point per pixel unless it must shrink to fit.
inline constexpr int kPdfMargin = 36;
inline constexpr int kPdfPictureTop = 96;

// Writes the PDF through the safe writer. A board that cannot be read gets a page that says why,
// so the pages keep their order; the messages come back, one for each such board, in order, each
// after the board's FileName and ": ".
// Throws what the file writer throws.
std::vector<AnsiString> ExportProjectPdf(const AnsiString& fileName, const QString& title,
                                         const std::vector<TPdfBoard>& boards,
                                         const TPdfBoardLoader& load,
                                         const TPdfProgress& progress = {});
