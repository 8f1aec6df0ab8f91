// The Edit menu: selecting, deleting and aligning the placed tokens as a group.
#include "app/main.h"

#include "app/drawingtools.h"

namespace {

const char* const kNoneSelected =
    "No items selected. Use CTRL + left mousebutton to (de)select an item.";

} // namespace

// Selecting is no change to the board: none of the three marks it as modified.
void TDlgKelvoran::mnu_SelectAllClick(TObject*) {
    for (TObject* item : *FItems)
        SetTokenSelected(item, true);
    FDrawingTools->SelectAll(true);
}

void TDlgKelvoran::mnu_UnselectallClick(TObject*) {
    for (TObject* item : *FItems)
        SetTokenSelected(item, false);
    FDrawingTools->SelectAll(false);
}

void TDlgKelvoran::mnu_ReverseSelectClick(TObject*) {
    for (TObject* item : *FItems)
        SetTokenSelected(item, !IsSelectedToken(item));
    FDrawingTools->ReverseSelection();
}

void TDlgKelvoran::mnu_DeleteAllItemsClick(TObject*) {
    if (FItems->Count() == 0 && FDocument.DrawingCount() == 0) {
        Application->MessageBox("No items to delete.", "Delete", MB_OK);
        return;
    }
    // The question comes before the search, so a board without a selection is asked about too.
    if (Application->MessageBox("Delete selected items ?", "Delete", MB_YESNO) != IDYES)
        return;
    TBoardStep step(*FHistory, "Delete");
    int removed = 0;
    int index = 0;
    while (index < FItems->Count()) {
        if (IsSelectedToken(FItems->Items(index))) {
            // The next token moves up into this place; the history keeps the removed one.
            FDocument.Remove(FDocument.At(index).Id);
            ++removed;
        } else {
            ++index;
        }
    }
    removed += FDrawingTools->DeleteSelected();
    if (removed == 0) {
        Application->MessageBox(kNoneSelected, "Delete", MB_OK);
        return;
    }
    SetModified();
}

void TDlgKelvoran::Deleteallitems1Click(TObject*) {
    if (FItems->Count() == 0 && FDocument.DrawingCount() == 0) {
        Application->MessageBox("No items to delete.", "Delete", MB_OK);
        return;
    }
    if (Application->MessageBox("Delete all items ?", "Delete", MB_YESNO) != IDYES)
        return;
    // From the last entry to the first, as clearing the list frees them; the history keeps them.
    TBoardStep step(*FHistory, "Delete All");
    for (int index = FDocument.Count() - 1; index >= 0; --index)
        FDocument.Remove(FDocument.At(index).Id);
    FDrawingTools->DeleteAll();
    SetModified();
}

void TDlgKelvoran::mnu_AlignLeftClick(TObject*) { Align(true, true); }

// Lines up the left edges on the rightmost one; the right edges stay ragged.
void TDlgKelvoran::mnu_AlignRightClick(TObject*) { Align(true, false); }

void TDlgKelvoran::mnu_AlignTopClick(TObject*) { Align(false, true); }

// Lines up the top edges on the lowest one.
void TDlgKelvoran::mnu_AlignBottomClick(TObject*) { Align(false, false); }

void TDlgKelvoran::Align(bool horizontal, bool smallest) {
    if (FItems->Count() == 0) {
        Application->MessageBox("No items to align.", "Align", MB_OK);
        return;
    }
    bool found = false;
    int target = 0;
    for (TObject* item : *FItems) {
        if (!IsSelectedToken(item))
            continue;
        const auto* token = static_cast<const TControl*>(item);
        const int value = horizontal ? token->Left() : token->Top();
        if (!found || (smallest ? value < target : value > target))
            target = value;
        found = true;
    }
    if (!found) {
        Application->MessageBox(kNoneSelected, "Align", MB_OK);
        return;
    }
    TBoardStep step(*FHistory, horizontal ? (smallest ? "Align Left" : "Align Right")
                                          : (smallest ? "Align Top" : "Align Bottom"));
    for (TObject* item : *FItems) {
        if (!IsSelectedToken(item))
            continue;
        auto* token = static_cast<TTokenControl*>(item);
        if (horizontal)
            MoveToken(token, target, token->Top());
        else
            MoveToken(token, token->Left(), target);
    }
    // Also when nothing actually moved.
    SetModified();
}
