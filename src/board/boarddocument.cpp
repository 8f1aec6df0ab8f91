#include "board/boarddocument.h"

#include <algorithm>

namespace board {

namespace {

// An operation that does not fit the board: a caller's fault, never a user's.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void Invalid(const char* what) { throw EInvalidOperation(what); }

std::size_t Place(std::int32_t index, std::size_t size) {
    if (index < 0 || static_cast<std::size_t>(index) > size)
        Invalid("A token's place lies outside the board");
    return static_cast<std::size_t>(index);
}

// Room for one more, growing as push_back would.
template <class Item> void Grow(std::vector<Item>& items) {
    if (items.size() == items.capacity())
        items.reserve(std::max<std::size_t>(16, 2 * items.capacity()));
}

template <class Item> int IndexFromEnd(const std::vector<Item>& items, TokenId id) {
    for (std::size_t i = items.size(); i-- > 0;)
        if (items[i]->Id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

Operation Inverse(const Operation& operation) {
    struct Visitor {
        Operation operator()(const AddToken& o) const {
            return RemoveToken{o.Value, o.ListIndex, o.StackIndex};
        }
        Operation operator()(const RemoveToken& o) const {
            return AddToken{o.Value, o.ListIndex, o.StackIndex};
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
        Operation operator()(const AddDrawing& o) const { return RemoveDrawing{o.Value, o.Index}; }
        Operation operator()(const RemoveDrawing& o) const { return AddDrawing{o.Value, o.Index}; }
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
        bool operator()(const SetText& o) const {
            return o.From == o.To && o.FromUnicode == o.ToUnicode;
        }
        bool operator()(const SetHint& o) const {
            return o.From == o.To && o.FromUnicode == o.ToUnicode;
        }
    };
    return std::visit(Visitor{}, operation);
}

void Document::Reset(const std::string& mapName, const QImage& map, int width, int height) {
    FItems.clear();
    FStack.clear();
    FById.Clear();
    FDrawings.clear();
    FMapName = mapName;
    FMap = map;
    FMapWidth = width;
    FMapHeight = height;
    for (Observer* observer : FObservers)
        observer->Reset();
}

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
    struct Visitor {
        Document& D;
        void operator()(const AddToken& o) const {
            const std::size_t list = Place(o.ListIndex, D.FItems.size());
            const std::size_t stack = Place(o.StackIndex, D.FStack.size());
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
            if (o.Value.Id >= static_cast<TokenId>(D.FNextId))
                D.FNextId = static_cast<std::uint64_t>(o.Value.Id) + 1;
        }
        void operator()(const RemoveToken& o) const {
            const int list = D.ListIndexOf(o.Value.Id);
            const int stack = D.StackIndexOf(o.Value.Id);
            if (list < 0 || stack < 0)
                Invalid("No such token on the board");
            D.FById.Erase(o.Value.Id);
            D.FStack.erase(D.FStack.begin() + stack);
            D.FItems.erase(D.FItems.begin() + list);
        }
        void operator()(const MoveToken& o) const {
            Token& token = D.Get(o.Id);
            token.X = o.ToX;
            token.Y = o.ToY;
        }
        void operator()(const ResizeToken& o) const {
            Token& token = D.Get(o.Id);
            token.Width = o.ToWidth;
            token.Height = o.ToHeight;
        }
        void operator()(const RestackToken& o) const {
            const int from = D.StackIndexOf(o.Id);
            if (from < 0 || o.To < 0 || o.To >= static_cast<std::int32_t>(D.FStack.size()))
                Invalid("A token's place lies outside the board");
            Token* token = D.FStack[static_cast<std::size_t>(from)];
            D.FStack.erase(D.FStack.begin() + from);
            D.FStack.insert(D.FStack.begin() + o.To, token);
        }
        void operator()(const AddDrawing& o) const {
            const std::size_t index = Place(o.Index, D.FDrawings.size());
            if (D.FindDrawing(o.Value.Id))
                Invalid("The drawing is on the board already");
            D.FDrawings.insert(D.FDrawings.begin() + static_cast<std::ptrdiff_t>(index), o.Value);
            if (o.Value.Id >= static_cast<DrawingId>(D.FNextDrawingId))
                D.FNextDrawingId = static_cast<std::uint64_t>(o.Value.Id) + 1;
        }
        void operator()(const RemoveDrawing& o) const {
            const int index = D.DrawingIndexOf(o.Value.Id);
            if (index < 0)
                Invalid("No such drawing on the board");
            D.FDrawings.erase(D.FDrawings.begin() + index);
        }
        void operator()(const ChangeDrawing& o) const {
            const int index = D.DrawingIndexOf(o.From.Id);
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
    std::visit(Visitor{*this}, operation);
    Notify(operation);
}

AddToken Document::Add(Token token) {
    AddToken operation{std::move(token), Count(), static_cast<std::int32_t>(FStack.size())};
    Apply(operation);
    return operation;
}

RemoveToken Document::Remove(TokenId id) {
    RemoveToken operation{Get(id), ListIndexOf(id), StackIndexOf(id)};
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
    RemoveDrawing operation{DrawingAt(index), index};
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

void Document::AddObserver(Observer* observer) { FObservers.push_back(observer); }

void Document::RemoveObserver(Observer* observer) { std::erase(FObservers, observer); }

void Document::Notify(const Operation& operation) {
    for (std::size_t i = 0; i < FObservers.size(); ++i)
        FObservers[i]->Applied(operation);
}

} // namespace board
