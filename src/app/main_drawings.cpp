// Drawings on the board: the tools and the layer that shows them (app/drawingtools.h), made with
// the window, and the drawings a tactics file brings.
#include "app/main.h"

#include "app/drawingtools.h"
#include "board/boardbytes.h"

void TDlgKelvoran::CreateDrawingTools() {
    FDrawingTools = std::make_unique<TDrawingTools>(*this);
    FDrawingTools->CreateMenu(MainMenu1->Items());
}

void TDlgKelvoran::LoadSections(const zol::Sections& sections) {
    board::AddDrawings(FDocument, sections.Drawings);
    board::AddSteps(FDocument, sections.Steps);
}
