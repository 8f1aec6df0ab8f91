#include "app/undo.h"

#include "app/main.h"
#include "io/ansi.h"

#include <QUndoStack>
#include <algorithm>
#include <vector>

namespace {

// Everything an edit can change on a token: the hint with its tooltip switch, a label's lines,
// and the size that measuring the lines gave.
struct TokenLook {
    AnsiString Hint;
    bool ShowHint = false;
    bool ParentShowHint = true;
    int Width = 0;
    int Height = 0;
    std::vector<AnsiString> Lines;
    bool operator==(const TokenLook&) const = default;
};

TokenLook LookOf(TControl* token) {
    TokenLook look{token->Hint,    token->ShowHint(), token->ParentShowHint,
                   token->Width(), token->Height(),   {}};
    if (auto* label = dynamic_cast<TCSBomspot*>(token)) {
        const TStrings* lines = label->GetTextLines();
        for (int i = 0; i < lines->Count(); ++i)
            look.Lines.push_back(lines->Strings(i));
    }
    return look;
}

void ApplyLook(TControl* token, const TokenLook& look) {
    token->Hint = look.Hint;
    token->SetShowHint(look.ShowHint);
    token->ParentShowHint = look.ParentShowHint;
    // The lines go back without being measured again: the size they had comes back with them.
    if (auto* label = dynamic_cast<TCSBomspot*>(token)) {
        TStrings* lines = label->GetTextLines();
        lines->Clear();
        for (const AnsiString& line : look.Lines)
            lines->Add(line);
    }
    token->SetBounds(token->Left(), token->Top(), look.Width, look.Height);
    token->Repaint();
}

struct Move {
    TControl* Token;
    TPoint From;
    TPoint To;
};

struct Restack {
    TControl* Token;
    int From;
    int To;
};

struct Edit {
    TControl* Token;
    TokenLook Before;
    TokenLook After;
};

// A token's places on the board: its entry in the item list (the order of saving and export)
// and its place in the stacking order on the window.
struct Entry {
    TControl* Token;
    int ListIndex;
    int StackIndex;
};

int ListIndexOf(const TObjectList& items, const TObject* item) {
    // A token just placed is the last entry.
    for (int i = items.Count(); i-- > 0;)
        if (items.Items(i) == item)
            return i;
    return -1;
}

void TakeOff(TDlgKelvoran& board, const Entry& entry) {
    board.FItems->Extract(entry.ListIndex);
    entry.Token->SetParent(nullptr);
}

void PutBack(TDlgKelvoran& board, const Entry& entry) {
    board.FItems->Insert(entry.ListIndex, entry.Token);
    entry.Token->SetParent(&board);
    board.SetControlIndex(entry.Token, entry.StackIndex);
}

} // namespace

// What one step changed, by kind, each kind in the order noted. While the step is applied it owns
// the tokens it took off the board; while it is undone, the tokens it placed.
struct TStepRecord {
    AnsiString Name;
    std::vector<Move> Moves;
    std::vector<Restack> Restacks;
    std::vector<Edit> Edits;
    std::vector<Entry> Placements;
    std::vector<Entry> Removals;
    bool Applied = true;

    TStepRecord() = default;
    TStepRecord(const TStepRecord&) = delete;
    TStepRecord& operator=(const TStepRecord&) = delete;
    ~TStepRecord() {
        for (const Entry& entry : Applied ? Removals : Placements)
            delete entry.Token;
    }

    // Reads where the noted tokens ended and leaves out what did not change.
    void Finish(TDlgKelvoran& board) {
        for (Move& move : Moves)
            move.To = {move.Token->Left(), move.Token->Top()};
        std::erase_if(Moves,
                      [](const Move& m) { return m.From.X == m.To.X && m.From.Y == m.To.Y; });
        for (Restack& restack : Restacks)
            restack.To = board.ControlIndex(restack.Token);
        std::erase_if(Restacks, [](const Restack& r) { return r.From == r.To; });
        for (Edit& edit : Edits)
            edit.After = LookOf(edit.Token);
        std::erase_if(Edits, [](const Edit& e) { return e.Before == e.After; });
        for (Entry& entry : Placements) {
            entry.ListIndex = ListIndexOf(*board.FItems, entry.Token);
            entry.StackIndex = board.ControlIndex(entry.Token);
        }
        // Kept for as long as the step is: no room beyond what it changed.
        Moves.shrink_to_fit();
        Removals.shrink_to_fit();
    }

    bool Empty() const {
        return Moves.empty() && Restacks.empty() && Edits.empty() && Placements.empty() &&
               Removals.empty();
    }

    void Undo(TDlgKelvoran& board) {
        for (auto it = Restacks.rbegin(); it != Restacks.rend(); ++it)
            board.SetControlIndex(it->Token, it->From);
        for (auto it = Moves.rbegin(); it != Moves.rend(); ++it)
            it->Token->SetBounds(it->From.X, it->From.Y, it->Token->Width(), it->Token->Height());
        for (auto it = Edits.rbegin(); it != Edits.rend(); ++it)
            ApplyLook(it->Token, it->Before);
        for (auto it = Placements.rbegin(); it != Placements.rend(); ++it)
            TakeOff(board, *it);
        for (auto it = Removals.rbegin(); it != Removals.rend(); ++it)
            PutBack(board, *it);
        Applied = false;
    }

    void Redo(TDlgKelvoran& board) {
        for (const Entry& entry : Removals)
            TakeOff(board, entry);
        for (const Entry& entry : Placements)
            PutBack(board, entry);
        for (const Edit& edit : Edits)
            ApplyLook(edit.Token, edit.After);
        for (const Move& move : Moves)
            move.Token->SetBounds(move.To.X, move.To.Y, move.Token->Width(), move.Token->Height());
        for (const Restack& restack : Restacks)
            board.SetControlIndex(restack.Token, restack.To);
        Applied = true;
    }
};

namespace {

class BoardCommand : public QUndoCommand {
public:
    BoardCommand(TDlgKelvoran& board, std::unique_ptr<TStepRecord> record)
        : QUndoCommand(ToQString(record->Name)), FBoard(board), FRecord(std::move(record)) {}

    void undo() override { FRecord->Undo(FBoard); }

    void redo() override {
        // The handler has made the change already when the step joins the history.
        if (FJoined)
            FRecord->Redo(FBoard);
        FJoined = true;
    }

private:
    TDlgKelvoran& FBoard;
    std::unique_ptr<TStepRecord> FRecord;
    bool FJoined = false;
};

} // namespace

TBoardHistory::TBoardHistory(TDlgKelvoran& board)
    : FBoard(board), FStack(std::make_unique<QUndoStack>()) {
    FStack->setUndoLimit(kStepLimit);
    auto changed = [this] {
        if (OnChange)
            OnChange();
    };
    QObject::connect(FStack.get(), &QUndoStack::indexChanged, changed);
    QObject::connect(FStack.get(), &QUndoStack::canUndoChanged, changed);
    QObject::connect(FStack.get(), &QUndoStack::canRedoChanged, changed);
    QObject::connect(FStack.get(), &QUndoStack::undoTextChanged, changed);
    QObject::connect(FStack.get(), &QUndoStack::redoTextChanged, changed);
}

TBoardHistory::~TBoardHistory() {
    OnChange = nullptr;
    FStack->clear();
}

bool TBoardHistory::CanUndo() const { return FStack->canUndo(); }

bool TBoardHistory::CanRedo() const { return FStack->canRedo(); }

AnsiString TBoardHistory::UndoName() const { return FromQString(FStack->undoText()); }

AnsiString TBoardHistory::RedoName() const { return FromQString(FStack->redoText()); }

void TBoardHistory::Undo() { FStack->undo(); }

void TBoardHistory::Redo() { FStack->redo(); }

void TBoardHistory::Clear() { FStack->clear(); }

int TBoardHistory::Count() const { return FStack->count(); }

void TBoardHistory::MarkSaved() { FStack->setClean(); }

void TBoardHistory::MarkUnsaved() { FStack->resetClean(); }

bool TBoardHistory::AtSaved() const { return FStack->isClean(); }

void TBoardHistory::Moving(TControl* token) {
    if (FOpen)
        FOpen->FRecord->Moves.push_back({token, {token->Left(), token->Top()}, {}});
}

void TBoardHistory::Raising(TControl* token) {
    if (FOpen)
        FOpen->FRecord->Restacks.push_back({token, FBoard.ControlIndex(token), 0});
}

void TBoardHistory::Editing(TControl* token) {
    if (FOpen)
        FOpen->FRecord->Edits.push_back({token, LookOf(token), {}});
}

void TBoardHistory::Placed(TControl* token) {
    if (FOpen)
        FOpen->FRecord->Placements.push_back({token, 0, 0});
}

void TBoardHistory::Remove(int index) {
    if (!FOpen) {
        FBoard.FItems->Delete(index);
        return;
    }
    auto* token = static_cast<TControl*>(FBoard.FItems->Items(index));
    const Entry entry{token, index, FBoard.ControlIndex(token)};
    // Room first: once the token is off the board, keeping it must not fail.
    std::vector<Entry>& removals = FOpen->FRecord->Removals;
    if (removals.size() == removals.capacity())
        removals.reserve(std::max<std::size_t>(16, 2 * removals.capacity()));
    TakeOff(FBoard, entry);
    removals.push_back(entry);
}

void TBoardHistory::Commit(std::unique_ptr<TStepRecord> record) {
    record->Finish(FBoard);
    if (record->Empty())
        return;
    FStack->push(new BoardCommand(FBoard, std::move(record)));
}

TBoardStep::TBoardStep(TBoardHistory& history, const char* name) : FHistory(history) {
    if (FHistory.FOpen)
        return;
    FRecord = std::make_unique<TStepRecord>();
    FRecord->Name = name;
    FHistory.FOpen = this;
}

TBoardStep::~TBoardStep() {
    if (!FRecord)
        return;
    FHistory.FOpen = nullptr;
    try {
        FHistory.Commit(std::move(FRecord));
    } catch (...) {
        // A step that cannot be kept leaves the steps before it pointing at a board they no
        // longer describe.
        FHistory.Clear();
    }
}
