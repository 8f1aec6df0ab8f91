// Undo and redo of every change to the board. A handler opens a step, notes each token before
// it changes, and the step joins the history when the handler is done. A step keeps only what
// it changed: the old and new places of the tokens it moved, the old and new text of the token
// it edited, and the tokens it took off the board, which it holds until they come back or the
// step is forgotten.
#pragma once

#include "base/types.h"

#include <functional>
#include <memory>

class QUndoStack;
class TControl;
class TDlgKelvoran;
class TBoardStep;
struct TStepRecord;

class TBoardHistory {
public:
    // The oldest steps are forgotten beyond this many; each step holds only what it changed.
    static constexpr int kStepLimit = 100;

    explicit TBoardHistory(TDlgKelvoran& board);
    ~TBoardHistory();
    TBoardHistory(const TBoardHistory&) = delete;
    TBoardHistory& operator=(const TBoardHistory&) = delete;

    bool CanUndo() const;
    bool CanRedo() const;
    // The names of the steps that Undo and Redo would take ("Move", "Delete"), or empty.
    AnsiString UndoName() const;
    AnsiString RedoName() const;
    void Undo();
    void Redo();
    // Forgets every step, freeing the tokens that only the history still held.
    void Clear();
    // How many steps are kept, done and undone.
    int Count() const;
    // The board as it was last saved or loaded: Undo and Redo that come back to it leave it
    // unchanged. Forgetting every step makes the board as it stands the saved one.
    void MarkSaved();
    // The board differs from every state the history can reach (a load that stopped halfway).
    void MarkUnsaved();
    bool AtSaved() const;

    // Runs whenever what Undo and Redo offer changes.
    std::function<void()> OnChange;

    // What the open step notes; outside a step they note nothing.
    void Moving(TControl* token);
    void Raising(TControl* token);
    void Editing(TControl* token);
    void Placed(TControl* token);
    // Takes an entry of the board's item list off the board. An open step keeps the token for
    // Undo; outside a step it is freed, as deleting it from the list does.
    void Remove(int index);

private:
    friend class TBoardStep;
    void Commit(std::unique_ptr<TStepRecord> record);

    TDlgKelvoran& FBoard;
    std::unique_ptr<QUndoStack> FStack;
    TBoardStep* FOpen = nullptr;
};

// One step of the history, recorded while it lives. A step that changed nothing is not kept.
class TBoardStep {
public:
    TBoardStep(TBoardHistory& history, const char* name);
    ~TBoardStep();
    TBoardStep(const TBoardStep&) = delete;
    TBoardStep& operator=(const TBoardStep&) = delete;

private:
    friend class TBoardHistory;
    TBoardHistory& FHistory;
    // Null for a step opened inside another one: the outer step records for both.
    std::unique_ptr<TStepRecord> FRecord;
};
