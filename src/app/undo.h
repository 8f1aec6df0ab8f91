// Undo and redo of every change to the board, built from the board document's operations. A
// handler opens a step, changes the document, and every operation applied while the step is open
// joins it; the step joins the history when the handler is done. Each operation carries what it
// changed from and to, so undoing a step applies the operations' inverses in reverse order, and
// redoing applies them again: places, sizes, texts, hints, and the tokens' places in the item list
// and the stacking order all come back.
#pragma once

#include "base/types.h"
#include "board/boarddocument.h"

#include <functional>
#include <memory>

class QUndoStack;
class TBoardStep;
struct TStepRecord;

class TBoardHistory : private board::Observer {
public:
    // The oldest steps are forgotten beyond this many; each step holds only what it changed.
    static constexpr int kStepLimit = 100;

    explicit TBoardHistory(board::Document& document);
    ~TBoardHistory() override;
    TBoardHistory(const TBoardHistory&) = delete;
    TBoardHistory& operator=(const TBoardHistory&) = delete;

    bool CanUndo() const;
    bool CanRedo() const;
    // The names of the steps that Undo and Redo would take ("Move", "Delete"), or empty.
    AnsiString UndoName() const;
    AnsiString RedoName() const;
    void Undo();
    void Redo();
    // Forgets every step.
    void Clear();
    // How many steps are kept, done and undone.
    int Count() const;
    // Whether an operation applied now belongs to a step: one is open, or being undone or redone.
    bool Keeping() const { return FOpen || FReplaying; }
    // The board as it was last saved or loaded: Undo and Redo that come back to it leave it
    // unchanged. Forgetting every step makes the board as it stands the saved one.
    void MarkSaved();
    // The board differs from every state the history can reach (a load that stopped halfway).
    void MarkUnsaved();
    bool AtSaved() const;

    // Runs whenever what Undo and Redo offer changes.
    std::function<void()> OnChange;
    // Runs for a token off the board when a step that could bring it back is forgotten.
    std::function<void(board::TokenId)> OnForget;
    // Runs when a step that changed the board joined the history, with its name and whether it
    // joined the last step.
    std::function<void(const AnsiString& name, bool joined)> OnStep;

private:
    friend class TBoardStep;
    friend class TBoardCommand;
    void Applied(const board::Operation& operation) override;
    void Reset() override {}
    void Commit(std::unique_ptr<TStepRecord> record);

    board::Document& FDocument;
    std::unique_ptr<QUndoStack> FStack;
    TBoardStep* FOpen = nullptr;
    bool FReplaying = false;
};

// One step of the history, recorded while it lives. A step that changed nothing is not kept.
class TBoardStep {
public:
    TBoardStep(TBoardHistory& history, const char* name);
    ~TBoardStep();
    TBoardStep(const TBoardStep&) = delete;
    TBoardStep& operator=(const TBoardStep&) = delete;
    // Steps of one kind (any number but -1) may join: with joinLast this one becomes part of the
    // last step when that is of the same kind and nothing came between them, so the repeats of
    // one held key make one step.
    void SetKind(int kind, bool joinLast);

private:
    friend class TBoardHistory;
    TBoardHistory& FHistory;
    // Null for a step opened inside another one: the outer step records for both.
    std::unique_ptr<TStepRecord> FRecord;
};
