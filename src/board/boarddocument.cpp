/*
 * Keeps a board of tokens and drawings, with tokens in two orders (FItems, the item list, and
 * FStack, the stacking order), an id index, and an optional step table. Every edit is an Operation
 * passed to Apply, which checks it, changes the board, tells each observer, and can be undone with
 * Inverse's result. With steps, the members hold what the current step shows and FSteps the rest.
 * Steps() merges both into a full table and Show splits one back, so step edits copy the whole
 * table and go through ChangeSteps.
 */
#include "board/boarddocument.h"

#include "board/steps.h"

#include <algorithm>

namespace board {

namespace {

// An operation that does not fit the board: a caller's fault, never a user's.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void Invalid(const char* what) { throw EInvalidOperation(what); }

// An index equal to size is allowed and means after the last item.
std::size_t Place(std::int32_t index, std::size_t size) {
    if (index < 0 || static_cast<std::size_t>(index) > size)
        Invalid("A token's place lies outside the board");
    return static_cast<std::size_t>(index);
}

// Room for one more, growing as push_back would.
template <class Item> void Grow(std::vector<Item>& items) {
    // Doubles with a minimum of 16; once there is room, the next insert does not allocate.
    if (items.size() == items.capacity())
        items.reserve(std::max<std::size_t>(16, 2 * items.capacity()));
}

template <class Id> std::int32_t PositionOf(const std::vector<Id>& ids, Id id) {
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        Invalid("No such token or drawing in the steps");
    return static_cast<std::int32_t>(it - ids.begin());
}

template <class Id> void InsertAt(std::vector<Id>& ids, std::int32_t index, Id id) {
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(Place(index, ids.size())), id);
}

// Where an item that now lies at index in the step shown belongs in the whole list: just after the
// item below it there.
template <class Id, class Below>
std::int32_t WholeIndex(const std::vector<Id>& whole, int index, Below below) {
    // Example: with [A, B] shown and a new item at index 2, it goes just after B's place in the
    // whole list, so if B sits at 5 there the result is 6; index 0 puts it first.
    return index > 0 ? PositionOf(whole, below(index - 1)) + 1 : 0;
}

// Searches from the back and returns -1 when the id is absent.
template <class Item> int IndexFromEnd(const std::vector<Item>& items, TokenId id) {
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i]->Id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// Each operation maps to the one that undoes it: an added token or drawing is removed with the
// same indices and steps, so undoing a removal puts it back where it was.
Operation Inverse(const Operation& operation) {
    struct Visitor {
        Operation operator()(const AddToken& o) const {
            return RemoveToken{o.Value, o.ListIndex, o.StackIndex, o.Steps};
        }
        Operation operator()(const RemoveToken& o) const {
            return AddToken{o.Value, o.ListIndex, o.StackIndex, o.Steps};
        }
        Operation operator()(const MoveToken& o) const {
            return MoveToken{o.Id, o.ToX, o.ToY, o.FromX, o.FromY};
        }
        Operation operator()(const ResizeToken& o) const {
            return ResizeToken{o.Id, o.ToWidth, o.ToHeight, o.FromWidth, o.FromHeight};
        }
        Operation operator()(const RestackToken& o) const {
            return RestackToken{o.Id, o.To, o.From};
        }
        Operation operator()(const AddDrawing& o) const {
            return RemoveDrawing{o.Value, o.Index, o.Steps};
        }
        Operation operator()(const RemoveDrawing& o) const {
            return AddDrawing{o.Value, o.Index, o.Steps};
        }
        Operation operator()(const ChangeSteps& o) const { return ChangeSteps{o.To, o.From}; }
        Operation operator()(const ChangeDrawing& o) const { return ChangeDrawing{o.To, o.From}; }
        Operation operator()(const SetText& o) const {
            return SetText{o.Id, o.To, o.From, o.ToUnicode, o.FromUnicode};
        }
        Operation operator()(const SetHint& o) const {
            return SetHint{o.Id, o.To, o.From, o.ToUnicode, o.FromUnicode};
        }
    };
    return std::visit(Visitor{}, operation);
}

// Additions and removals always count as changes; ChangeSteps compares the two tables by value,
// not by pointer.
bool ChangesNothing(const Operation& operation) {
    struct Visitor {
        bool operator()(const AddToken&) const { return false; }
        bool operator()(const RemoveToken&) const { return false; }
        bool operator()(const MoveToken& o) const { return o.FromX == o.ToX && o.FromY == o.ToY; }
        bool operator()(const ResizeToken& o) const {
            return o.FromWidth == o.ToWidth && o.FromHeight == o.ToHeight;
        }
        bool operator()(const RestackToken& o) const { return o.From == o.To; }
        bool operator()(const AddDrawing&) const { return false; }
        bool operator()(const RemoveDrawing&) const { return false; }
        bool operator()(const ChangeDrawing& o) const { return o.From == o.To; }
        bool operator()(const ChangeSteps& o) const { return *o.From == *o.To; }
        bool operator()(const SetText& o) const {
            return o.From == o.To && o.FromUnicode == o.ToUnicode;
        }
        bool operator()(const SetHint& o) const {
            return o.From == o.To && o.FromUnicode == o.ToUnicode;
        }
    };
    return std::visit(Visitor{}, operation);
}

// Clears tokens, drawings and steps, and tells every observer through Reset; FNextId and
// FNextDrawingId keep their values.
void Document::Reset(const std::string& mapName, const QImage& map, int width, int height) {
    FItems.clear();
    FStack.clear();
    FById.Clear();
    FDrawings.clear();
    FSteps.reset();
    FMapName = mapName;
    FMap = map;
    FMapWidth = width;
    FMapHeight = height;
    for (Observer* observer : FObservers)
        observer->Reset();
}

// Keeps the current map and its size.
void Document::Clear() { Reset(FMapName, FMap, FMapWidth, FMapHeight); }

const Token* Document::Find(TokenId id) const { return FById.Find(id); }

int Document::ListIndexOf(TokenId id) const { return IndexFromEnd(FItems, id); }

int Document::StackIndexOf(TokenId id) const { return IndexFromEnd(FStack, id); }

Token& Document::Get(TokenId id) {
    Token* token = FById.Find(id);
    if (!token)
        Invalid("No such token on the board");
    return *token;
}

void Document::Apply(const Operation& operation) {
    // What observers hear: on a board of several steps a removal carries what it took away.
    Operation applied = operation;
    struct Visitor {
        Document& D;
        void operator()(AddToken& o) const {
            // A token added with its steps must carry one place per step and be shown in the
            // current one.
            if (D.FSteps && o.Steps &&
                (o.Steps->Places.size() != static_cast<std::size_t>(D.StepCount()) ||
                 !o.Steps->Places[static_cast<std::size_t>(D.CurrentStep())].Shown))
                Invalid("The token's steps do not fit the board");
            const std::size_t list = Place(o.ListIndex, D.FItems.size());
            const std::size_t stack = Place(o.StackIndex, D.FStack.size());
            // All checks come before the first change, so a rejected operation leaves the board as
            // it was.
            if (D.FById.Find(o.Value.Id))
                Invalid("The token is on the board already");
            // Room first, so that a failure leaves the board as it was.
            Grow(D.FItems);
            Grow(D.FStack);
            auto token = std::make_unique<Token>(o.Value);
            Token* raw = token.get();
            D.FById.Insert(o.Value.Id, raw);
            D.FItems.insert(D.FItems.begin() + static_cast<std::ptrdiff_t>(list), std::move(token));
            D.FStack.insert(D.FStack.begin() + static_cast<std::ptrdiff_t>(stack), raw);
            // Keeps FNextId above every id that has entered: adding id 7 while it is 5 sets it to
            // 8.
            if (o.Value.Id >= static_cast<TokenId>(D.FNextId))
                D.FNextId = static_cast<std::uint64_t>(o.Value.Id) + 1;
            // Runs after the insertions because StepsAdded reads At and Stacked to find the
            // token's neighbours.
            if (D.FSteps)
                D.StepsAdded(o);
        }
        void operator()(RemoveToken& o) const {
            // The actual places are looked up; the operation's indices are not used here.
            const int list = D.ListIndexOf(o.Value.Id);
            const int stack = D.StackIndexOf(o.Value.Id);
            if (list < 0 || stack < 0)
                Invalid("No such token on the board");
            // Runs before the erase because it needs the token's value, and it fills in o.Steps,
            // which observers then receive.
            if (D.FSteps)
                D.StepsRemoved(o, *D.FById.Find(o.Value.Id));
            D.FById.Erase(o.Value.Id);
            D.FStack.erase(D.FStack.begin() + stack);
            D.FItems.erase(D.FItems.begin() + list);
        }
        void operator()(const MoveToken& o) const {
            Token& token = D.Get(o.Id);
            token.X = o.ToX;
            token.Y = o.ToY;
            // On a board with steps, the move also writes the current step's place and marks it
            // shown.
            if (D.FSteps)
                D.FSteps->Places.at(o.Id)[static_cast<std::size_t>(D.FSteps->Current)] = {
                    o.ToX, o.ToY, true};
        }
        void operator()(const ResizeToken& o) const {
            Token& token = D.Get(o.Id);
            token.Width = o.ToWidth;
            token.Height = o.ToHeight;
        }
        void operator()(const RestackToken& o) const {
            const int from = D.StackIndexOf(o.Id);
            // Unlike an addition, To must name an existing place, so it has to stay below the
            // stack's size.
            if (from < 0 || o.To < 0 || o.To >= static_cast<std::int32_t>(D.FStack.size()))
                Invalid("A token's place lies outside the board");
            Token* token = D.FStack[static_cast<std::size_t>(from)];
            D.FStack.erase(D.FStack.begin() + from);
            D.FStack.insert(D.FStack.begin() + o.To, token);
            // Runs after the local move, so StepsRestacked sees the token's new stack index.
            if (D.FSteps)
                D.StepsRestacked(o.Id);
        }
        void operator()(AddDrawing& o) const {
            const std::size_t index = Place(o.Index, D.FDrawings.size());
            if (D.FindDrawing(o.Value.Id))
                Invalid("The drawing is on the board already");
            if (D.FSteps && o.Steps &&
                o.Steps->Shown.size() != static_cast<std::size_t>(D.StepCount()))
                Invalid("The drawing's steps do not fit the board");
            D.FDrawings.insert(D.FDrawings.begin() + static_cast<std::ptrdiff_t>(index), o.Value);
            if (o.Value.Id >= static_cast<DrawingId>(D.FNextDrawingId))
                D.FNextDrawingId = static_cast<std::uint64_t>(o.Value.Id) + 1;
            // Again after the insertion, since the whole-list place is found through DrawingAt.
            if (D.FSteps)
                D.StepsAddedDrawing(o);
        }
        void operator()(RemoveDrawing& o) const {
            const int index = D.DrawingIndexOf(o.Value.Id);
            if (index < 0)
                Invalid("No such drawing on the board");
            if (D.FSteps)
                D.StepsRemovedDrawing(o, D.FDrawings[static_cast<std::size_t>(index)]);
            D.FDrawings.erase(D.FDrawings.begin() + index);
        }
        void operator()(const ChangeSteps& o) const {
            if (!o.To || o.To->Count() < 1 || o.To->Current < 0 || o.To->Current >= o.To->Count())
                Invalid("No such step");
            // Show replaces the board and the steps with the table's current step.
            D.Show(*o.To);
        }
        void operator()(const ChangeDrawing& o) const {
            const int index = D.DrawingIndexOf(o.From.Id);
            // The id must stay the same; only the drawing's content changes.
            if (index < 0 || o.To.Id != o.From.Id)
                Invalid("No such drawing on the board");
            D.FDrawings[static_cast<std::size_t>(index)] = o.To;
        }
        void operator()(const SetText& o) const {
            Token& token = D.Get(o.Id);
            token.Text = o.To;
            token.Unicode = o.ToUnicode;
        }
        void operator()(const SetHint& o) const {
            Token& token = D.Get(o.Id);
            token.Hint = o.To;
            token.Unicode = o.ToUnicode;
        }
    };
    // Visits the copy so observers receive whatever the visitor filled in; tokens retired by Show
    // are freed only after every observer has been told.
    std::visit(Visitor{*this}, applied);
    Notify(applied);
    FRetired.clear();
}

AddToken Document::Add(Token token) {
    // A new token goes last in the item list and on top of the stack.
    AddToken operation{std::move(token), Count(), static_cast<std::int32_t>(FStack.size())};
    Apply(operation);
    return operation;
}

RemoveToken Document::Remove(TokenId id) {
    // Captures the token, its places and its steps before removing it, so the returned operation
    // can undo the removal.
    RemoveToken operation{Get(id), ListIndexOf(id), StackIndexOf(id), StepsOf(id)};
    Apply(operation);
    return operation;
}

MoveToken Document::Move(TokenId id, std::int32_t x, std::int32_t y) {
    const Token& token = Get(id);
    const MoveToken operation{id, token.X, token.Y, x, y};
    Apply(operation);
    return operation;
}

ResizeToken Document::Resize(TokenId id, std::int32_t width, std::int32_t height) {
    const Token& token = Get(id);
    const ResizeToken operation{id, token.Width, token.Height, width, height};
    Apply(operation);
    return operation;
}

RestackToken Document::Restack(TokenId id, std::int32_t stackIndex) {
    const RestackToken operation{id, StackIndexOf(id), stackIndex};
    Apply(operation);
    return operation;
}

// The current text and Unicode text become From, so Inverse can restore both.
SetText Document::SetTextOf(TokenId id, std::string text, std::string unicode) {
    const Token& token = Get(id);
    SetText operation{id, token.Text, std::move(text), token.Unicode, std::move(unicode)};
    Apply(operation);
    return operation;
}

SetHint Document::SetHintOf(TokenId id, std::string hint, std::string unicode) {
    const Token& token = Get(id);
    SetHint operation{id, token.Hint, std::move(hint), token.Unicode, std::move(unicode)};
    Apply(operation);
    return operation;
}

int Document::DrawingIndexOf(DrawingId id) const {
    for (std::size_t i = 0; i < FDrawings.size(); ++i)
        if (FDrawings[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

const Drawing* Document::FindDrawing(DrawingId id) const {
    const int index = DrawingIndexOf(id);
    return index < 0 ? nullptr : &FDrawings[static_cast<std::size_t>(index)];
}

AddDrawing Document::AddDrawingOnTop(Drawing drawing) {
    AddDrawing operation{std::move(drawing), DrawingCount()};
    Apply(operation);
    return operation;
}

RemoveDrawing Document::RemoveDrawingOf(DrawingId id) {
    const int index = DrawingIndexOf(id);
    if (index < 0)
        Invalid("No such drawing on the board");
    RemoveDrawing operation{DrawingAt(index), index, StepsOfDrawing(id)};
    Apply(operation);
    return operation;
}

ChangeDrawing Document::ChangeDrawingTo(Drawing drawing) {
    const Drawing* from = FindDrawing(drawing.Id);
    if (!from)
        Invalid("No such drawing on the board");
    ChangeDrawing operation{*from, std::move(drawing)};
    Apply(operation);
    return operation;
}

const std::string& Document::StepTitle(int step) const {
    // A missing step, or a board without steps, gets a reference to one static empty string.
    static const std::string untitled;
    if (!FSteps || step < 0 || step >= FSteps->Count())
        return untitled;
    return FSteps->Titles[static_cast<std::size_t>(step)];
}

// Without steps, the result is a one-step table with an empty title that lists the board in its
// orders.
StepTable Document::Steps() const {
    StepTable table;
    if (FSteps) {
        table = *FSteps;
    } else {
        table.Titles.emplace_back();
        for (const auto& token : FItems)
            table.List.push_back(token->Id);
        for (const Token* token : FStack)
            table.Stack.push_back(token->Id);
        for (const Drawing& drawing : FDrawings)
            table.DrawingOrder.push_back(drawing.Id);
    }
    // Shown tokens and drawings live only in the members, so they are merged back at the current
    // step; resize keeps the places the table already had for other steps.
    const auto current = static_cast<std::size_t>(table.Current);
    for (const auto& token : FItems) {
        table.Tokens[token->Id] = *token;
        auto& places = table.Places[token->Id];
        places.resize(table.Titles.size());
        places[current] = {token->X, token->Y, true};
    }
    for (const Drawing& drawing : FDrawings) {
        table.Drawings[drawing.Id] = drawing;
        auto& shown = table.DrawingShown[drawing.Id];
        shown.resize(table.Titles.size());
        shown[current] = true;
    }
    return table;
}

// Builds the new board in locals first, so an unknown id or a stack that misses a token throws
// before any member changes.
void Document::Show(const StepTable& table) {
    const auto step = static_cast<std::size_t>(table.Current);
    std::vector<std::unique_ptr<Token>> items;
    IdIndex<Token*> byId;
    for (TokenId id : table.List) {
        const StepPlace& place = table.Places.at(id).at(step);
        auto token = std::make_unique<Token>(table.Tokens.at(id));
        // The id counters rise past every token in the table, shown or hidden, so they stay above
        // hidden tokens' ids too.
        if (token->Id >= static_cast<TokenId>(FNextId))
            FNextId = static_cast<std::uint64_t>(token->Id) + 1;
        if (!place.Shown)
            continue;
        token->X = place.X;
        token->Y = place.Y;
        byId.Insert(id, token.get());
        items.push_back(std::move(token));
    }
    std::vector<Token*> stack;
    for (TokenId id : table.Stack)
        if (Token* token = byId.Find(id))
            stack.push_back(token);
    // Every shown token must appear in the stacking order; a stack that skips one is rejected.
    if (stack.size() != items.size())
        Invalid("The steps' stacking order misses a token");
    std::vector<Drawing> drawings;
    for (DrawingId id : table.DrawingOrder) {
        const Drawing& drawing = table.Drawings.at(id);
        if (drawing.Id >= static_cast<DrawingId>(FNextDrawingId))
            FNextDrawingId = static_cast<std::uint64_t>(drawing.Id) + 1;
        if (table.DrawingShown.at(id).at(step))
            drawings.push_back(drawing);
    }
    std::unique_ptr<StepTable> steps;
    // A table of one untitled step is dropped and the board becomes one without steps. Otherwise
    // the kept copy loses the shown tokens and drawings, whose live values are in the members.
    if (table.Count() > 1 || !table.Titles.front().empty()) {
        steps = std::make_unique<StepTable>(table);
        for (const auto& token : items)
            steps->Tokens.erase(token->Id);
        for (const Drawing& drawing : drawings)
            steps->Drawings.erase(drawing.Id);
    }
    // The previous tokens stay alive in FRetired until the caller has notified the observers and
    // clears it.
    FRetired = std::move(FItems);
    FItems = std::move(items);
    FStack = std::move(stack);
    FById = std::move(byId);
    FDrawings = std::move(drawings);
    FSteps = std::move(steps);
}

// Switching steps is not an Operation: observers hear StepShown rather than Applied, and no
// operation is returned to undo it.
void Document::GoToStep(int step) {
    if (step < 0 || step >= StepCount())
        Invalid("No such step");
    if (step == CurrentStep())
        return;
    // The full table is rebuilt so that the current step's live values are saved into it before
    // Show leaves them.
    StepTable table = Steps();
    table.Current = step;
    Show(table);
    for (std::size_t i = 0; i < FObservers.size(); ++i)
        FObservers[i]->StepShown();
    FRetired.clear();
}

// Shows a whole table given from outside, such as one read from a file, after checking its current
// step.
void Document::LoadSteps(const StepTable& table) {
    if (table.Count() < 1 || table.Current < 0 || table.Current >= table.Count())
        Invalid("No such step");
    Show(table);
    for (std::size_t i = 0; i < FObservers.size(); ++i)
        FObservers[i]->StepShown();
    FRetired.clear();
}

ChangeSteps Document::Change(StepTable to) {
    // From is the board's full table as it is now, so undoing restores it completely.
    ChangeSteps operation{std::make_shared<StepTable>(Steps()),
                          std::make_shared<StepTable>(std::move(to))};
    Apply(operation);
    return operation;
}

ChangeSteps Document::NewStep() {
    if (StepCount() >= kMaxSteps)
        Invalid("A board holds no more steps");
    StepTable table = Steps();
    // Example: with steps 0 to 2 and step 1 shown, the new step becomes step 2, a copy of step 1's
    // places and visibility, and is shown; the old step 2 becomes step 3.
    const auto at = static_cast<std::ptrdiff_t>(table.Current);
    table.Titles.insert(table.Titles.begin() + at + 1, std::string());
    for (auto& [id, places] : table.Places)
        places.insert(places.begin() + at + 1, places[static_cast<std::size_t>(at)]);
    for (auto& [id, shown] : table.DrawingShown)
        shown.insert(shown.begin() + at + 1,
                     static_cast<bool>(shown[static_cast<std::size_t>(at)]));
    ++table.Current;
    return Change(std::move(table));
}

ChangeSteps Document::DeleteStep(int step) {
    if (StepCount() < 2 || step < 0 || step >= StepCount())
        Invalid("No such step, or the board's last one");
    StepTable table = Steps();
    const auto at = static_cast<std::ptrdiff_t>(step);
    table.Titles.erase(table.Titles.begin() + at);
    for (auto& [id, places] : table.Places)
        places.erase(places.begin() + at);
    for (auto& [id, shown] : table.DrawingShown)
        shown.erase(shown.begin() + at);
    // Example: with three steps, deleting step 2 while it is shown makes Current 2 equal to the
    // count, so step 1 is shown. Deleting step 1 while it is shown keeps Current at 1, now the
    // former step 2.
    if (table.Current > step || table.Current == table.Count())
        --table.Current;
    // A token or drawing that no step shows any more is gone from the board.
    std::erase_if(table.List, [&](TokenId id) {
        const auto& places = table.Places.at(id);
        if (std::any_of(places.begin(), places.end(), [](const StepPlace& p) { return p.Shown; }))
            return false;
        // Inside the predicate the token is also dropped from the stack, the places and the stored
        // values.
        std::erase(table.Stack, id);
        table.Places.erase(id);
        table.Tokens.erase(id);
        return true;
    });
    std::erase_if(table.DrawingOrder, [&](DrawingId id) {
        const auto& shown = table.DrawingShown.at(id);
        if (std::find(shown.begin(), shown.end(), true) != shown.end())
            return false;
        table.DrawingShown.erase(id);
        table.Drawings.erase(id);
        return true;
    });
    return Change(std::move(table));
}

ChangeSteps Document::MoveStep(int from, int to) {
    if (from < 0 || from >= StepCount() || to < 0 || to >= StepCount())
        Invalid("No such step");
    StepTable table = Steps();
    auto move = [&](auto& items) {
        auto item = std::move(items[static_cast<std::size_t>(from)]);
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, std::move(item));
    };
    // order follows where each step goes, so the shown step's new index can be found. Example:
    // with four steps and step 1 shown, moving 0 to 3 gives order 1, 2, 3, 0, and Current becomes
    // 0.
    std::vector<int> order(static_cast<std::size_t>(table.Count()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    move(order);
    move(table.Titles);
    for (auto& [id, places] : table.Places)
        move(places);
    for (auto& [id, shown] : table.DrawingShown) {
        // Read into a bool before the erase, so the inserted value does not depend on a reference
        // into the vector.
        const bool moved = shown[static_cast<std::size_t>(from)];
        shown.erase(shown.begin() + from);
        shown.insert(shown.begin() + to, moved);
    }
    table.Current =
        static_cast<int>(std::find(order.begin(), order.end(), table.Current) - order.begin());
    return Change(std::move(table));
}

ChangeSteps Document::SetStepTitle(int step, std::string title) {
    if (step < 0 || step >= StepCount())
        Invalid("No such step");
    StepTable table = Steps();
    table.Titles[static_cast<std::size_t>(step)] = std::move(title);
    return Change(std::move(table));
}

// Null on a board without steps; otherwise the token's place in the whole list and stack, and its
// places in every step. PositionOf throws if the token is not in the table.
std::shared_ptr<const TokenSteps> Document::StepsOf(TokenId id) const {
    if (!FSteps)
        return nullptr;
    return std::make_shared<TokenSteps>(TokenSteps{
        PositionOf(FSteps->List, id), PositionOf(FSteps->Stack, id), FSteps->Places.at(id)});
}

std::shared_ptr<const DrawingSteps> Document::StepsOfDrawing(DrawingId id) const {
    if (!FSteps)
        return nullptr;
    return std::make_shared<DrawingSteps>(
        DrawingSteps{PositionOf(FSteps->DrawingOrder, id), FSteps->DrawingShown.at(id)});
}

void Document::StepsAdded(AddToken& o) {
    StepTable& table = *FSteps;
    const TokenId id = o.Value.Id;
    const auto current = static_cast<std::size_t>(table.Current);
    // A known token is one the table already holds, hidden in this step; its whole-list places
    // stay as they are.
    const bool known = table.Places.count(id) != 0;
    if (!known) {
        // Given steps, as when a removal is undone, restore the exact places; otherwise WholeIndex
        // puts the token after the item below it in this step.
        InsertAt(table.List,
                 o.Steps ? o.Steps->ListIndex
                         : WholeIndex(table.List, o.ListIndex, [&](int i) { return At(i).Id; }),
                 id);
        InsertAt(table.Stack,
                 o.Steps
                     ? o.Steps->StackIndex
                     : WholeIndex(table.Stack, o.StackIndex, [&](int i) { return Stacked(i).Id; }),
                 id);
    }
    auto& places = table.Places[id];
    // Given steps restore every place. Example for a new token: with four steps and step 1 shown,
    // it is shown in steps 1, 2 and 3 and hidden in step 0, all at its position.
    if (o.Steps) {
        places = o.Steps->Places;
    } else if (!known) {
        // Placed in this step and every step after it.
        places.assign(static_cast<std::size_t>(table.Count()), {o.Value.X, o.Value.Y, false});
        for (std::size_t step = current; step < places.size(); ++step)
            places[step].Shown = true;
    }
    places[current] = {o.Value.X, o.Value.Y, true};
    // The live token in FItems is its value now, so the table's copy goes.
    table.Tokens.erase(id);
}

void Document::StepsRemoved(RemoveToken& o, const Token& value) {
    StepTable& table = *FSteps;
    const TokenId id = o.Value.Id;
    // Filled in here so the operation observers hear carries what undoing the removal needs.
    if (!o.Steps)
        o.Steps = StepsOf(id);
    // Taken off this step and every step after it.
    auto& places = table.Places.at(id);
    for (std::size_t step = static_cast<std::size_t>(table.Current); step < places.size(); ++step)
        places[step].Shown = false;
    // If an earlier step still shows it, the token stays in the table with the value it had;
    // otherwise it leaves every list of the table.
    if (std::any_of(places.begin(), places.end(), [](const StepPlace& p) { return p.Shown; })) {
        table.Tokens[id] = value;
        return;
    }
    table.Places.erase(id);
    std::erase(table.List, id);
    std::erase(table.Stack, id);
}

void Document::StepsRestacked(TokenId id) {
    StepTable& table = *FSteps;
    std::erase(table.Stack, id);
    // Reinserted just after the token that now lies below it in the current step's stack.
    InsertAt(table.Stack,
             WholeIndex(table.Stack, StackIndexOf(id), [&](int i) { return Stacked(i).Id; }), id);
}

void Document::StepsAddedDrawing(AddDrawing& o) {
    StepTable& table = *FSteps;
    const DrawingId id = o.Value.Id;
    const bool known = table.DrawingShown.count(id) != 0;
    if (!known)
        InsertAt(table.DrawingOrder,
                 o.Steps ? o.Steps->Index
                         : WholeIndex(table.DrawingOrder, o.Index,
                                      [&](int i) { return DrawingAt(i).Id; }),
                 id);
    auto& shown = table.DrawingShown[id];
    // A new drawing shows only in the current step, unlike a new token, which also shows in later
    // steps.
    if (o.Steps)
        shown = o.Steps->Shown;
    else if (!known)
        shown.assign(static_cast<std::size_t>(table.Count()), false);
    shown[static_cast<std::size_t>(table.Current)] = true;
    table.Drawings.erase(id);
}

void Document::StepsRemovedDrawing(RemoveDrawing& o, const Drawing& value) {
    StepTable& table = *FSteps;
    const DrawingId id = o.Value.Id;
    if (!o.Steps)
        o.Steps = StepsOfDrawing(id);
    auto& shown = table.DrawingShown.at(id);
    // Hidden only in the current step, while a removed token is hidden from this step onward.
    shown[static_cast<std::size_t>(table.Current)] = false;
    if (std::find(shown.begin(), shown.end(), true) != shown.end()) {
        table.Drawings[id] = value;
        return;
    }
    table.DrawingShown.erase(id);
    std::erase(table.DrawingOrder, id);
}

// Gives what a step shows, in stacking order, without switching to it.
StepView ViewOfStep(const Document& document, int step) {
    StepView view;
    const StepTable* table = document.Backstage();
    // The current step, or the only step of a board without steps, comes straight from the board;
    // any other step number on such a board is rejected.
    if (!table || step == document.CurrentStep()) {
        if (step != document.CurrentStep())
            Invalid("No such step");
        view.Tokens.reserve(static_cast<std::size_t>(document.Count()));
        for (int i = 0; i < document.Count(); ++i)
            view.Tokens.push_back(document.Stacked(i));
        view.Drawings = document.Drawings();
        return view;
    }
    if (step < 0 || step >= table->Count())
        Invalid("No such step");
    const auto at = static_cast<std::size_t>(step);
    for (TokenId id : table->Stack) {
        const StepPlace& place = table->Places.at(id)[at];
        if (!place.Shown)
            continue;
        const Token* token = document.Find(id);
        // The board's own copy is used when it is there, so current edits show, but the position
        // is the one of the step asked for.
        view.Tokens.push_back(token ? *token : table->Tokens.at(id));
        view.Tokens.back().X = place.X;
        view.Tokens.back().Y = place.Y;
    }
    for (DrawingId id : table->DrawingOrder) {
        if (!table->DrawingShown.at(id)[at])
            continue;
        const Drawing* drawing = document.FindDrawing(id);
        view.Drawings.push_back(drawing ? *drawing : table->Drawings.at(id));
    }
    return view;
}

// Observers are kept as raw pointers and are not owned; removing one erases every entry equal to
// it.
void Document::AddObserver(Observer* observer) { FObservers.push_back(observer); }

void Document::RemoveObserver(Observer* observer) { std::erase(FObservers, observer); }

void Document::Notify(const Operation& operation) {
    // Indices, not iterators, so an observer added during a call does not break the loop and is
    // called too.
    for (std::size_t i = 0; i < FObservers.size(); ++i)
        FObservers[i]->Applied(operation);
}

} // namespace board
