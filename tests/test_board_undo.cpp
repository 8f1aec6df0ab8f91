// Undo and Redo of every change to the board, driven as the user drives them: drags and clicks
// with the mouse, commands through their keys or menu items, and Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z.
// What counts is what the user keeps: the saved file's bytes, the selection, the tooltips, the
// sizes and the stacking of the tokens, as the window shows them and as clicks find them; and
// whether closing the window asks to save.
#include "testsupport.h"

#include "app/custominput.h"
#include "board/boardbytes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Offsets of the map inside the client widget, and its size; MapPoint adds the offsets, and State
// grabs exactly this 300 x 200 rectangle.
constexpr int kMapLeft = 8;
constexpr int kMapTop = 40;
constexpr int kMapWidth = 300;
constexpr int kMapHeight = 200;

// Turns a map point into client-widget coordinates: MapPoint(150, 100) is (158, 140).
QPoint MapPoint(int x, int y) { return {x + kMapLeft, y + kMapTop}; }

// Adds an offset to the control's Left() and Top(), so the result is in the coordinates of the
// surface the control sits on, not the control's own.
QPoint PointOf(const TControl* control, int x, int y) {
    return {control->Left() + x, control->Top() + y};
}

// Integer halves: a control 21 wide and 15 high gives the offset (10, 7).
QPoint CentreOf(const TControl* control) {
    return PointOf(control, control->Width() / 2, control->Height() / 2);
}

// Mouse events for a token go to its parent's client widget, where Left() and Top() are measured.
QWidget* SurfaceOf(const TControl* control) { return control->Parent()->ClientWidget(); }

// Press the left button at a token's point, pass halfway and release over a widget's point.
void DragToken(const TControl* token, QPoint pressAt, QWidget* to, QPoint releaseAt) {
    // The press may land on one widget, such as a palette, and the release on another, such as the
    // map.
    QWidget* from = SurfaceOf(token);
    const QPoint press = PointOf(token, pressAt.x(), pressAt.y());
    QTest::mousePress(from, Qt::LeftButton, {}, press);
    // Both ends are taken to global coordinates, because press and release points belong to
    // different widgets; the midpoint is then mapped back into the target widget.
    const QPoint a = from->mapToGlobal(press);
    const QPoint b = to->mapToGlobal(releaseAt);
    // One move halfway and one onto the release point, so the drag crosses at least one
    // intermediate position before the drop.
    QTest::mouseMove(to, to->mapFromGlobal((a + b) / 2));
    QTest::mouseMove(to, releaseAt);
    QTest::mouseRelease(to, Qt::LeftButton, {}, releaseAt);
}

// Always grabs the token at its centre and drops on its form's client widget; the tests use it for
// palette templates and for tokens already on the map.
void DragTokenToMap(const TControl* token, QPoint mapPoint) {
    DragToken(token, {token->Width() / 2, token->Height() / 2}, token->ParentForm()->ClientWidget(),
              MapPoint(mapPoint.x(), mapPoint.y()));
}

// Answers the next text dialog by typing a text and pressing OK, or Cancel.
void AnswerDialog(ScriptedInteraction& script, const AnsiString& text, int result) {
    // The handler is queued and consumed by the next modal; dynamic_cast on a reference throws
    // std::bad_cast if that modal is not the custom input dialog, so the dialog must be the next
    // one shown.
    script.Modals.push_back([text, result](TForm& form) {
        dynamic_cast<TDlgCustomInput&>(form).ed_Custom->SetText(text);
        return result;
    });
}

// Everything the user would miss if Undo left it out.
struct BoardState {
    // Compared byte for byte, so any difference in the written file, however small, fails the
    // equality.
    std::string bytes;               // the saved tactics file
    // Raw pointers: equality after Undo requires the same token addresses back in the list, in the
    // same order.
    std::vector<TObject*> items;     // the item list: the same tokens, in saving order
    // Only window children that are also in the item list are kept, so other controls on the
    // window do not enter it.
    std::vector<TControl*> stacking; // the tokens on the window, bottom first
    std::vector<QRect> bounds;       // in item list order
    std::vector<bool> selected;
    std::vector<AnsiString> tooltips; // what resting the mouse on each token shows
    // One entry per 2 x 2 cell of the map, 150 x 100 = 15,000 entries, each the item list index
    // that ControlAtPos returns there.
    std::vector<int> topmost;         // what a click hits on a grid over the map: an item, or -1
    // Compared pixel by pixel through QImage's equality, so a stale paint fails even when every
    // other field matches.
    QImage picture;                   // the map and its tokens as the window shows them
    // The defaulted operator compares every field, including the stacking, the hit grid and the
    // picture.
    bool operator==(const BoardState&) const = default;
};

// Lets gtest print a state when a comparison fails; it shows the count, bounds, selection,
// tooltips and file size, but not the stacking, the hit grid or the picture.
std::ostream& operator<<(std::ostream& out, const BoardState& state) {
    out << state.items.size() << " tokens:";
    for (std::size_t i = 0; i < state.bounds.size(); ++i) {
        const QRect& r = state.bounds[i];
        out << " (" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
            << (state.selected[i] ? " selected" : "") << " '" << state.tooltips[i] << "')";
    }
    return out << " file of " << state.bytes.size() << " bytes";
}

// The window with a 300 x 200 map and a few tokens: two players with hints, a label of the
// template's own size, and a grenade, the label and the grenade selected; the first player was
// raised last, so the stacking differs from the list.
struct UndoBoard {
    // Owns the main window and its scripted answers and temporary folder; every other member
    // refers into it.
    MainWindowFixture window;
    TCSPlayer* player;
    TCSBomspot* label;
    TCSGrenade* grenade;
    TCSPlayer* other;
    // Counts the files State has written, so each save goes to a new name: state0.zol, state1.zol,
    // and so on.
    int saves = 0;

    UndoBoard() {
        // Every token position below assumes this map is loaded.
        EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", kMapWidth, kMapHeight)));
        // Selection is set directly here, without clicks, so building the board adds no mouse
        // steps.
        player = Place(window->CSPlayer1, 30, 50, false);
        window->Document().SetHintOf(player->Id(), "cover");
        label = Place(window->CSBomspot3, 120, 60, true);
        grenade = Place(window->CSGrenade2, 200, 120, true);
        window->Document().SetHintOf(grenade->Id(), "flash\r\nlong");
        other = Place(window->CSPlayer7, 60, 150, false);
        // The player is placed first but raised last, so it is first in the item list and on top
        // of the stacking.
        Raise(player);
        // The tests send keys and clicks right away, so construction waits until the window is
        // actually active.
        Client()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    }

    TDlgKelvoran& Form() { return window.Form(); }
    QWidget* Client() { return window->ClientWidget(); }

    // Works for any token type; the new token comes from the window's placement call, and only its
    // selection flag is changed here.
    template <class Token> Token* Place(Token* templ, int left, int top, bool selected) {
        Token* token = window->NewPlacedToken(templ, left, top);
        token->SetSelected(selected);
        return token;
    }
    // Puts a token on top of the others, as the document's stacking order has it.
    void Raise(TTokenControl* token) {
        // Count() - 1 is the highest stacking index: with the four starting tokens, index 3.
        window->Document().Restack(token->Id(), window->Document().Count() - 1);
    }

    // Captures the board without changing it, apart from the save that clears the modified flag;
    // the tests call it between user actions.
    BoardState State() {
        BoardState state;
        // A new file for each call, so a save can never compare against an earlier state's bytes.
        const AnsiString file = window.Folder().File("state" + std::to_string(saves++) + ".zol");
        window->SaveDocument(file);
        state.bytes = ReadBytes(file);
        // Tokens are visited in item list order, so bounds, selected and tooltips line up with
        // items by index.
        for (TObject* item : *window->FItems) {
            auto* token = static_cast<TControl*>(item);
            state.items.push_back(item);
            state.bounds.emplace_back(token->Left(), token->Top(), token->Width(), token->Height());
            state.selected.push_back(IsSelectedToken(token));
            AnsiString tooltip;
            token->Tooltip(tooltip);
            state.tooltips.push_back(tooltip);
        }
        // Walks the window's children in child order, which is how the stacking is read, bottom
        // first.
        for (int i = 0; i < window->ControlCount(); ++i)
            if (window->FItems->IndexOf(window->Controls(i)) >= 0)
                state.stacking.push_back(window->Controls(i));
        // Maps each item to its list index, so a hit found on the grid can be recorded as a number
        // that stays comparable across states.
        std::unordered_map<const TControl*, int> items;
        for (int i = 0; i < window->FItems->Count(); ++i)
            items[static_cast<const TControl*>(window->FItems->Items(i))] = i;
        // Probes every second pixel in both directions; a point where ControlAtPos finds no item
        // records -1.
        for (int y = 0; y < kMapHeight; y += 2)
            for (int x = 0; x < kMapWidth; x += 2) {
                const auto found = items.find(window->ControlAtPos(MapPoint(x, y)));
                state.topmost.push_back(found == items.end() ? -1 : found->second);
            }
        // A token's first paint may differ from its later ones: the second one is compared.
        for (int i = 0; i < 2; ++i)
            state.picture = Client()
                                ->grab(QRect(MapPoint(0, 0), QSize(kMapWidth, kMapHeight)))
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        return state;
    }

    // Piles the tokens up: the second player partly under the label, the grenade partly under
    // the first player, each pile's upper token on top.
    void Pile() {
        // The second player's corner lands 10 px left of and 5 px above the label's corner, and
        // the label is then raised over it; the grenade goes 8 px right of and below the first
        // player's corner, and the player is raised last, so it ends topmost of all.
        window->MoveToken(other, label->Left() - 10, label->Top() - 5);
        Raise(label);
        window->MoveToken(grenade, player->Left() + 8, player->Top() + 8);
        Raise(player);
    }

    // Keys go to the client widget, the same target the mouse events use.
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(Client(), key, modifiers);
    }
    void Undo() { Keys(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Keys(Qt::Key_Y, Qt::ControlModifier); }
    // Ctrl+Shift+Z is the second Redo shortcut; the tests alternate it with Ctrl+Y.
    void RedoShifted() { Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
};

// Fires the item's action directly, without opening its menu.
void Choose(TMenuItem* item) { item->Action()->trigger(); }

// One user change to test: name labels the trace, step is the word the Edit menu's captions must
// add, and act performs the change.
struct Action {
    const char* name;
    const char* step; // as the Edit menu names it
    std::function<void(UndoBoard&)> act;
    // Runs before the state that Undo must bring back is taken.
    std::function<void(UndoBoard&)> prepare = nullptr;
};

// Every entry must change the board, because the test asserts that the state after act differs
// from the one before.
const Action kActions[] = {
    {"place a player from the palette", "Place",
     [](UndoBoard& b) {
         // A palette template dragged onto the map places a new token at the drop point.
         DragTokenToMap(b.window->CSPlayer6, {150, 100});
     }},
    {"place a Custom Text label with its text", "Place",
     [](UndoBoard& b) {
         // The answer is queued before the drag, because the dialog opens during the drop and must
         // find its handler waiting.
         AnswerDialog(b.window.Script(), "A\r\nwide line", mrOk);
         DragTokenToMap(b.window->CSBomspot_CustomText, {150, 100});
     }},
    {"move one token", "Move",
     [](UndoBoard& b) {
         // Only the unselected second player is dragged.
         DragTokenToMap(b.other, {250, 30});
     },
     [](UndoBoard& b) {
         // With the label and grenade deselected, no group follows the drag.
         SetTokenSelected(b.label, false);
         SetTokenSelected(b.grenade, false);
     }},
    {"move a group, raising the dragged token", "Move",
     [](UndoBoard& b) {
         // The label is selected along with the grenade, so both move together.
         DragTokenToMap(b.label, {40, 170});
     }},
    {"move a group by an unselected token", "Move",
     [](UndoBoard& b) {
         // The dragged token is unselected, yet the step is still recorded as a Move.
         DragTokenToMap(b.other, {280, 10});
     }},
    {"nudge a token released on itself", "Move",
     [](UndoBoard& b) {
         // Pressed at (2, 3) inside the grenade and released at (12, 20) inside it too, so the
         // token shifts by (10, 17) while still over itself.
         DragToken(b.grenade, {2, 3}, b.Client(), PointOf(b.grenade, 12, 20));
     }},
    {"enter a hint", "Edit Hint",
     [](UndoBoard& b) {
         AnswerDialog(b.window.Script(), "watch mid", mrOk);
         // A right-click on a player opens the hint dialog; "watch mid" replaces its empty hint.
         QTest::mouseClick(b.Client(), Qt::RightButton, {}, CentreOf(b.other));
     }},
    {"clear a hint", "Edit Hint",
     [](UndoBoard& b) {
         // An empty answer turns the first player's "cover" hint into no hint.
         AnswerDialog(b.window.Script(), "", mrOk);
         QTest::mouseClick(b.Client(), Qt::RightButton, {}, CentreOf(b.player));
     }},
    {"replace a label's text", "Edit Text",
     [](UndoBoard& b) {
         AnswerDialog(b.window.Script(), "x\r\na much longer line", mrOk);
         // On a label, the right-click dialog edits the text; a longer second line changes the
         // label's size.
         QTest::mouseClick(b.Client(), Qt::RightButton, {}, CentreOf(b.label));
     }},
    {"cancel a label's edit, which measures it again", "Edit Text",
     [](UndoBoard& b) {
         // Even a cancel must change the state here, since the test asserts before and after
         // differ.
         AnswerDialog(b.window.Script(), "typed and dropped", mrCancel);
         QTest::mouseClick(b.Client(), Qt::RightButton, {}, CentreOf(b.label));
     }},
    {"move a disc out from under a label", "Move",
     [](UndoBoard& b) {
         // After Pile the second player's corner sits 10 px left of and 5 px above the label's, so
         // a press at (3, 3) lands on the player and not on the label above it.
         DragToken(b.other, {3, 3}, b.Client(), MapPoint(250, 30));
     },
     [](UndoBoard& b) {
         // Pile first, then deselect, so the drag moves only the covered disc.
         b.Pile();
         SetTokenSelected(b.label, false);
         SetTokenSelected(b.grenade, false);
     }},
    {"delete the selected tokens", "Delete",
     [](UndoBoard& b) {
         // Answers the confirmation box that Delete raises.
         b.window.Script().Answers = {IDYES};
         b.Keys(Qt::Key_Delete, {});
     }},
    {"delete the selected tokens, each on a pile", "Delete",
     [](UndoBoard& b) {
         b.window.Script().Answers = {IDYES};
         b.Keys(Qt::Key_Delete, {});
     },
     [](UndoBoard& b) { b.Pile(); }},
    {"delete all tokens", "Delete All",
     [](UndoBoard& b) {
         b.window.Script().Answers = {IDYES};
         // Delete All is fired through its menu item; its confirmation is answered with IDYES.
         Choose(b.window->Deleteallitems1);
     }},
    {"delete all tokens of two piles", "Delete All",
     [](UndoBoard& b) {
         b.window.Script().Answers = {IDYES};
         Choose(b.window->Deleteallitems1);
     },
     [](UndoBoard& b) { b.Pile(); }},
    {"align left", "Align Left", [](UndoBoard& b) { Choose(b.window->mnu_AlignLeft); }},
    {"align right", "Align Right", [](UndoBoard& b) { Choose(b.window->mnu_AlignRight); }},
    {"align top", "Align Top", [](UndoBoard& b) { Choose(b.window->mnu_AlignTop); }},
    {"align bottom", "Align Bottom", [](UndoBoard& b) { Choose(b.window->mnu_AlignBottom); }},
    {"bring the selected tokens to the front", "Bring to front",
     [](UndoBoard& b) { Choose(b.window->mnu_BringToFront); }},
    {"send the selected tokens to the back, each on a pile", "Send to back",
     [](UndoBoard& b) { Choose(b.window->mnu_SendToBack); },
     [](UndoBoard& b) {
         b.Pile();
         // After Pile, the label is raised again so it lies over the first player's pile too,
         // before Send to back reorders it.
         b.Raise(b.label);
     }},
    {"nudge the selected tokens", "Nudge", [](UndoBoard& b) { b.Keys(Qt::Key_Left, {}); }},
    {"nudge the selected tokens ten pixels", "Nudge",
     [](UndoBoard& b) { b.Keys(Qt::Key_Down, Qt::ShiftModifier); }},
    {"cut the selected tokens", "Cut",
     [](UndoBoard& b) { b.Keys(Qt::Key_X, Qt::ControlModifier); }},
};

// A caption of exactly "Undo" or "Redo" means there is nothing to undo or redo, so the item and
// its action must then be disabled; with a step name they must be enabled.
void ExpectMenu(TDlgKelvoran& form, const AnsiString& undo, const AnsiString& redo) {
    EXPECT_EQ(form.mnu_Undo->Caption(), undo);
    EXPECT_EQ(form.mnu_Undo->Enabled(), undo != "Undo");
    EXPECT_EQ(form.mnu_Undo->Action()->isEnabled(), undo != "Undo");
    EXPECT_EQ(form.mnu_Redo->Caption(), redo);
    EXPECT_EQ(form.mnu_Redo->Enabled(), redo != "Redo");
    // For Redo the action's text is also checked, so the caption and the action cannot drift
    // apart.
    EXPECT_EQ(form.mnu_Redo->Action()->text().toStdString(), redo);
}

} // namespace

// For each action in the table: Undo must restore the full state from before, Redo the one from
// after, twice over, with both Redo shortcuts.
TEST(BoardUndo, EveryChangeUndoesToTheBytesBeforeAndRedoesToTheBytesAfter) {
    for (const Action& action : kActions) {
        SCOPED_TRACE(action.name);
        // A new board for each action, so no history or selection carries over from the previous
        // one.
        UndoBoard board;
        TDlgKelvoran& form = board.Form();
        // Some actions first set up piles or a selection; that setup is part of the state Undo
        // must bring back.
        if (action.prepare)
            action.prepare(board);
        const BoardState before = board.State();
        // Preparing must not have created a step.
        ExpectMenu(form, "Undo", "Redo");

        action.act(board);
        EXPECT_TRUE(form.FModified);
        const BoardState after = board.State();
        // ASSERT, not EXPECT: if act changed nothing, the Undo checks below would pass for no
        // reason.
        ASSERT_NE(after, before);
        const AnsiString step = action.step;
        ExpectMenu(form, "Undo " + step, "Redo");
        // One user action makes exactly one step, however many tokens it touches.
        EXPECT_EQ(form.FHistory->Count(), 1);

        // Saving cleared the modified flag; going back is a change like any other.
        board.Undo();
        EXPECT_TRUE(form.FModified);
        // The status bar's first panel must also report the change.
        EXPECT_EQ(board.window.Panel(0), "Zol Modified");
        ExpectMenu(form, "Undo", "Redo " + step);
        EXPECT_EQ(board.State(), before);

        board.Redo();
        EXPECT_TRUE(form.FModified);
        ExpectMenu(form, "Undo " + step, "Redo");
        EXPECT_EQ(board.State(), after);

        // Back and forth again, with the other Redo key: the same two states every time.
        board.Undo();
        EXPECT_EQ(board.State(), before);
        board.RedoShifted();
        EXPECT_EQ(board.State(), after);
        // Each queued answer and dialog handler must have been used, which shows the dialogs the
        // action was expected to raise really appeared.
        EXPECT_TRUE(board.window.Script().Answers.empty());
        EXPECT_TRUE(board.window.Script().Modals.empty());
    }
}

// Neither a cancel that leaves the label as it was nor a plain click may add a history step.
TEST(BoardUndo, ACancelledLabelEditThatChangedNothingIsNoStep) {
    UndoBoard board;
    // Measured once, the label has the size its text gives; a cancel measures it the same again.
    board.window->SetLabelText(board.label, "CT spawn");
    AnswerDialog(board.window.Script(), "dropped", mrCancel);
    QTest::mouseClick(board.Client(), Qt::RightButton, {}, CentreOf(board.label));
    EXPECT_TRUE(board.window->FModified);
    // No step, and no Redo either.
    ExpectMenu(board.Form(), "Undo", "Redo");
    // So is a click that moves nothing: every press on a token would otherwise be a step.
    QTest::mouseClick(board.Client(), Qt::LeftButton, {}, CentreOf(board.other));
    EXPECT_TRUE(board.window->FModified);
    ExpectMenu(board.Form(), "Undo", "Redo");
}

// Three steps, two undone, then a new step: the undone Delete and Align Top must become impossible
// to redo.
TEST(BoardUndo, AStepAfterUndoingTwiceDropsWhatCouldBeRedone) {
    UndoBoard board;
    TDlgKelvoran& form = board.Form();
    const BoardState start = board.State();
    DragTokenToMap(form.CSPlayer3, {20, 20});
    const BoardState placed = board.State();
    Choose(form.mnu_AlignTop);
    board.window.Script().Answers = {IDYES};
    board.Keys(Qt::Key_Delete, {});
    // Place, Align Top and Delete make three steps.
    EXPECT_EQ(form.FHistory->Count(), 3);

    board.Undo();
    board.Undo();
    EXPECT_EQ(board.State(), placed);
    // Two undos leave Place as the only step to undo, and Align Top as the next to redo.
    ExpectMenu(form, "Undo Place", "Redo Align Top");

    // A new step forgets the two undone ones, and the tokens the undone Delete held.
    Choose(form.mnu_AlignRight);
    const BoardState aligned = board.State();
    ASSERT_NE(aligned, placed);
    ExpectMenu(form, "Undo Align Right", "Redo");
    // Place and Align Right remain; the two undone steps are gone.
    EXPECT_EQ(form.FHistory->Count(), 2);
    // With nothing left to redo, neither Redo key may change the board.
    board.Redo();
    board.RedoShifted();
    EXPECT_EQ(board.State(), aligned);

    board.Undo();
    EXPECT_EQ(board.State(), placed);
    board.Undo();
    EXPECT_EQ(board.State(), start);
    ExpectMenu(form, "Undo", "Redo Place");
    // Undo with an empty undo side leaves the board as it is.
    board.Undo();
    EXPECT_EQ(board.State(), start);
}

// Both the hint edit and the Delete All are undone; afterwards the first player's tooltip must
// still read "cover".
TEST(BoardUndo, TokensComeBackWithTheirTooltips) {
    UndoBoard board;
    AnswerDialog(board.window.Script(), "", mrOk);
    QTest::mouseClick(board.Client(), Qt::RightButton, {}, CentreOf(board.player));
    board.Undo();
    board.window.Script().Answers = {IDYES};
    Choose(board.window->Deleteallitems1);
    board.Undo();

    // board.player is used after the Delete All was undone, so the same control must be back on
    // the window.
    const QPoint point = CentreOf(board.player);
    // A tooltip help event sent directly to the client widget, as resting the mouse there would
    // raise it.
    QHelpEvent help(QEvent::ToolTip, point, board.Client()->mapToGlobal(point));
    QApplication::sendEvent(board.Client(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "cover");
    QToolTip::hideText();
}

// Selection shortcuts, a Ctrl+click, a save and an image export must add no step and keep the
// pending Redo Align Left.
TEST(BoardUndo, SelectingSavingAndExportingAreNoSteps) {
    UndoBoard board;
    TDlgKelvoran& form = board.Form();
    Choose(form.mnu_AlignLeft);
    ExpectMenu(form, "Undo Align Left", "Redo");
    board.Undo();
    ExpectMenu(form, "Undo", "Redo Align Left");

    board.Keys(Qt::Key_A, Qt::ControlModifier);
    board.Keys(Qt::Key_R, Qt::ControlModifier);
    board.Keys(Qt::Key_U, Qt::ControlModifier);
    // Ctrl+click changes the selection only.
    QTest::mouseClick(board.Client(), Qt::LeftButton, Qt::ControlModifier, CentreOf(board.other));
    form.SaveDocument(board.window.Folder().File("saved.zol"));
    // The file name the export's save dialog will return.
    board.window.Script().Files = {board.window.Folder().File("board.bmp")};
    Choose(form.mnu_SaveAsImage);
    ExpectMenu(form, "Undo", "Redo Align Left");
    EXPECT_EQ(form.FHistory->Count(), 1);
}

// New and a load that reached the board clear the history; a load that failed early, or a
// cancelled New, keep it.
TEST(BoardUndo, NewAndLoadStartAFreshHistory) {
    struct Case {
        const char* name;
        std::function<void(UndoBoard&)> replace;
        bool kept;
    };
    // kept says whether the two steps made below survive the replacement.
    const Case cases[] = {
        {"New",
         [](UndoBoard& b) {
             // IDNO declines saving the modified board; the map file answers the dialog New opens.
             b.window.Script().Answers = {IDNO};
             b.window.Script().Files = {b.window.Folder().AddMap("n.bmp", 100, 100)};
             Choose(b.window->mnu_NewZol);
         },
         false},
        {"Load",
         [](UndoBoard& b) {
             // Saves the current board under a second name, then marks it modified so loading it
             // raises the save prompt that IDNO answers.
             b.window->SaveDocument(b.window.Folder().File("other.zol"));
             b.window->SetModified();
             b.window.Script().Answers = {IDNO};
             b.window.Script().Files = {b.window.Folder().File("other.zol")};
             Choose(b.window->mnu_Loadzol);
         },
         false},
        {"a load that stopped after replacing the board",
         [](UndoBoard& b) {
             // The explicit length 17 keeps all four NUL-ended pieces, 9 + 4 + 2 + 2 bytes; built
             // from the literal alone, the std::string would stop at the first NUL.
             WriteBytes(b.window.Folder().File("short.zol"), std::string("KELVORAN\0"
                                                                         "1.0\0"
                                                                         "m\0"
                                                                         "2\0",
                                                                         17));
             b.window->LoadDocument(b.window.Folder().File("short.zol"));
         },
         false},
        {"a load that failed before touching the board",
         [](UndoBoard& b) {
             // Plain text that cannot be read as a tactics file.
             WriteBytes(b.window.Folder().File("bad.zol"), "not a tactics file");
             b.window->LoadDocument(b.window.Folder().File("bad.zol"));
         },
         true},
        {"a New whose dialog was cancelled",
         [](UndoBoard& b) {
             b.window.Script().Answers = {IDNO};
             // std::nullopt answers the file dialog as if it were cancelled.
             b.window.Script().Files = {std::nullopt};
             Choose(b.window->mnu_NewZol);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoBoard board;
        TDlgKelvoran& form = board.Form();
        // Two steps, one of them undone, so the history holds an undo and a redo before each
        // replacement.
        Choose(form.mnu_AlignBottom);
        board.window.Script().Answers = {IDYES};
        Choose(form.mnu_DeleteAllItems);
        board.Undo();
        c.replace(board);
        if (c.kept) {
            // The caption for this Delete All item is "Delete", unlike the Deleteallitems1 item in
            // the action table.
            ExpectMenu(form, "Undo Align Bottom", "Redo Delete");
            EXPECT_EQ(form.FHistory->Count(), 2);
        } else {
            ExpectMenu(form, "Undo", "Redo");
            EXPECT_EQ(form.FHistory->Count(), 0);
        }
    }
}

// A Ctrl+Z pressed in the middle of a drag must not undo anything.
TEST(BoardUndo, UndoAndRedoKeysWaitWhileADragRuns) {
    UndoBoard board;
    Choose(board.window->mnu_AlignTop);
    const BoardState aligned = board.State();
    QTest::mousePress(board.Client(), Qt::LeftButton, {}, CentreOf(board.other));
    board.Undo();
    // Undoing Align Top would remove no tokens, so the count only shows the board is intact
    // mid-drag; the checks after release show the undo never ran.
    EXPECT_EQ(board.window->FItems->Count(), 4);
    // Released at the press point, so the drag itself moves nothing and adds no step.
    QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, CentreOf(board.other));
    EXPECT_EQ(board.State(), aligned);
    ExpectMenu(board.Form(), "Undo Align Top", "Redo");
}

// Five steps more than the limit, then exactly the limit of undos: the five oldest steps must be
// gone.
TEST(BoardUndo, TheHistoryKeepsTheLatestStepsUpToItsLimit) {
    UndoBoard board;
    TDlgKelvoran& form = board.Form();
    const int steps = TBoardHistory::kStepLimit + 5;
    std::vector<BoardState> states{board.State()};
    for (int i = 0; i < steps; ++i) {
        // Calls the drop handler directly with a new x each time (10, 11, 12, ...), so every call
        // is a real move and a step.
        form.MainImageDragDrop(form.MainImage, board.other, 10 + i, 20);
        // states[k] is the board after k moves, so states holds steps + 1 entries.
        states.push_back(board.State());
    }
    EXPECT_EQ(form.FHistory->Count(), TBoardHistory::kStepLimit);
    for (int i = 0; i < TBoardHistory::kStepLimit; ++i)
        form.mnu_Undo->Click();
    ExpectMenu(form, "Undo", "Redo Move");
    // The limit is reached after the undos, which leaves states[5]: the board after the fifth
    // move, since moves one to five were dropped.
    EXPECT_EQ(board.State(), states[steps - TBoardHistory::kStepLimit]);
}

TEST(BoardUndo, AGroupMoveOfTenThousandTokensUndoesInOneStep) {
    UndoBoard board;
    TDlgKelvoran& form = board.Form();
    constexpr int kTokens = 10000;
    // Coordinates wrap with i % 200 and 40 + i % 170, so the grenades cover a block of the map and
    // overlap heavily.
    for (int i = 0; i < kTokens; ++i)
        board.Place(form.CSGrenade1, i % 200, 40 + i % 170, true);
    // The unselected player is dragged, on top of the others; the 10,002 selected ones follow.
    board.Raise(board.player);
    const BoardState before = board.State();
    DragTokenToMap(board.player, {280, 100});
    const BoardState after = board.State();
    // One entry far into the placed grenades must have moved, which shows the selected group
    // followed the drag.
    ASSERT_NE(after.bounds[kTokens], before.bounds[kTokens]);
    ExpectMenu(form, "Undo Move", "Redo");
    // The whole group move is one step, not one per token.
    EXPECT_EQ(form.FHistory->Count(), 1);

    board.Undo();
    EXPECT_EQ(board.State(), before);
    ExpectMenu(form, "Undo", "Redo Move");
    board.Redo();
    EXPECT_EQ(board.State(), after);
}

// ---- random sequences of edits, with Undo and Redo mixed in

namespace {

// The board as its document holds it: the file its writer makes, and the tokens' ids in the item
// list and in the stacking order.
struct DocumentState {
    // Ids from the document only, so this state stays cheap to take after every random action.
    std::string bytes;
    std::vector<board::TokenId> list;
    std::vector<board::TokenId> stack;
    bool operator==(const DocumentState&) const = default;
};

// list follows At(i), the item order; stack follows Stacked(i), bottom first.
DocumentState StateOf(const board::Document& document) {
    DocumentState state{board::BoardBytes(document), {}, {}};
    for (int i = 0; i < document.Count(); ++i) {
        state.list.push_back(document.At(i).Id);
        state.stack.push_back(document.Stacked(i).Id);
    }
    return state;
}

// The token the document has on top at a point of the window, or 0 for none.
std::uint64_t DocumentTopAt(const TDlgKelvoran& form, QPoint point) {
    const board::Document& document = form.Document();
    for (int i = document.Count(); i-- > 0;) {
        const board::Token& token = document.Stacked(i);
        // Positions are offset by the window's origin with WrapAdd, as
        // ExpectWindowShowsTheDocument does when it compares control bounds.
        const QRect box(WrapAdd(token.X, form.OriginX()), WrapAdd(token.Y, form.OriginY()),
                        token.Width, token.Height);
        if (box.contains(point))
            return static_cast<std::uint64_t>(token.Id);
    }
    return 0;
}

// The token the window finds at a point, as a click there would, or 0 for none.
std::uint64_t ScreenTopAt(TDlgKelvoran& form, QPoint point) {
    // The dynamic_cast yields null for any control that is not a token, which counts as no token.
    const auto* token = dynamic_cast<const TTokenControl*>(form.GraphicControlAt(point));
    return token ? static_cast<std::uint64_t>(token->Id()) : 0;
}

// Checks the window against the document after each random action: saved bytes, one control per
// token with matching id, bounds and tooltip, and matching hits where tokens overlap.
void ExpectWindowShowsTheDocument(UndoBoard& b, int& saves) {
    TDlgKelvoran& form = b.Form();
    const board::Document& document = form.Document();
    const AnsiString file = b.window.Folder().File("random" + std::to_string(saves++) + ".zol");
    form.SaveDocument(file);
    EXPECT_TRUE(ReadBytes(file) == board::BoardBytes(document)) << "Save wrote other bytes";
    // ASSERT, so the loops below never index a control the window lacks.
    ASSERT_EQ(form.FItems->Count(), document.Count());
    for (int i = 0; i < document.Count(); ++i) {
        const board::Token& token = document.At(i);
        const auto* control = dynamic_cast<const TTokenControl*>(form.FItems->Items(i));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Id(), token.Id);
        EXPECT_EQ(QRect(control->Left(), control->Top(), control->Width(), control->Height()),
                  QRect(WrapAdd(token.X, form.OriginX()), WrapAdd(token.Y, form.OriginY()),
                        token.Width, token.Height));
        EXPECT_EQ(TooltipOf(*control), token.Hint);
    }
    // Where tokens pile up, the window hits the one the document has on top.
    for (int i = 0; i < document.Count(); ++i) {
        const board::Token& token = document.At(i);
        const QPoint corner(WrapAdd(token.X, form.OriginX()), WrapAdd(token.Y, form.OriginY()));
        // Probes the centre and two points just inside opposite corners; width - 2 stays inside
        // because QRect::contains stops at x + width - 1.
        for (const QPoint offset : {QPoint(token.Width / 2, token.Height / 2), QPoint(1, 1),
                                    QPoint(token.Width - 2, token.Height - 2)}) {
            const QPoint point = corner + offset;
            // Points outside the viewport are skipped, since a click could not reach them.
            if (form.Viewport().contains(point)) {
                EXPECT_EQ(ScreenTopAt(form, point), DocumentTopAt(form, point))
                    << "at " << point.x() << "," << point.y();
            }
        }
    }
}

// Null on an empty board; otherwise any list index from 0 to count - 1 with equal odds.
TTokenControl* AnyToken(UndoBoard& b, std::mt19937& random) {
    const int count = b.window->FItems->Count();
    if (count == 0)
        return nullptr;
    return static_cast<TTokenControl*>(
        b.window->FItems->Items(std::uniform_int_distribution<int>(0, count - 1)(random)));
}

bool AnySelected(UndoBoard& b) {
    for (TObject* item : *b.window->FItems)
        if (IsSelectedToken(item))
            return true;
    return false;
}

// Five texts: empty, one word, two lines, a blank middle line, and one with a byte outside ASCII.
const char* const kTexts[] = {"", "push", "a\r\nwide second line", "x\r\n\r\ny", "hold \xE9"};

const char* Pick(std::mt19937& random) {
    // The range 0 to 4 matches the five texts.
    return kTexts[std::uniform_int_distribution<int>(0, 4)(random)];
}

// Keeps a 5 px margin inside the 300 x 200 map.
QPoint AnyMapPoint(std::mt19937& random) {
    return {std::uniform_int_distribution<int>(5, 295)(random),
            std::uniform_int_distribution<int>(5, 195)(random)};
}

// Tells the random test how to update its model of the undo and redo sides.
enum class Kind { Edit, Undo, Redo };

struct RandomAction {
    const char* name;
    Kind kind;
    std::function<void(UndoBoard&, std::mt19937&)> act;
};

const RandomAction kRandomActions[] = {
    {"place from the palette", Kind::Edit,
     [](UndoBoard& b, std::mt19937& random) {
         TDlgKelvoran& f = b.Form();
         TTokenControl* templates[] = {f.CSPlayer1,  f.CSPlayer4,  f.CSPlayer10,
                                       f.CSBomspot1, f.CSBomspot3, f.CSBomspot_CustomText,
                                       f.CSGrenade1, f.CSGrenade2, f.CSGrenade3};
         // The range 0 to 8 covers the nine templates.
         TTokenControl* from = templates[std::uniform_int_distribution<int>(0, 8)(random)];
         // Only the Custom Text template opens a dialog on drop, so only it needs a queued answer.
         if (from == f.CSBomspot_CustomText)
             AnswerDialog(b.window.Script(), Pick(random), mrOk);
         DragTokenToMap(from, AnyMapPoint(random));
     }},
    {"drag a token", Kind::Edit,
     [](UndoBoard& b, std::mt19937& random) {
         // x and y come from two separate draws, each discarding half of its point.
         if (TTokenControl* token = AnyToken(b, random))
             DragToken(token, {token->Width() / 2, token->Height() / 2}, b.Client(),
                       MapPoint(AnyMapPoint(random).x(), AnyMapPoint(random).y()));
     }},
    {"select with Ctrl + click", Kind::Edit,
     [](UndoBoard& b, std::mt19937& random) {
         if (TTokenControl* token = AnyToken(b, random))
             QTest::mouseClick(b.Client(), Qt::LeftButton, Qt::ControlModifier, CentreOf(token));
     }},
    {"edit a hint or a text", Kind::Edit,
     [](UndoBoard& b, std::mt19937& random) {
         if (TTokenControl* token = AnyToken(b, random)) {
             AnswerDialog(b.window.Script(), Pick(random),
                          std::uniform_int_distribution<int>(0, 3)(random) ? mrOk : mrCancel);
             QTest::mouseClick(b.Client(), Qt::RightButton, {}, CentreOf(token));
         }
     }},
    {"delete the selected tokens", Kind::Edit,
     [](UndoBoard& b, std::mt19937&) {
         // Queues exactly the boxes Delete raises in each case: an empty board, nothing selected,
         // or a selection; the emptiness check afterwards shows the count was right.
         if (b.window->FItems->Count() == 0)
             b.window.Script().Answers = {IDOK};
         else if (!AnySelected(b))
             b.window.Script().Answers = {IDYES, IDOK};
         else
             b.window.Script().Answers = {IDYES};
         b.Keys(Qt::Key_Delete, {});
     }},
    {"delete all", Kind::Edit,
     [](UndoBoard& b, std::mt19937&) {
         b.window.Script().Answers = {b.window->FItems->Count() == 0 ? IDOK : IDYES};
         Choose(b.window->Deleteallitems1);
     }},
    {"align", Kind::Edit,
     [](UndoBoard& b, std::mt19937& random) {
         // An answer is queued only when there is nothing to align.
         if (b.window->FItems->Count() == 0 || !AnySelected(b))
             b.window.Script().Answers = {IDOK};
         TMenuItem* items[] = {b.window->mnu_AlignLeft, b.window->mnu_AlignRight,
                               b.window->mnu_AlignTop, b.window->mnu_AlignBottom};
         Choose(items[std::uniform_int_distribution<int>(0, 3)(random)]);
     }},
    {"select all", Kind::Edit,
     [](UndoBoard& b, std::mt19937& random) {
         TMenuItem* items[] = {b.window->mnu_SelectAll, b.window->mnu_Unselectall,
                               b.window->mnu_ReverseSelect};
         Choose(items[std::uniform_int_distribution<int>(0, 2)(random)]);
     }},
    {"undo", Kind::Undo, [](UndoBoard& b, std::mt19937&) { b.Undo(); }},
    {"undo", Kind::Undo, [](UndoBoard& b, std::mt19937&) { b.Undo(); }},
    {"redo", Kind::Redo, [](UndoBoard& b, std::mt19937&) { b.Redo(); }},
};

} // namespace

// Whatever a user does, in any order, the file Save writes is the document's, the controls show
// its tokens where it has them, a click finds the token it has on top, and Undo and Redo bring
// back exactly the board (ids and stacking included) that each step started and ended with.
TEST(BoardUndo, RandomEditsUndosAndRedosKeepTheWindowOnTheDocument) {
    // Seventy random actions for each of three fixed seeds, so each run repeats exactly.
    constexpr int kActionsPerRun = 70;
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        UndoBoard b;
        std::mt19937 random(seed);
        // undone models the undo side of the history: the states to return to, latest last; redone
        // models the redo side the same way.
        std::vector<DocumentState> undone;
        std::vector<DocumentState> redone;
        int saves = 0;
        for (int n = 0; n < kActionsPerRun; ++n) {
            const RandomAction& action = kRandomActions[std::uniform_int_distribution<int>(
                0, std::size(kRandomActions) - 1)(random)];
            SCOPED_TRACE(std::to_string(n) + ": " + action.name);
            const DocumentState before = StateOf(b.window->Document());
            action.act(b, random);
            EXPECT_TRUE(b.window.Script().Answers.empty());
            EXPECT_TRUE(b.window.Script().Modals.empty());
            // Leftovers are cleared after the checks, so one action's unused answers cannot feed
            // the next one's dialogs.
            b.window.Script().Answers.clear();
            b.window.Script().Modals.clear();
            const DocumentState after = StateOf(b.window->Document());
            switch (action.kind) {
            case Kind::Edit:
                // An edit that leaves the document unchanged is no step, as the earlier tests
                // require.
                if (after != before) {
                    undone.push_back(before);
                    // A new step drops everything that could be redone.
                    redone.clear();
                }
                break;
            case Kind::Undo:
                if (undone.empty()) {
                    // With nothing to undo, Undo must leave the document exactly as it was.
                    EXPECT_TRUE(after == before);
                } else {
                    EXPECT_TRUE(after == undone.back()) << "undo brought back another board";
                    undone.pop_back();
                    // The state Undo left becomes the next one Redo must bring back.
                    redone.push_back(before);
                }
                break;
            case Kind::Redo:
                if (redone.empty()) {
                    EXPECT_TRUE(after == before);
                } else {
                    EXPECT_TRUE(after == redone.back()) << "redo brought back another board";
                    redone.pop_back();
                    undone.push_back(before);
                }
                break;
            }
            ExpectWindowShowsTheDocument(b, saves);
            // Stops at the first failure, since later actions would start from a board the model
            // no longer matches.
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
}

// The modified flag must follow whether the board equals the last saved file, not whether any step
// was taken.
TEST(BoardUndo, ClosingAsksToSaveOnlyWhenTheBoardDiffersFromItsFile) {
    struct Case {
        const char* name;
        std::function<void(UndoBoard&)> act; // after the board was saved
        bool asked;
        const char* status;
    };
    const auto move = [](UndoBoard& b) { DragTokenToMap(b.other, {250, 30}); };
    // FFileName is saved.zol once the board has been saved below, so this overwrites that same
    // file.
    const auto save = [](UndoBoard& b) { b.window->SaveDocument(b.window->FFileName); };
    const Case cases[] = {
        {"nothing done", [](UndoBoard&) {}, false, "Zol saved"},
        {"a click on a token",
         [](UndoBoard& b) { QTest::mouseClick(b.Client(), Qt::LeftButton, {}, CentreOf(b.other)); },
         false, "Zol saved"},
        {"a move", move, true, "Zol Modified"},
        {"a move undone",
         [&](UndoBoard& b) {
             move(b);
             b.Undo();
         },
         false, "Zol saved"},
        {"two changes, both undone",
         [&](UndoBoard& b) {
             move(b);
             Choose(b.window->mnu_AlignTop);
             b.Undo();
             b.Undo();
         },
         false, "Zol saved"},
        {"a move undone and redone",
         [&](UndoBoard& b) {
             // Redo brings back a board that differs from the file, so closing must ask again.
             move(b);
             b.Undo();
             b.Redo();
         },
         true, "Zol Modified"},
        {"a move saved, then undone",
         [&](UndoBoard& b) {
             // After saving the moved board, undoing returns to a board that no longer matches the
             // file.
             move(b);
             save(b);
             b.Undo();
         },
         true, "Zol Modified"},
        {"a move saved, undone and redone",
         [&](UndoBoard& b) {
             // Redo returns to exactly the board that was saved, so nothing is asked.
             move(b);
             save(b);
             b.Undo();
             b.RedoShifted();
         },
         false, "Zol saved"},
        {"a move undone, then another change",
         [&](UndoBoard& b) {
             move(b);
             b.Undo();
             // A new step after an undo differs from the saved board, whatever was undone.
             Choose(b.window->mnu_AlignLeft);
         },
         true, "Zol Modified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoBoard board;
        // Every case starts from a saved board, which gives FFileName a file.
        board.window->SaveDocument(board.window.Folder().File("saved.zol"));
        c.act(board);
        EXPECT_EQ(board.window->FModified, c.asked);
        EXPECT_EQ(board.window.Panel(0), c.status);
        // IDNO declines saving, so the close goes ahead in both kinds of case.
        board.window.Script().Answers = {IDNO};
        board.window->Handle()->close();
        EXPECT_FALSE(board.window->Showing());
        // Only boards that differ from their file may raise the save prompt; otherwise no message
        // box may appear at all.
        if (c.asked)
            EXPECT_EQ(board.window.Script().Texts(),
                      std::vector<AnsiString>{"Current zol has been modified. Save ?"});
        else
            EXPECT_TRUE(board.window.Script().Boxes.empty());
    }
}
