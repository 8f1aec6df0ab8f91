// The board itself, free of any window: the map it is drawn on and its tokens, in the order of the
// item list (the order of saving and of export) and in their stacking order (what lies on top on
// screen). Every change goes through one of a few operations; each operation is a plain value that
// carries what it changes from and to, so it can be undone, replayed or sent elsewhere, and each
// one applied tells every observer once.
#pragma once

#include "base/types.h"
#include "format/zolsections.h"

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace board {

// Names one token for as long as the document lives, through undo and redo. Opaque: compare it,
// keep it, never compute with it.
enum class TokenId : std::uint64_t {};

enum class TokenKind : std::uint8_t { Player, Label, Grenade };

// Every field of a token: what its behaviour, its file record and its picture need.
struct Token {
    TokenId Id{};
    TokenKind Kind = TokenKind::Player;
    // Any byte is kept; kinds beyond the three draw without colour or letter of their own.
    std::uint8_t GrenadeType = 0;
    // X and Y are relative to the map's top-left corner, as the file stores them.
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Number = 0;
    TColor Background = 0;
    // A label's lines, each followed by CR LF, as the file stores them; empty for no lines.
    std::string Text;
    // A player's or grenade's hint: the file stores it, a tooltip shows it when it is not empty.
    std::string Hint;
    // The label's text or the hint as typed, in UTF-8, when Text or Hint (Windows-1252) had to
    // hold some of its characters as "?"; empty when they hold it all. What shows and exports.
    std::string Unicode;

    bool operator==(const Token&) const = default;

    // What a label shows and an export draws: the text as typed.
    bool ShowsUnicode() const { return !Unicode.empty(); }
    const std::string& ShownText() const { return Unicode.empty() ? Text : Unicode; }
    const std::string& ShownHint() const { return Unicode.empty() ? Hint : Unicode; }
};

// Names one drawing as TokenId names a token.
enum class DrawingId : std::uint64_t {};

using DrawingTool = zol::DrawingTool;
using DrawingDash = zol::DrawingDash;
using DrawingEnd = zol::DrawingEnd;
using DrawingPoint = zol::DrawingPoint;

// How a drawing's line looks.
struct DrawingStyle {
    TColor Color = clYellow;
    std::uint8_t Width = 2;
    DrawingDash Dash = DrawingDash::Solid;
    DrawingEnd End = DrawingEnd::ArrowHead;
    bool operator==(const DrawingStyle&) const = default;
};

// An arrow (two points), a route (a polyline) or a freehand line (a polyline simplified as it was
// drawn). Points are relative to the map's top-left corner, as token positions are; the end marks
// the last point.
struct Drawing {
    DrawingId Id{};
    DrawingTool Tool = DrawingTool::Arrow;
    DrawingStyle Style;
    std::vector<DrawingPoint> Points;
    bool operator==(const Drawing&) const = default;
};

// Where a token stands in one step of the board, and whether it is shown there at all.
struct StepPlace {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool Shown = false;
    bool operator==(const StepPlace&) const = default;
};

// All a board of several steps knows of one token beyond the step shown: its places in the whole
// item list and stacking order (every step's tokens) and its place in each step.
struct TokenSteps {
    std::int32_t ListIndex = 0;
    std::int32_t StackIndex = 0;
    std::vector<StepPlace> Places;
};

// The same for a drawing: its place in the whole drawing list and the steps that show it.
struct DrawingSteps {
    std::int32_t Index = 0;
    std::vector<bool> Shown;
};

// Every step of a board: the titles, the step shown, and per token and drawing where it stands and
// whether it is shown in each step. Inside the document the values of the tokens and drawings of
// the step shown live on the board itself and Tokens and Drawings hold only the others (those
// waiting backstage); a copy the document hands out holds them all.
struct StepTable {
    int Current = 0;
    std::vector<std::string> Titles;
    // The whole item list and stacking order, bottom first, and the whole drawing list.
    std::vector<TokenId> List;
    std::vector<TokenId> Stack;
    std::vector<DrawingId> DrawingOrder;
    std::map<TokenId, std::vector<StepPlace>> Places;
    std::map<DrawingId, std::vector<bool>> DrawingShown;
    std::map<TokenId, Token> Tokens;
    std::map<DrawingId, Drawing> Drawings;
    int Count() const { return static_cast<int>(Titles.size()); }
    bool operator==(const StepTable&) const = default;
};

// The operations. ListIndex and StackIndex are the token's places in the item list and in the
// stacking order (0 is the bottom) once it is on the board. On a board of several steps, Steps
// holds what a removal took away from the other steps, so that adding it back restores them;
// without it a token is added to the step shown and the steps after it.
struct AddToken {
    Token Value;
    std::int32_t ListIndex = 0;
    std::int32_t StackIndex = 0;
    std::shared_ptr<const TokenSteps> Steps = nullptr;
};
struct RemoveToken {
    Token Value;
    std::int32_t ListIndex = 0;
    std::int32_t StackIndex = 0;
    std::shared_ptr<const TokenSteps> Steps = nullptr;
};
struct MoveToken {
    TokenId Id{};
    std::int32_t FromX = 0, FromY = 0, ToX = 0, ToY = 0;
};
struct ResizeToken {
    TokenId Id{};
    std::int32_t FromWidth = 0, FromHeight = 0, ToWidth = 0, ToHeight = 0;
};
struct RestackToken {
    TokenId Id{};
    std::int32_t From = 0, To = 0;
};
struct SetText {
    TokenId Id{};
    std::string From, To;
    std::string FromUnicode, ToUnicode;
};
struct SetHint {
    TokenId Id{};
    std::string From, To;
    std::string FromUnicode, ToUnicode;
};

// Index is the drawing's place in the drawing list, bottom first. Steps as for tokens: without it
// a drawing is added to the step shown only.
struct AddDrawing {
    Drawing Value;
    std::int32_t Index = 0;
    std::shared_ptr<const DrawingSteps> Steps = nullptr;
};
struct RemoveDrawing {
    Drawing Value;
    std::int32_t Index = 0;
    std::shared_ptr<const DrawingSteps> Steps = nullptr;
};
// Moves, reshapes or restyles a drawing: From and To carry the same id.
struct ChangeDrawing {
    Drawing From, To;
};

// Adds, deletes, reorders or titles steps: the whole table before and after, the step shown
// included.
struct ChangeSteps {
    std::shared_ptr<const StepTable> From, To;
};

using Operation = std::variant<AddToken, RemoveToken, MoveToken, ResizeToken, RestackToken, SetText,
                               SetHint, AddDrawing, RemoveDrawing, ChangeDrawing, ChangeSteps>;

// The operation that takes this one back.
Operation Inverse(const Operation& operation);
// Whether applying it would change nothing.
bool ChangesNothing(const Operation& operation);

// Finds what is kept for each token by its id: a vector sorted by id, lean enough to keep beside a
// million tokens. Tokens made one after another have rising ids, so they are appended.
template <class Value> class IdIndex {
public:
    Value Find(TokenId id) const {
        const auto it = Lower(id);
        return it != FEntries.end() && it->first == Key(id) ? it->second : Value{};
    }
    // False when the id is there already.
    bool Insert(TokenId id, Value value) {
        const auto it = Lower(id);
        if (it != FEntries.end() && it->first == Key(id))
            return false;
        FEntries.insert(it, {Key(id), value});
        return true;
    }
    void Erase(TokenId id) {
        const auto it = Lower(id);
        if (it != FEntries.end() && it->first == Key(id))
            FEntries.erase(it);
    }
    void Clear() { FEntries.clear(); }
    template <class Visit> void ForEach(Visit visit) const {
        for (const auto& entry : FEntries)
            visit(entry.second);
    }

private:
    using Entry = std::pair<std::uint64_t, Value>;
    static std::uint64_t Key(TokenId id) { return static_cast<std::uint64_t>(id); }
    typename std::vector<Entry>::const_iterator Lower(TokenId id) const {
        if (!FEntries.empty() && FEntries.back().first < Key(id))
            return FEntries.end();
        return std::lower_bound(
            FEntries.begin(), FEntries.end(), Key(id),
            [](const Entry& entry, std::uint64_t key) { return entry.first < key; });
    }
    std::vector<Entry> FEntries;
};

class Observer {
public:
    virtual ~Observer() = default;
    // Called once for every operation, after the document has changed.
    virtual void Applied(const Operation& operation) = 0;
    // Called after the board was emptied and its map replaced, which no operation takes back.
    virtual void Reset() = 0;
    // Called after the board shows another step, or a change of the steps changed the one shown:
    // its tokens and drawings are those of that step now.
    virtual void StepShown() {}
};

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The map as the file names it (without folder and extension), and its picture.
    const std::string& MapName() const { return FMapName; }
    const QImage& Map() const { return FMap; }
    // The picture's size: what an export draws on, the map's own pixels or white beyond them.
    int MapWidth() const { return FMapWidth; }
    int MapHeight() const { return FMapHeight; }
    // Names the map without touching the tokens (a file may name it in another letter case).
    void SetMapName(const std::string& name) { FMapName = name; }
    // Puts another picture under the tokens.
    void SetMap(const QImage& map, int width, int height) {
        FMap = map;
        FMapWidth = width;
        FMapHeight = height;
    }
    // Empties the board and puts another map under it.
    void Reset(const std::string& mapName, const QImage& map, int width, int height);
    // Empties the board, keeping the map.
    void Clear();

    // The item list.
    int Count() const { return static_cast<int>(FItems.size()); }
    const Token& At(int listIndex) const { return *FItems[static_cast<std::size_t>(listIndex)]; }
    // The stacking order, bottom first.
    const Token& Stacked(int stackIndex) const {
        return *FStack[static_cast<std::size_t>(stackIndex)];
    }
    // Null when no such token is on the board.
    const Token* Find(TokenId id) const;
    // -1 when no such token is on the board. Both look from the end, where recent tokens are.
    int ListIndexOf(TokenId id) const;
    int StackIndexOf(TokenId id) const;

    // A fresh id for a token about to be added.
    TokenId NewId() { return static_cast<TokenId>(FNextId++); }

    // The drawings, bottom first: all lie above the map and below every token.
    int DrawingCount() const { return static_cast<int>(FDrawings.size()); }
    const Drawing& DrawingAt(int index) const { return FDrawings[static_cast<std::size_t>(index)]; }
    const std::vector<Drawing>& Drawings() const { return FDrawings; }
    // -1 when no such drawing is on the board.
    int DrawingIndexOf(DrawingId id) const;
    const Drawing* FindDrawing(DrawingId id) const;
    DrawingId NewDrawingId() { return static_cast<DrawingId>(FNextDrawingId++); }

    // Applies an operation that fits the board as it is. Throws EInvalidOperation otherwise.
    void Apply(const Operation& operation);

    // The operations as handlers make them, reading the "from" side off the board. Each applies
    // and returns what it applied.
    AddToken Add(Token token); // at the end of the item list, on top of the stack
    RemoveToken Remove(TokenId id);
    MoveToken Move(TokenId id, std::int32_t x, std::int32_t y);
    ResizeToken Resize(TokenId id, std::int32_t width, std::int32_t height);
    RestackToken Restack(TokenId id, std::int32_t stackIndex);
    // Without a Unicode text, the Windows-1252 text is the whole text.
    SetText SetTextOf(TokenId id, std::string text, std::string unicode = {});
    SetHint SetHintOf(TokenId id, std::string hint, std::string unicode = {});
    AddDrawing AddDrawingOnTop(Drawing drawing);
    RemoveDrawing RemoveDrawingOf(DrawingId id);
    ChangeDrawing ChangeDrawingTo(Drawing drawing); // the drawing with drawing.Id

    // The steps. A board has at least one; the tokens and drawings above are those of the step
    // shown, the others wait backstage.
    int StepCount() const { return FSteps ? FSteps->Count() : 1; }
    int CurrentStep() const { return FSteps ? FSteps->Current : 0; }
    const std::string& StepTitle(int step) const;
    // Shows another step: not a change of the board. Observers hear StepShown.
    void GoToStep(int step);
    // Every step, the values of all tokens and drawings included.
    StepTable Steps() const;
    // Replaces every step with the table's (a file's steps); observers hear StepShown.
    void LoadSteps(const StepTable& table);
    // The step changes, each applied as one operation. NewStep copies the step shown after it and
    // shows the copy, and refuses a step beyond what a file holds; DeleteStep refuses the last
    // step.
    ChangeSteps NewStep();
    ChangeSteps DeleteStep(int step);
    ChangeSteps MoveStep(int from, int to);
    ChangeSteps SetStepTitle(int step, std::string title);
    // The table behind the step shown (the others' places, the tokens and drawings backstage);
    // null on a board of one untitled step.
    const StepTable* Backstage() const { return FSteps.get(); }
    // What the table behind one token or drawing holds; null on a board of one step.
    std::shared_ptr<const TokenSteps> StepsOf(TokenId id) const;
    std::shared_ptr<const DrawingSteps> StepsOfDrawing(DrawingId id) const;

    // Observers are not owned; each must stay until it is removed.
    void AddObserver(Observer* observer);
    void RemoveObserver(Observer* observer);

private:
    Token& Get(TokenId id);
    void Notify(const Operation& operation);
    void Show(const StepTable& table);
    ChangeSteps Change(StepTable to);
    void StepsAdded(AddToken& o);
    void StepsRemoved(RemoveToken& o, const Token& value);
    void StepsRestacked(TokenId id);
    void StepsAddedDrawing(AddDrawing& o);
    void StepsRemovedDrawing(RemoveDrawing& o, const Drawing& value);

    std::string FMapName;
    QImage FMap;
    int FMapWidth = 0;
    int FMapHeight = 0;
    std::vector<std::unique_ptr<Token>> FItems;
    std::vector<Token*> FStack;
    IdIndex<Token*> FById;
    std::uint64_t FNextId = 1;
    // A board holds few drawings next to its tokens: a plain list, searched by id.
    std::vector<Drawing> FDrawings;
    std::uint64_t FNextDrawingId = 1;
    // Null on a board of one untitled step, which is all most boards ever have.
    std::unique_ptr<StepTable> FSteps;
    // The tokens of the step shown before another was: observers may still hold them while they
    // hear of the change.
    std::vector<std::unique_ptr<Token>> FRetired;
    std::vector<Observer*> FObservers;
};

// A label's lines from its stored text: each ends at CR LF; text without one at its end still
// makes a last line.
template <class Lines> void LinesOfText(const std::string& text, Lines& lines) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.Add(text.substr(start));
            return;
        }
        lines.Add(text.substr(start, end - start));
        start = end + 2;
    }
}

} // namespace board
