#include "app/undo.h"

#include "io/ansi.h"

#include <QUndoStack>
#include <algorithm>
#include <vector>

// What one step changed: the operations in the order they were applied.
struct TStepRecord {
    AnsiString Name;
    std::vector<board::Operation> Operations;
    // Steps of one kind may join; -1 never does.
    int Kind = -1;
    bool JoinsLast = false;
    // The step of the board shown when the change was made: undo and redo show it first.
    int Step = 0;
};

namespace {

board::TokenId IdOf(const board::Operation& operation) {
    if (const auto* added = std::get_if<board::AddToken>(&operation))
        return added->Value.Id;
    if (const auto* removed = std::get_if<board::RemoveToken>(&operation))
        return removed->Value.Id;
    return board::TokenId{};
}

} // namespace

class TBoardCommand : public QUndoCommand {
public:
    TBoardCommand(TBoardHistory& history, std::unique_ptr<TStepRecord> record)
        : QUndoCommand(ToQString(record->Name)), FHistory(history), FRecord(std::move(record)) {}

    ~TBoardCommand() override {
        // The tokens this step placed or took off, which only it could bring back now.
        if (!FHistory.OnForget)
            return;
        for (const board::Operation& operation : FRecord->Operations)
            if (std::holds_alternative<board::AddToken>(operation) ||
                std::holds_alternative<board::RemoveToken>(operation))
                FHistory.OnForget(IdOf(operation));
    }

    int id() const override { return FRecord->Kind; }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* later = static_cast<const TBoardCommand*>(other);
        if (!later->FRecord->JoinsLast)
            return false;
        // Taken over, so the later step, which Qt deletes now, forgets no token.
        auto& operations = later->FRecord->Operations;
        FRecord->Operations.insert(FRecord->Operations.end(),
                                   std::make_move_iterator(operations.begin()),
                                   std::make_move_iterator(operations.end()));
        operations.clear();
        return true;
    }

    void undo() override {
        Replay([&] {
            const auto& operations = FRecord->Operations;
            for (auto it = operations.rbegin(); it != operations.rend(); ++it)
                FHistory.FDocument.Apply(board::Inverse(*it));
        });
    }

    void redo() override {
        // The handler has made the change already when the step joins the history.
        if (!FJoined) {
            FJoined = true;
            return;
        }
        Replay([&] {
            for (const board::Operation& operation : FRecord->Operations)
                FHistory.FDocument.Apply(operation);
        });
    }

private:
    template <class Steps> void Replay(Steps steps) {
        FHistory.FReplaying = true;
        try {
            board::Document& document = FHistory.FDocument;
            if (FRecord->Step < document.StepCount())
                document.GoToStep(FRecord->Step);
            steps();
        } catch (...) {
            FHistory.FReplaying = false;
            throw;
        }
        FHistory.FReplaying = false;
    }

    TBoardHistory& FHistory;
    std::unique_ptr<TStepRecord> FRecord;
    bool FJoined = false;
};

TBoardHistory::TBoardHistory(board::Document& document)
    : FDocument(document), FStack(std::make_unique<QUndoStack>()) {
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
    FDocument.AddObserver(this);
}

TBoardHistory::~TBoardHistory() {
    OnChange = nullptr;
    FDocument.RemoveObserver(this);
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

void TBoardHistory::Applied(const board::Operation& operation) {
    if (FOpen && !FReplaying)
        FOpen->FRecord->Operations.push_back(operation);
}

void TBoardHistory::Commit(std::unique_ptr<TStepRecord> record) {
    std::erase_if(record->Operations, board::ChangesNothing);
    if (record->Operations.empty())
        return;
    // Kept for as long as the step is: no room beyond what it changed.
    record->Operations.shrink_to_fit();
    const AnsiString name = record->Name;
    // As the stack decides whether the step merges with the one before it.
    const QUndoCommand* last = FStack->index() > 0 ? FStack->command(FStack->index() - 1) : nullptr;
    const bool joins = record->JoinsLast && record->Kind != -1 && last &&
                       last->id() == record->Kind && FStack->cleanIndex() != FStack->index();
    FStack->push(new TBoardCommand(*this, std::move(record)));
    if (OnStep)
        OnStep(name, joins);
}

TBoardStep::TBoardStep(TBoardHistory& history, const char* name) : FHistory(history) {
    if (FHistory.FOpen)
        return;
    FRecord = std::make_unique<TStepRecord>();
    FRecord->Name = name;
    FRecord->Step = history.FDocument.CurrentStep();
    FHistory.FOpen = this;
}

void TBoardStep::SetKind(int kind, bool joinLast) {
    if (!FRecord)
        return;
    FRecord->Kind = kind;
    FRecord->JoinsLast = joinLast;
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
