// The Edit menu's commands on the placed tokens: selecting, deleting and aligning, with the
// messages they show, chosen through the menu as the user chooses them.
#include "testsupport.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Shared by Delete selected items and the four Align commands: both show it when tokens lie on the
// board but none of them is selected.
constexpr const char* kNoneSelected =
    "No items selected. Use CTRL + left mousebutton to (de)select an item.";

// Chooses the palette template that PlaceTokens copies: Player copies CSPlayer1, Label copies
// CSBomspot1, WideLabel copies CSBomspot_CustomText and Grenade copies CSGrenade1.
enum class Kind { Player, Label, WideLabel, Grenade };

// One token to put down. left and top are its Left and Top in the form's client coordinates, and
// negative values are allowed (the align cases rely on them). selected is the state it starts in.
struct Place {
    Kind kind;
    int left;
    int top;
    bool selected;
};

// Puts tokens on the board as a drop would, from the palette's templates.
std::vector<TControl*> PlaceTokens(TDlgKelvoran& form, const std::vector<Place>& places) {
    // The tokens come back in the order given. Tests index into this vector, for example
    // DeleteSelected's kept indexes, and compare it with FItems.
    std::vector<TControl*> tokens;
    for (const Place& place : places) {
        TTokenControl* token = nullptr;
        switch (place.kind) {
        case Kind::Player:
            token = form.NewPlacedToken(form.CSPlayer1);
            break;
        case Kind::Label:
            token = form.NewPlacedToken(form.CSBomspot1);
            break;
        case Kind::WideLabel:
            token = form.NewPlacedToken(form.CSBomspot_CustomText);
            break;
        case Kind::Grenade:
            token = form.NewPlacedToken(form.CSGrenade1);
            break;
        }
        // Position and selection are set only after NewPlacedToken has made the copy, so every
        // token starts from the template and then gets the Place's values.
        form.MoveToken(token, place.left, place.top);
        SetTokenSelected(token, place.selected);
        tokens.push_back(token);
    }
    return tokens;
}

// Copies FItems into plain pointers in list order. Comparing the copy taken before a command with
// one taken after it checks both which tokens exist and their order.
std::vector<TObject*> Items(const TDlgKelvoran& form) {
    return {form.FItems->begin(), form.FItems->end()};
}

// Returns each item's top-left in FItems order. The static_cast assumes every item is a TControl,
// which holds for tokens made by PlaceTokens.
std::vector<TPoint> Positions(const TDlgKelvoran& form) {
    std::vector<TPoint> positions;
    for (TObject* item : *form.FItems) {
        const auto* token = static_cast<const TControl*>(item);
        positions.push_back({token->Left(), token->Top()});
    }
    return positions;
}

// Returns one flag per item in FItems order, read through IsSelectedToken, so a whole selection
// can be compared in one EXPECT_EQ.
std::vector<bool> Selection(const TDlgKelvoran& form) {
    std::vector<bool> selected;
    for (TObject* item : *form.FItems)
        selected.push_back(IsSelectedToken(item));
    return selected;
}

// Pairs the caption the tests use with a pointer to a menu item member. The same table then
// reaches that item on whichever window a case builds.
struct Command {
    const char* name;
    TMenuItem* TDlgKelvoran::*item;
};

// Choose looks captions up by exact text, so the capitals must match as written: "Select All" but
// "Unselect all".
const Command kCommands[] = {
    {"Select All", &TDlgKelvoran::mnu_SelectAll},
    {"Unselect all", &TDlgKelvoran::mnu_Unselectall},
    {"Reverse Select", &TDlgKelvoran::mnu_ReverseSelect},
    {"Delete selected items", &TDlgKelvoran::mnu_DeleteAllItems},
    {"Delete all items", &TDlgKelvoran::Deleteallitems1},
    {"Left", &TDlgKelvoran::mnu_AlignLeft},
    {"Right", &TDlgKelvoran::mnu_AlignRight},
    {"Top", &TDlgKelvoran::mnu_AlignTop},
    {"Bottom", &TDlgKelvoran::mnu_AlignBottom},
};

// Chooses a command as the user does: the menu item's action fires.
void Choose(TDlgKelvoran& form, TMenuItem* TDlgKelvoran::*item) {
    (form.*item)->Action()->trigger();
}

// Does a linear search of kCommands for the caption and triggers the first match.
void Choose(TDlgKelvoran& form, const char* caption) {
    for (const Command& command : kCommands)
        if (AnsiString(command.name) == caption)
            return Choose(form, command.item);
    // FAIL() returns from this helper only. The calling test keeps running and its later checks
    // then see a board the command never touched.
    FAIL() << "no command " << caption;
}

// One expected message box: its text, its caption, and the MB_ flags it was shown with (MB_OK or
// MB_YESNO here).
struct Box {
    const char* text;
    const char* caption;
    int flags;
};

// Checks the boxes the script recorded against the expected ones, in the order they were shown.
void ExpectBoxes(const ScriptedInteraction& script, const std::vector<Box>& expected) {
    // The size check is fatal, so the loop below runs only when both vectors have the same length
    // and never indexes past either of them.
    ASSERT_EQ(script.Boxes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Tags each failure with the index of the box, so a wrong second box can be told apart
        // from a wrong first one.
        SCOPED_TRACE(i);
        // Every recorded box must be of kind "MessageBox". Any other kind of box in the script
        // fails here.
        EXPECT_EQ(script.Boxes[i].Kind, "MessageBox");
        EXPECT_EQ(script.Boxes[i].Text, expected[i].text);
        EXPECT_EQ(script.Boxes[i].Caption, expected[i].caption);
        EXPECT_EQ(script.Boxes[i].Flags, expected[i].flags);
    }
}

} // namespace

// On an empty board the three selection commands show nothing. Each delete and align command shows
// one MB_OK notice, and the board stays empty, unmodified, with its status untouched.
TEST(BoardCommands, OnAnEmptyBoardSelectingIsSilentAndTheOthersSayThereIsNothing) {
    struct Case {
        const char* command;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"Select All", {}},
        {"Unselect all", {}},
        {"Reverse Select", {}},
        {"Delete selected items", {{"No items to delete.", "Delete", MB_OK}}},
        {"Delete all items", {{"No items to delete.", "Delete", MB_OK}}},
        {"Left", {{"No items to align.", "Align", MB_OK}}},
        {"Right", {{"No items to align.", "Align", MB_OK}}},
        {"Top", {{"No items to align.", "Align", MB_OK}}},
        {"Bottom", {{"No items to align.", "Align", MB_OK}}},
    };
    // A new fixture for each case keeps recorded boxes and the modified flag from carrying over
    // from one command to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MainWindowFixture window;
        // Panel 0 is set to "before" so that finding it unchanged afterwards proves the command
        // wrote no status text.
        window->SetStatus("before", "map", "file");
        Choose(window.Form(), c.command);
        ExpectBoxes(window.Script(), c.boxes);
        EXPECT_EQ(window->FItems->Count(), 0);
        EXPECT_FALSE(window->FModified);
        EXPECT_EQ(window.Panel(0), "before");
    }
}

// With three unselected tokens, Delete selected asks first and, after Yes, says none is selected.
// Aligning says so at once, without a question.
TEST(BoardCommands, WithNoTokenSelectedDeleteAsksFirstAndAlignTellsAtOnce) {
    struct Case {
        const char* command;
        std::vector<int> answers;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        {"Delete selected items",
         {IDYES},
         {{"Delete selected items ?", "Delete", MB_YESNO}, {kNoneSelected, "Delete", MB_OK}}},
        {"Left", {}, {{kNoneSelected, "Align", MB_OK}}},
        {"Right", {}, {{kNoneSelected, "Align", MB_OK}}},
        {"Top", {}, {{kNoneSelected, "Align", MB_OK}}},
        {"Bottom", {}, {{kNoneSelected, "Align", MB_OK}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        MainWindowFixture window;
        // The label sits at x = -7 to show that a token off the map's left edge is also left in
        // place.
        PlaceTokens(window.Form(), {{Kind::Player, 30, 60, false},
                                    {Kind::Label, -7, 90, false},
                                    {Kind::Grenade, 200, 45, false}});
        const auto items = Items(window.Form());
        const auto positions = Positions(window.Form());
        // Only the delete case needs an answer: IDYES to the YES/NO question. The align cases
        // supply none because they ask nothing.
        window.Script().Answers.assign(c.answers.begin(), c.answers.end());
        Choose(window.Form(), c.command);
        ExpectBoxes(window.Script(), c.boxes);
        EXPECT_EQ(Items(window.Form()), items);
        EXPECT_EQ(Positions(window.Form()), positions);
        EXPECT_FALSE(window->FModified);
        // The fixture starts with panel 0 empty. Any command that marked the board modified would
        // show "Zol Modified" there.
        EXPECT_EQ(window.Panel(0), "");
    }
}

// Answering No to either delete question leaves items, controls, selection and the modified flag
// exactly as before, whichever state the flag had.
TEST(BoardCommands, NoToADeleteQuestionLeavesBoardAndModifiedFlagAsTheyWere) {
    struct Case {
        const char* command;
        const char* question;
        bool modifiedBefore;
    };
    const Case cases[] = {
        {"Delete selected items", "Delete selected items ?", false},
        {"Delete selected items", "Delete selected items ?", true},
        {"Delete all items", "Delete all items ?", false},
        {"Delete all items", "Delete all items ?", true},
    };
    for (const Case& c : cases) {
        // The trace names both the command and the starting flag, because each command runs twice.
        SCOPED_TRACE(std::string(c.command) + (c.modifiedBefore ? " modified" : " unmodified"));
        MainWindowFixture window;
        PlaceTokens(window.Form(), {{Kind::Player, 30, 60, true}, {Kind::Grenade, 200, 45, false}});
        // The flag is set directly and checked for both values, which shows that No neither sets
        // nor clears it.
        window->FModified = c.modifiedBefore;
        const auto items = Items(window.Form());
        const int controls = window->ControlCount();
        // A single answer: the YES/NO question is the only box expected.
        window.Script().Answers = {IDNO};
        Choose(window.Form(), c.command);
        ExpectBoxes(window.Script(), {{c.question, "Delete", MB_YESNO}});
        EXPECT_EQ(Items(window.Form()), items);
        // The window still holds the same number of controls, so no token was removed from the
        // window either.
        EXPECT_EQ(window->ControlCount(), controls);
        // The player placed selected and the grenade placed unselected keep those states.
        EXPECT_EQ(Selection(window.Form()), (std::vector<bool>{true, false}));
        EXPECT_EQ(window->FModified, c.modifiedBefore);
        EXPECT_EQ(window.Panel(0), "");
    }
}

// Delete selected items, after Yes, removes exactly the selected tokens from the list and from the
// window, keeps the rest in their order, and marks the board modified.
TEST(BoardCommands, DeleteSelectedRemovesEverySelectedTokenAndMarksTheBoardModified) {
    struct Case {
        const char* name;
        std::vector<bool> selected;
        std::vector<int> kept; // indexes into the tokens placed
    };
    // The cases cover every token selected, a run of adjacent selected tokens, both ends kept, and
    // a single selected token in the middle.
    const Case cases[] = {
        {"all selected", {true, true, true, true}, {}},
        {"adjacent selected", {true, true, false, true}, {2}},
        {"first and last kept", {false, true, true, false}, {0, 3}},
        {"one selected", {false, false, true, false}, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture window;
        // Four tokens, one of each kind, placed along y = 50. Each token's selection comes from
        // the case.
        const auto tokens = PlaceTokens(window.Form(), {{Kind::Player, 10, 50, c.selected[0]},
                                                        {Kind::Label, 40, 50, c.selected[1]},
                                                        {Kind::Grenade, 80, 50, c.selected[2]},
                                                        {Kind::WideLabel, 120, 50, c.selected[3]}});
        const int controls = window->ControlCount();
        window.Script().Answers = {IDYES};
        Choose(window.Form(), "Delete selected items");
        ExpectBoxes(window.Script(), {{"Delete selected items ?", "Delete", MB_YESNO}});
        // Building the expected list from the kept indexes checks which tokens survive and also
        // that their relative order is unchanged.
        std::vector<TObject*> expected;
        for (int index : c.kept)
            expected.push_back(tokens[static_cast<std::size_t>(index)]);
        EXPECT_EQ(Items(window.Form()), expected);
        // The deleted tokens are gone from the window too.
        EXPECT_EQ(window->ControlCount(), controls - static_cast<int>(4 - c.kept.size()));
        EXPECT_TRUE(window->FModified);
        // "Zol Modified" is the status text that accompanies a modified board in these tests.
        EXPECT_EQ(window.Panel(0), "Zol Modified");
    }
}

// Delete all items, after Yes, removes every token whether selected or not, and leaves exactly the
// bare map on screen.
TEST(BoardCommands, DeleteAllEmptiesTheBoardWhateverIsSelected) {
    MainWindowFixture window;
    // A 120 x 80 map. Panel 1 later shows its name without the extension, "m".
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", 120, 80)));
    // The map's rectangle in client pixels: origin (8, 40), size 120 x 80.
    const QRect map(8, 40, 120, 80);
    // The screenshot of the bare map is taken before any token is placed.
    const QImage bare = GrabClient(window.Form()).copy(map);
    PlaceTokens(window.Form(), {{Kind::Player, 20, 50, false},
                                {Kind::Label, 40, 70, true},
                                {Kind::Grenade, 60, 60, false}});
    const int controls = window->ControlCount();
    // This confirms the tokens really changed the picture. Without it, the final equality check
    // would prove nothing.
    ASSERT_NE(GrabClient(window.Form()).copy(map), bare);
    window.Script().Answers = {IDYES};
    Choose(window.Form(), "Delete all items");
    ExpectBoxes(window.Script(), {{"Delete all items ?", "Delete", MB_YESNO}});
    EXPECT_EQ(window->FItems->Count(), 0);
    // The three placed tokens are gone from the window's controls, not only from FItems.
    EXPECT_EQ(window->ControlCount(), controls - 3);
    EXPECT_TRUE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Zol Modified");
    // Panel 1 still names the loaded map after the board is cleared.
    EXPECT_EQ(window.Panel(1), "m");
    // What is left on screen is the bare map.
    EXPECT_EQ(GrabClient(window.Form()).copy(map), bare);
}

// Each Align command moves only the selected tokens, along one axis, onto the smallest or largest
// Left or Top among them. Sizes and selection stay as they were, and the board is always marked
// modified.
TEST(BoardCommands, AlignMovesTheSelectedTokensToTheExtremeOfTheirEdges) {
    struct Case {
        const char* name;
        const char* command;
        std::vector<Place> places;
        std::vector<TPoint> after;
    };
    // "right lines up left edges": the selected Lefts are 100 and 50, so both become 100 even
    // though the wide label's right edge may differ. "bottom": the selected Tops are 80 and 95, so
    // both become 95. Unselected tokens never count toward the extreme.
    const Case cases[] = {
        {"left takes negative positions",
         "Left",
         {{Kind::Player, 30, 60, true},
          {Kind::Grenade, -5, 90, true},
          {Kind::Label, -50, 10, false}},
         {{-5, 60}, {-5, 90}, {-50, 10}}},
        {"right lines up left edges, not right edges",
         "Right",
         {{Kind::Player, 100, 60, true}, {Kind::WideLabel, 50, 90, true}},
         {{100, 60}, {100, 90}}},
        {"right with an unselected token further right",
         "Right",
         {{Kind::Player, 10, 60, true}, {Kind::Label, 300, 5, false}, {Kind::Grenade, 70, 9, true}},
         {{70, 60}, {300, 5}, {70, 9}}},
        {"top",
         "Top",
         {{Kind::Label, 10, 80, true},
          {Kind::Player, 40, -12, false},
          {Kind::Grenade, 70, 45, true}},
         {{10, 45}, {40, -12}, {70, 45}}},
        {"bottom lines up top edges",
         "Bottom",
         {{Kind::Grenade, 10, 80, true},
          {Kind::Player, 40, 300, false},
          {Kind::WideLabel, 70, 95, true}},
         {{10, 95}, {40, 300}, {70, 95}}},
        {"all negative, left",
         "Left",
         {{Kind::Player, -3, 1, true}, {Kind::Player, -40, 2, true}, {Kind::Player, -39, 3, true}},
         {{-40, 1}, {-40, 2}, {-40, 3}}},
        {"one selected moves nothing",
         "Bottom",
         {{Kind::Player, 15, 25, false}, {Kind::Label, 35, 45, true}},
         {{15, 25}, {35, 45}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture window;
        const auto tokens = PlaceTokens(window.Form(), c.places);
        // Sizes are recorded per token so the test can show that aligning only moves tokens and
        // never resizes them.
        std::vector<TPoint> sizes;
        for (TControl* token : tokens)
            sizes.push_back({token->Width(), token->Height()});
        const auto selection = Selection(window.Form());
        Choose(window.Form(), c.command);
        // With at least one token selected, no command shows a box.
        ExpectBoxes(window.Script(), {});
        EXPECT_EQ(Positions(window.Form()), c.after);
        std::vector<TPoint> sizesAfter;
        for (TControl* token : tokens)
            sizesAfter.push_back({token->Width(), token->Height()});
        EXPECT_EQ(sizesAfter, sizes);
        EXPECT_EQ(Selection(window.Form()), selection);
        // Even "one selected moves nothing" expects the board to be marked modified.
        EXPECT_TRUE(window->FModified);
        EXPECT_EQ(window.Panel(0), "Zol Modified");
    }
}

// Select All, Unselect all and Reverse Select change only the selection flags. They never move a
// token, show a box, or touch the modified flag or the status.
TEST(BoardCommands, SelectionCommandsSetFlagsAndNeverMarkTheBoardModified) {
    struct Case {
        const char* name;
        std::vector<const char*> commands;
        std::vector<bool> after;
    };
    // The board starts with the first and third token selected.
    const Case cases[] = {
        {"select all", {"Select All"}, {true, true, true, true}},
        {"unselect all", {"Unselect all"}, {false, false, false, false}},
        {"reverse", {"Reverse Select"}, {false, true, false, true}},
        {"reverse twice restores",
         {"Reverse Select", "Reverse Select"},
         {true, false, true, false}},
        {"unselect then reverse", {"Unselect all", "Reverse Select"}, {true, true, true, true}},
        {"select all twice", {"Select All", "Select All"}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // Each case runs with the flag first false and then true, which shows the commands leave
        // it exactly as it was.
        for (const bool modifiedBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (modifiedBefore ? " modified" : " unmodified"));
            MainWindowFixture window;
            PlaceTokens(window.Form(), {{Kind::Player, 10, 50, true},
                                        {Kind::Label, 40, 50, false},
                                        {Kind::Grenade, 80, 50, true},
                                        {Kind::WideLabel, 120, 50, false}});
            // The flag is set after placing so that it is the only thing deciding the starting
            // state.
            window->FModified = modifiedBefore;
            const auto positions = Positions(window.Form());
            for (const char* command : c.commands)
                Choose(window.Form(), command);
            // For example, "unselect then reverse": all four are cleared, then reversing makes all
            // four selected.
            EXPECT_EQ(Selection(window.Form()), c.after);
            EXPECT_EQ(Positions(window.Form()), positions);
            EXPECT_EQ(window->FModified, modifiedBefore);
            EXPECT_EQ(window.Panel(0), "");
            ExpectBoxes(window.Script(), {});
        }
    }
}

// Selecting a placed token changes how it is drawn on the map, and unselecting restores the exact
// image. Palette tokens are never selected.
TEST(BoardCommands, SelectionIsDrawnOnTheBoardAndPaletteStaysUnselected) {
    MainWindowFixture window;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", 200, 100)));
    const auto tokens = PlaceTokens(window.Form(), {{Kind::Player, 30, 60, false}});
    // The map only: the palette's grenades draw their outline black only the first time.
    const QRect map(8, 40, 200, 100);
    const QImage unselected = GrabClient(window.Form()).copy(map);
    Choose(window.Form(), "Select All");
    const QImage selected = GrabClient(window.Form()).copy(map);
    // A selected player has a yellow outline two pixels wide: its top edge turns yellow.
    EXPECT_NE(selected, unselected);
    // Client point (40, 60) becomes (32, 20) in the map crop once the origin (8, 40) is
    // subtracted. That is the top row of the token placed at (30, 60), 10 pixels in from its left
    // edge.
    EXPECT_EQ(QColor(selected.pixel(40 - 8, 60 - 40)), QColor(Qt::yellow));
    Choose(window.Form(), "Unselect all");
    // The image compared is the one taken before selecting, so the outline leaves no trace.
    EXPECT_EQ(GrabClient(window.Form()).copy(map), unselected);
    // Select All reached the placed token only. Every control on Panel1, the palette, stays
    // unselected.
    for (int i = 0; i < window->Panel1->ControlCount(); ++i)
        EXPECT_FALSE(IsSelectedToken(window->Panel1->Controls(i)));
}

// Ctrl+A, Ctrl+R and Ctrl+U reach the selection commands, and the Delete key reaches Delete
// selected items, all through the menu's shortcuts.
TEST(BoardCommands, MenuShortcutsReachTheCommandsFromTheKeyboard) {
    MainWindowFixture window;
    PlaceTokens(window.Form(), {{Kind::Player, 10, 50, false}, {Kind::Label, 40, 50, true}});
    QWidget* board = window->ClientWidget();
    // The window must be active before the key clicks, otherwise the shortcuts never reach the
    // menu.
    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));

    QTest::keyClick(board, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selection(window.Form()), (std::vector<bool>{true, true}));
    QTest::keyClick(board, Qt::Key_R, Qt::ControlModifier);
    // After Ctrl+A both tokens are selected, so reversing leaves both unselected.
    EXPECT_EQ(Selection(window.Form()), (std::vector<bool>{false, false}));
    QTest::keyClick(board, Qt::Key_U, Qt::ControlModifier);
    // Ctrl+U with nothing selected leaves the flags as they are.
    EXPECT_EQ(Selection(window.Form()), (std::vector<bool>{false, false}));
    EXPECT_FALSE(window->FModified);

    // Item 0 is the player. Selecting it directly means Delete removes it and leaves the label, a
    // TCSBomspot.
    SetTokenSelected(window->FItems->Items(0), true);
    window.Script().Answers = {IDYES};
    QTest::keyClick(board, Qt::Key_Delete);
    ExpectBoxes(window.Script(), {{"Delete selected items ?", "Delete", MB_YESNO}});
    ASSERT_EQ(window->FItems->Count(), 1);
    EXPECT_TRUE(dynamic_cast<TCSBomspot*>(window->FItems->Items(0)));
    EXPECT_TRUE(window->FModified);
}
