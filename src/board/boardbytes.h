// A board as the bytes of a tactics file: the map's name, then every token in item-list order,
// positions relative to the map (.zol 1.0); a board with drawings or with text that Windows-1252
// cannot hold adds the sections of 1.1 after them.
#pragma once

#include "board/boarddocument.h"

#include "format/zolsections.h"

#include <string>

namespace board {

// A drawing as the file stores it, and back (without an id, which the document gives).
zol::DrawingRecord DrawingRecordOf(const Drawing& drawing);
Drawing DrawingOfRecord(const zol::DrawingRecord& record);

// Puts the drawings a file holds on the board, on top of those there, each with a fresh id.
void AddDrawings(Document& document, const std::vector<zol::DrawingRecord>& drawings);

// Gives a board read from a file, each token and drawing of it shown, the file's steps, and shows
// the first. Nothing for a file without steps.
void AddSteps(Document& document, const zol::StepRecords& steps);

// What the 1.1 sections of the board hold; empty for a board that is saved as 1.0.
zol::Sections BoardSections(const Document& document);

std::string BoardBytes(const Document& document);

} // namespace board
