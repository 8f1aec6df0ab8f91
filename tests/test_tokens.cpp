// The three token classes: defaults, the property writers, a label's lines and their layout, and
// copying look and handlers from a template.
#include "testsupport.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Copies each entry of a string list into a vector, so EXPECT_EQ can compare whole line lists and
// print both sides when they differ.
std::vector<AnsiString> LinesOf(const TStrings& list) {
    std::vector<AnsiString> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

// Builds a TStringList from a vector, the reverse of LinesOf; it is returned by value, so callers
// can hand a temporary straight to SetTextLines.
TStringList ListOf(const std::vector<AnsiString>& lines) {
    TStringList list;
    for (const AnsiString& line : lines)
        list.Add(line);
    return list;
}

// What the label measures with: its own font on a canvas.
int TextWidthIn(const TFont& font, const AnsiString& text) {
    // A fresh canvas on each call, so the width depends only on the font and the text; the width
    // tests add 4 to it for the label's box.
    TCanvas canvas;
    canvas.Font.Assign(font);
    return canvas.TextWidth(text);
}

// One line's step in a label is the height of "X" plus 2, and a label of n lines is expected to be
// n * step + 2 high; with a step of 15, three lines give 47.
int StepOf(const TFont& font) {
    TCanvas canvas;
    canvas.Font.Assign(font);
    return canvas.TextHeight("X") + 2;
}

// Only these five attributes are compared, so fonts that differ in any other field still count as
// the same here.
bool SameFont(const TFont& a, const TFont& b) {
    return a.Name == b.Name && a.Height == b.Height && a.Color == b.Color && a.Style == b.Style &&
           a.Charset == b.Charset;
}

// Sets its own value for each of the five attributes SameFont compares; the tests check that a
// token reports all five back after SetFont or AssignFrom.
TFont OddFont() {
    TFont font;
    font.Name = "Courier New";
    font.Height = -17;
    font.Color = 0x00123456;
    font.Style = fsBold | fsItalic;
    font.Charset = ANSI_CHARSET;
    return font;
}

// Tokens are made with a window as owner, which also shows them.
class Tokens : public ::testing::Test {
protected:
    // A new form for each test; tokens are created with new and this form as owner, and most tests
    // leave them to the form instead of deleting them.
    TForm Form{Application};
};

} // namespace

// Checks every default a new player has right after construction, before any writer runs.
TEST_F(Tokens, NewPlayerIsABlueTwentyPixelDiscNumberedZero) {
    auto* player = new TCSPlayer(&Form);
    EXPECT_EQ(player->Owner(), &Form);
    EXPECT_EQ(player->Parent(), &Form);
    // The new token is the last entry in the form's control list, so it is appended after any
    // earlier control.
    EXPECT_EQ(Form.Controls(Form.ControlCount() - 1), player);
    EXPECT_EQ(player->Width(), 20);
    EXPECT_EQ(player->Height(), 20);
    EXPECT_EQ(player->Left(), 0);
    EXPECT_EQ(player->Top(), 0);
    EXPECT_EQ(player->Number(), 0);
    EXPECT_EQ(player->Background(), clBlue);
    EXPECT_EQ(player->Font().Color, clWhite);
    EXPECT_FALSE(player->Selected());
    EXPECT_TRUE(player->Visible());
    // No hint of its own and ShowHint off, while ParentShowHint stays on.
    EXPECT_TRUE(player->Hint.empty());
    EXPECT_FALSE(player->ShowHint());
    EXPECT_TRUE(player->ParentShowHint);
    EXPECT_EQ(player->DragCursor, crDrag);
    EXPECT_EQ(player->DragKind, dkDrag);
    EXPECT_EQ(player->DragMode(), dmManual);
}

// The default 40 by 20 is not n * step + 2: the height only follows the lines once SetTextLines or
// SetText has run.
TEST_F(Tokens, NewLabelIsABlackBoxWithYellowFontAndNoLines) {
    auto* label = new TCSBomspot(&Form);
    EXPECT_EQ(label->Owner(), &Form);
    EXPECT_EQ(label->Parent(), &Form);
    EXPECT_EQ(label->Width(), 40);
    EXPECT_EQ(label->Height(), 20);
    EXPECT_EQ(label->Background(), clBlack);
    EXPECT_EQ(label->Font().Color, clYellow);
    EXPECT_EQ(label->Lines().Count(), 0);
    EXPECT_FALSE(label->Selected());
    EXPECT_TRUE(label->Visible());
    EXPECT_EQ(label->DragCursor, crDrag);
    EXPECT_EQ(label->DragMode(), dmManual);
}

// The grenade keeps its own fixed default size and starts as a high explosive.
TEST_F(Tokens, NewGrenadeIsAHighExplosiveSixteenByTwentyThree) {
    auto* grenade = new TCSGrenade(&Form);
    EXPECT_EQ(grenade->Owner(), &Form);
    EXPECT_EQ(grenade->Parent(), &Form);
    EXPECT_EQ(grenade->Width(), 16);
    EXPECT_EQ(grenade->Height(), 23);
    EXPECT_EQ(grenade->GrenadeType(), gtHighExplosive);
    EXPECT_FALSE(grenade->Selected());
    EXPECT_TRUE(grenade->Visible());
}

// All three tokens sit at the origin, so they overlap; deleting the middle one must remove it from
// both the control list and the owned components, and keep the others in order.
TEST_F(Tokens, AFreedTokenLeavesItsWindow) {
    auto* player = new TCSPlayer(&Form);
    auto* label = new TCSBomspot(&Form);
    auto* grenade = new TCSGrenade(&Form);
    ASSERT_EQ(Form.ControlCount(), 3);
    const int owned = Form.ComponentCount();
    delete label;
    ASSERT_EQ(Form.ControlCount(), 2);
    EXPECT_EQ(Form.Controls(0), player);
    EXPECT_EQ(Form.Controls(1), grenade);
    EXPECT_EQ(Form.ComponentCount(), owned - 1);
    // The player and the grenade both cover (5, 5); the grenade is found because it is the later
    // of the two in the control list.
    EXPECT_EQ(Form.GraphicControlAt(QPoint(5, 5)), grenade);
}

// The writers store whatever they are given, with no clamping or checking of ranges, enum values
// included.
TEST_F(Tokens, WritersStoreAnyValue) {
    auto* player = new TCSPlayer(&Form);
    auto* label = new TCSBomspot(&Form);
    auto* grenade = new TCSGrenade(&Form);
    // Both ends of the 32-bit range plus -1 and 0, where a sign or width mistake would show.
    const std::int32_t numbers[] = {INT_MIN, -1, 0, 12345, INT_MAX};
    for (std::int32_t number : numbers) {
        player->SetNumber(number);
        EXPECT_EQ(player->Number(), number);
    }
    // Colour values include one cast from all bits set, so a colour stored in a narrower or signed
    // field would not come back equal.
    const TColor colours[] = {clRed, 0x00ABCDEF, static_cast<TColor>(0xFFFFFFFF), 0x7FFFFFFF};
    for (TColor colour : colours) {
        player->SetBackground(colour);
        label->SetBackground(colour);
        EXPECT_EQ(player->Background(), colour);
        EXPECT_EQ(label->Background(), colour);
    }
    // 3, 200 and 255 are outside the named kinds; they go in and out through static_cast and must
    // come back unchanged.
    const int kinds[] = {gtSmoke, gtFlashBang, 3, 200, 255, gtHighExplosive};
    for (int kind : kinds) {
        grenade->SetGrenadeType(static_cast<TGrenadeType>(kind));
        EXPECT_EQ(static_cast<int>(grenade->GrenadeType()), kind);
    }
    // Sets each token's selection on and then off, so both directions are checked for all three
    // kinds.
    for (bool selected : {true, false}) {
        player->SetSelected(selected);
        label->SetSelected(selected);
        grenade->SetSelected(selected);
        EXPECT_EQ(player->Selected(), selected);
        EXPECT_EQ(label->Selected(), selected);
        EXPECT_EQ(grenade->Selected(), selected);
    }
}

// Changing the caller's font after the call must not reach either token, because SetFont stores a
// copy.
TEST_F(Tokens, SetFontCopiesTheFontWhichStaysTheCallers) {
    auto* player = new TCSPlayer(&Form);
    auto* label = new TCSBomspot(&Form);
    TFont font = OddFont();
    player->SetFont(font);
    label->SetFont(font);
    // These changes come after both SetFont calls; the tokens must still match a fresh OddFont.
    font.Height = -30;
    font.Color = clRed;
    font.Name = "Other";
    EXPECT_TRUE(SameFont(player->Font(), OddFont()));
    EXPECT_TRUE(SameFont(label->Font(), OddFont()));
}

// Each writer must repaint exactly once, even when the value it writes is the one already held.
TEST_F(Tokens, EveryWriterRepaintsOnceEvenWithTheCurrentValue) {
    auto* player = new TCSPlayer(&Form);
    auto* label = new TCSBomspot(&Form);
    auto* grenade = new TCSGrenade(&Form);
    auto* otherPlayer = new TCSPlayer(&Form);
    auto* otherLabel = new TCSBomspot(&Form);
    auto* otherGrenade = new TCSGrenade(&Form);
    // The name labels a failure, the token is the one whose repaint counter is read, and write
    // performs one call.
    struct Case {
        const char* name;
        TControl* token;
        std::function<void()> write;
    };
    // Each row writes back the current value, copies from a same-kind sibling, or copies from the
    // token itself. A writer that skipped equal values would leave the count unchanged; one that
    // repainted twice would overshoot by one.
    const Case cases[] = {
        {"SetNumber", player, [&] { player->SetNumber(player->Number()); }},
        {"SetBackground", player, [&] { player->SetBackground(player->Background()); }},
        {"SetSelected", player, [&] { player->SetSelected(player->Selected()); }},
        {"SetFont", player, [&] { player->SetFont(TFont(player->Font())); }},
        {"AssignFrom", player, [&] { player->AssignFrom(otherPlayer); }},
        {"AssignFrom itself", player, [&] { player->AssignFrom(player); }},
        {"SetBackground", label, [&] { label->SetBackground(label->Background()); }},
        {"SetSelected", label, [&] { label->SetSelected(label->Selected()); }},
        {"SetFont", label, [&] { label->SetFont(TFont(label->Font())); }},
        {"SetTextLines", label, [&] { label->SetTextLines(TStringList()); }},
        {"SetText", label, [&] { label->SetText("a\r\nb"); }},
        {"AssignFrom", label, [&] { label->AssignFrom(otherLabel); }},
        {"SetSelected", grenade, [&] { grenade->SetSelected(grenade->Selected()); }},
        {"SetGrenadeType", grenade, [&] { grenade->SetGrenadeType(grenade->GrenadeType()); }},
        {"AssignFrom", grenade, [&] { grenade->AssignFrom(otherGrenade); }},
        {"AssignFrom itself", grenade, [&] { grenade->AssignFrom(grenade); }},
    };
    // SCOPED_TRACE adds the row's name to any failure inside the loop, because several rows share
    // a token.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.token->RepaintCount();
        c.write();
        // Compared with the count read just before this call, so repaints from creating the tokens
        // do not matter.
        EXPECT_EQ(c.token->RepaintCount(), before + 1);
    }
}

// Only CR and CR LF end a line, and a break at the very end adds no empty line. "a\r\r" gives "a"
// and then "", because the second CR ends an empty line. A lone LF stays inside its line, as in
// "a\n\rb" giving "a\n" and "b". Empty text still gives one empty line.
TEST_F(Tokens, SetTextSplitsAtCrOrCrLfAndAlwaysMakesAtLeastOneLine) {
    struct Case {
        AnsiString text;
        std::vector<AnsiString> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\r", {"a", ""}},
        {"\r\n", {""}},
        {"\r", {""}},
        {"\r\r\n", {"", ""}},
        {"\r\na", {"", "a"}},
        {"a\nb", {"a\nb"}},
        {"a\n\rb", {"a\n", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"bsa\r\nCT spawn\r\n", {"bsa", "CT spawn"}},
        {"\n", {"\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // A fresh label for each case, with an earlier line "old" in it, so the expected lines
        // also show that SetText replaces the old lines and does not append to them.
        auto* label = new TCSBomspot(&Form);
        AddLine(label, "old");
        label->SetText(c.text);
        EXPECT_EQ(LinesOf(label->Lines()), c.lines);
        const int step = StepOf(label->Font());
        // The height counts the lines that result: "\r\r\n" gives two lines and so 2 * step + 2.
        EXPECT_EQ(label->Height(), static_cast<int>(c.lines.size()) * step + 2);
        // Each label here starts at the default width of 40, so the box is the larger of 40 and
        // the widest line plus 4.
        int width = 40;
        for (const AnsiString& line : c.lines)
            width = std::max(width, TextWidthIn(label->Font(), line) + 4);
        EXPECT_EQ(label->Width(), width);
        // Deleted so the labels of earlier cases do not pile up on the form.
        delete label;
    }
}

// Text ends each line with CR LF, and SetText splits on exactly that, so any list of lines comes
// back through its text, whether the lines are empty, contain a lone LF or have blanks at the
// ends.
TEST_F(Tokens, LinesComeBackThroughTheirTextUnlessThereAreNone) {
    const std::vector<std::vector<AnsiString>> cases = {
        {"a"}, {"bsa", "CT spawn"}, {"", ""}, {"x\ny", "", "z"}, {" lead", "trail "},
    };
    for (const auto& lines : cases) {
        SCOPED_TRACE(testing::PrintToString(lines));
        auto* label = new TCSBomspot(&Form);
        label->SetTextLines(ListOf(lines));
        label->SetText(label->Lines().Text());
        EXPECT_EQ(LinesOf(label->Lines()), lines);
        delete label;
    }
    // The one exception is an empty list: its Text is "", and SetText("") makes one empty line, so
    // zero lines do not survive the trip.
    auto* label = new TCSBomspot(&Form);
    label->SetTextLines(TStringList());
    EXPECT_EQ(label->Lines().Text(), "");
    label->SetText(label->Lines().Text());
    EXPECT_EQ(LinesOf(label->Lines()), (std::vector<AnsiString>{""}));
}

// Each call works the height out again from the new lines, but it only ever widens the box, never
// narrows it.
TEST_F(Tokens, SetTextLinesSizesTheHeightAfreshAndOnlyWidensTheBox) {
    auto* label = new TCSBomspot(&Form);
    const int step = StepOf(label->Font());
    // A step above 2 means the text has some height, so different line counts give different
    // expected heights.
    ASSERT_GT(step, 2);

    label->SetTextLines(ListOf({"a", "b", "c"}));
    EXPECT_EQ(label->Height(), 3 * step + 2);
    EXPECT_EQ(label->Width(), 40);

    // Height 500 is thrown away: zero lines give the height of one line, step + 2, while Count
    // stays 0.
    label->SetHeight(500);
    label->SetTextLines(TStringList());
    EXPECT_EQ(label->Height(), step + 2);
    EXPECT_EQ(label->Width(), 40);
    EXPECT_EQ(label->Lines().Count(), 0);

    // A box already 60 wide is kept, because "a" plus 4 fits inside it.
    label->SetWidth(60);
    label->SetTextLines(ListOf({"a"}));
    EXPECT_EQ(label->Width(), 60);
    EXPECT_EQ(label->Height(), step + 2);

    // SetTextLines has no minimum of its own: starting from width 1, the box becomes exactly the
    // width of "a" plus 4, whatever the default of 40.
    label->SetWidth(1);
    label->SetTextLines(ListOf({"a"}));
    EXPECT_EQ(label->Width(), TextWidthIn(label->Font(), "a") + 4);

    // The widest line decides, wherever it is.
    label->SetWidth(1);
    // The widest line is second of four, and the empty last line still counts toward the height.
    label->SetTextLines(ListOf({"a", "a much wider line", "mid", ""}));
    EXPECT_EQ(label->Width(), TextWidthIn(label->Font(), "a much wider line") + 4);
    EXPECT_EQ(label->Height(), 4 * step + 2);
}

// With W as the box width and w as the line width, W is kept when W >= w + 4 and is otherwise set
// to w + 4. w + 3 grows by one, w + 5 stays, and w grows by 4.
TEST_F(Tokens, ALineExactlyFourNarrowerThanTheBoxLeavesTheWidth) {
    auto* label = new TCSBomspot(&Form);
    const int textWidth = TextWidthIn(label->Font(), "CT spawn");
    struct Case {
        int widthBefore;
        int widthAfter;
    };
    const Case cases[] = {
        {textWidth + 4, textWidth + 4},
        {textWidth + 3, textWidth + 4},
        {textWidth + 5, textWidth + 5},
        {textWidth, textWidth + 4},
    };
    for (const Case& c : cases) {
        label->SetWidth(c.widthBefore);
        label->SetTextLines(ListOf({"CT spawn"}));
        // The stream text names the starting width, so a failing row can be told apart from the
        // others.
        EXPECT_EQ(label->Width(), c.widthAfter) << "from " << c.widthBefore;
    }
}

// Measuring uses the token's own font, not a default one, and the lines are copied into the token.
TEST_F(Tokens, SetTextLinesMeasuresWithTheTokensFontAndCopiesTheLines) {
    auto* label = new TCSBomspot(&Form);
    TFont big = OddFont();
    big.Height = -26;
    label->SetFont(big);
    const int step = StepOf(big);
    // Makes sure the large font really gives a different step from a default font; otherwise the
    // height check could not tell which font was used.
    ASSERT_NE(step, StepOf(TFont()));

    TStringList lines = ListOf({"Bomb site", "A"});
    label->SetWidth(1);
    label->SetTextLines(lines);
    // Two lines in the large font: 2 * step + 2, with step taken from that font.
    EXPECT_EQ(label->Height(), 2 * step + 2);
    EXPECT_EQ(label->Width(), TextWidthIn(big, "Bomb site") + 4);
    // The token's canvas now holds the token's font.
    EXPECT_TRUE(SameFont(label->Canvas()->Font, big));

    // Adding to and then clearing the caller's list afterwards leaves the token's lines as they
    // were, because SetTextLines stored a copy.
    lines.Add("more");
    lines.Clear();
    EXPECT_EQ(LinesOf(label->Lines()), (std::vector<AnsiString>{"Bomb site", "A"}));
}

// AssignFrom copies size, number, background, font, selection, visibility, drag settings and event
// handlers. It keeps the target's position, hint, ShowHint, name, tag, cursor, owner and parent.
TEST_F(Tokens, PlayerAssignFromCopiesLookAndHandlersButNotPlaceHintOrName) {
    std::vector<std::string> calls;
    auto* source = new TCSPlayer(&Form);
    // Source bounds: left 5, top 6, width 30, height 25. Only the size may reach the copy.
    source->SetBounds(5, 6, 30, 25);
    source->SetNumber(7);
    source->SetBackground(clRed);
    source->SetFont(OddFont());
    source->SetSelected(true);
    source->SetVisible(false);
    source->Hint = "template hint";
    source->SetShowHint(true);
    source->Name = "Template";
    source->Tag = 5;
    source->Cursor = -21;
    source->DragCursor = -13;
    source->DragKind = dkDock;
    source->SetDragMode(dmAutomatic);
    // Each handler adds its own name to calls, so the order of calls later shows which handler
    // ran.
    source->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        calls.push_back("down");
    };
    source->OnMouseMove = [&](TObject*, TShiftState, int, int) { calls.push_back("move"); };
    source->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) {
        calls.push_back("up");
    };
    source->OnDblClick = [&](TObject*) { calls.push_back("dblclick"); };
    source->OnStartDrag = [&](TObject*) { calls.push_back("startdrag"); };
    source->OnEndDrag = [&](TObject*, TObject*, int, int) { calls.push_back("enddrag"); };
    source->OnDragDrop = [&](TObject*, TObject*, int, int) { calls.push_back("dragdrop"); };
    source->OnDragOver = [&](TObject*, TObject*, int, int, TDragState, bool&) {
        calls.push_back("dragover");
    };

    // The values the copy must keep are set on the target, together with an OnClick that the
    // source lacks.
    auto* token = new TCSPlayer(&Form);
    token->SetBounds(100, 110, 20, 20);
    token->Hint = "own hint";
    token->Name = "Own";
    token->Tag = 9;
    token->Cursor = -3;
    token->OnClick = [&](TObject*) { calls.push_back("own click"); };

    token->AssignFrom(source);

    // The position stays 100, 110 while the size becomes the source's 30 by 25.
    EXPECT_EQ(token->Left(), 100);
    EXPECT_EQ(token->Top(), 110);
    EXPECT_EQ(token->Width(), 30);
    EXPECT_EQ(token->Height(), 25);
    EXPECT_EQ(token->Number(), 7);
    EXPECT_EQ(token->Background(), clRed);
    EXPECT_TRUE(SameFont(token->Font(), OddFont()));
    EXPECT_TRUE(token->Selected());
    EXPECT_FALSE(token->Visible());
    EXPECT_EQ(token->Hint, "own hint");
    // ShowHint stays off even though the source's is on; ParentShowHint stays on.
    EXPECT_FALSE(token->ShowHint());
    EXPECT_TRUE(token->ParentShowHint);
    EXPECT_EQ(token->Name, "Own");
    EXPECT_EQ(token->Tag, 9);
    EXPECT_EQ(token->Cursor, -3);
    EXPECT_EQ(token->Owner(), &Form);
    EXPECT_EQ(token->Parent(), &Form);
    EXPECT_EQ(token->DragCursor, -13);
    EXPECT_EQ(token->DragKind, dkDock);
    EXPECT_EQ(token->DragMode(), dmAutomatic);

    // The handlers are the template's, and a handler the template lacks is gone.
    EXPECT_FALSE(static_cast<bool>(token->OnClick));
    // OnDragOver takes accept by reference, so a variable has to be passed.
    bool accept = false;
    // Calls each copied handler once; any one missing would throw from an empty std::function, and
    // any one still the target's own would leave its name out of calls.
    token->OnMouseDown(token, mbLeft, 0, 1, 2);
    token->OnMouseMove(token, 0, 1, 2);
    token->OnMouseUp(token, mbLeft, 0, 1, 2);
    token->OnDblClick(token);
    token->OnStartDrag(token);
    token->OnEndDrag(token, nullptr, 1, 2);
    token->OnDragDrop(token, source, 1, 2);
    token->OnDragOver(token, source, 1, 2, dsDragMove, accept);
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "move", "up", "dblclick", "startdrag",
                                               "enddrag", "dragdrop", "dragover"}));

    // A later change of the template does not reach the copy.
    source->SetNumber(8);
    // A later change to the template does not reach the copy, so AssignFrom copies values and
    // shares no state.
    EXPECT_EQ(token->Number(), 7);
}

// Assigning a token from itself must change nothing: bounds, number, background, kind and
// selection all stay.
TEST_F(Tokens, PlayerAndGrenadeGivenThemselvesStayAsTheyAre) {
    auto* player = new TCSPlayer(&Form);
    player->SetBounds(3, 4, 22, 21);
    player->SetNumber(-5);
    player->SetBackground(clGreen);
    player->SetSelected(true);
    player->AssignFrom(player);
    EXPECT_EQ(player->Left(), 3);
    EXPECT_EQ(player->Width(), 22);
    EXPECT_EQ(player->Height(), 21);
    EXPECT_EQ(player->Number(), -5);
    EXPECT_EQ(player->Background(), clGreen);
    EXPECT_TRUE(player->Selected());

    auto* grenade = new TCSGrenade(&Form);
    grenade->SetGrenadeType(gtSmoke);
    grenade->SetSelected(true);
    grenade->AssignFrom(grenade);
    EXPECT_EQ(grenade->GrenadeType(), gtSmoke);
    EXPECT_TRUE(grenade->Selected());
    EXPECT_EQ(grenade->Width(), 16);
}

// A label copied from a template takes the template's lines and its 25 by 20 size as it is, with
// no re-measuring, even when the line is far wider than the box.
TEST_F(Tokens, LabelAssignFromReplacesTheLinesWithoutMeasuringThem) {
    auto* source = new TCSBomspot(&Form);
    // AddLine fills the source's lines directly, without SetTextLines, so the source keeps the
    // 25-pixel width set below.
    AddLine(source, "a line far too wide for this small box");
    source->SetBounds(296, 8, 25, 20);
    source->SetBackground(clGreen);
    source->SetFont(OddFont());
    source->SetSelected(true);
    source->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {};

    auto* token = new TCSBomspot(&Form);
    token->SetText("old one\r\nold two\r\nold three");
    token->SetLeft(70);
    token->Hint = "kept";

    token->AssignFrom(source);
    EXPECT_EQ(LinesOf(token->Lines()),
              (std::vector<AnsiString>{"a line far too wide for this small box"}));
    // Still 25 wide, not the width of the long line plus 4, so AssignFrom does not measure.
    EXPECT_EQ(token->Width(), 25);
    EXPECT_EQ(token->Height(), 20);
    EXPECT_EQ(token->Left(), 70);
    EXPECT_EQ(token->Background(), clGreen);
    EXPECT_TRUE(SameFont(token->Font(), OddFont()));
    EXPECT_TRUE(token->Selected());
    EXPECT_EQ(token->Hint, "kept");
    EXPECT_TRUE(static_cast<bool>(token->OnMouseDown));
    // The copy has lines of its own.
    AddLine(source, "second");
    // Adding a line to the source afterwards leaves the copy with one line, so the lines were
    // copied and not shared.
    EXPECT_EQ(token->Lines().Count(), 1);
}

// A kind of 9, outside the named ones, is copied as it is, together with selection and size;
// position and hint stay the target's.
TEST_F(Tokens, GrenadeAssignFromCopiesKindAndSelection) {
    auto* source = new TCSGrenade(&Form);
    source->SetGrenadeType(static_cast<TGrenadeType>(9));
    source->SetSelected(true);
    source->SetBounds(1, 2, 30, 40);
    source->Hint = "template";
    auto* token = new TCSGrenade(&Form);
    token->SetBounds(50, 60, 16, 23);
    token->AssignFrom(source);
    EXPECT_EQ(static_cast<int>(token->GrenadeType()), 9);
    EXPECT_TRUE(token->Selected());
    EXPECT_EQ(token->Width(), 30);
    EXPECT_EQ(token->Height(), 40);
    EXPECT_EQ(token->Left(), 50);
    EXPECT_EQ(token->Top(), 60);
    // The target had no hint, and it still has none after copying from a source whose hint is
    // "template".
    EXPECT_TRUE(token->Hint.empty());
}

// The free helpers act on any of the three token kinds given as a plain TControl pointer.
TEST_F(Tokens, SelectionHelpersWorkForEveryKindAndNothingElse) {
    std::vector<TControl*> tokens = {new TCSPlayer(&Form), new TCSBomspot(&Form),
                                     new TCSGrenade(&Form)};
    for (TControl* token : tokens) {
        EXPECT_FALSE(IsSelectedToken(token));
        SetTokenSelected(token, true);
        EXPECT_TRUE(IsSelectedToken(token));
        SetTokenSelected(token, false);
        EXPECT_FALSE(IsSelectedToken(token));
    }
    TStringList notAToken;
    // For an object that is not a token, SetTokenSelected changes nothing and IsSelectedToken
    // reports false; a null pointer also gives false.
    SetTokenSelected(&notAToken, true);
    EXPECT_FALSE(IsSelectedToken(&notAToken));
    EXPECT_FALSE(IsSelectedToken(nullptr));
}
