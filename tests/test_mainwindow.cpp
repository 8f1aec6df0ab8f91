// The main window as the program starts it: layout, palette, menus, status bar and closing.
#include "scopedenv.h"
#include "testsupport.h"

#include "base/sysutils.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Describes one palette template. The content column is read by kind: a player's number, a
// bomspot's single line or a grenade's type, always as text. The background and font colours are
// checked only for players and bomspots, so the grenade rows leave them 0.
struct PaletteRow {
    const char* name;
    int left, top, width, height;
    const char* content; // number, line or grenade kind
    TColor background;
    TColor fontColor;
};

// Holds eighteen rows, the same number the test requires of Panel1's controls. Players 1 to 5 are
// blue and 6 to 10 are red, and the red ones number 1 to 5 again. The three grenades carry types
// 0, 1 and 2.
const PaletteRow kPalette[] = {
    {"CSPlayer1", 8, 8, 20, 20, "1", clBlue, clWhite},
    {"CSPlayer2", 36, 8, 20, 20, "2", clBlue, clWhite},
    {"CSPlayer3", 64, 8, 20, 20, "3", clBlue, clWhite},
    {"CSPlayer4", 92, 8, 20, 20, "4", clBlue, clWhite},
    {"CSPlayer5", 120, 8, 20, 20, "5", clBlue, clWhite},
    {"CSPlayer6", 152, 8, 20, 20, "1", clRed, clWhite},
    {"CSPlayer7", 180, 8, 20, 20, "2", clRed, clWhite},
    {"CSPlayer8", 208, 8, 20, 20, "3", clRed, clWhite},
    {"CSPlayer9", 236, 8, 20, 20, "4", clRed, clWhite},
    {"CSPlayer10", 264, 8, 20, 20, "5", clRed, clWhite},
    {"CSBomspot1", 296, 8, 25, 20, "bsa", clBlack, clYellow},
    {"CSBomspot2", 328, 8, 25, 20, "bsb", clBlack, clYellow},
    {"CSBomspot3", 360, 8, 53, 20, "CT spawn", clBlack, clYellow},
    {"CSBomspot4", 420, 8, 49, 20, "T spawn", clBlack, clYellow},
    {"CSBomspot_CustomText", 476, 8, 65, 20, "Custom Text", clBlack, clYellow},
    {"CSGrenade1", 548, 4, 16, 23, "0", 0, 0},
    {"CSGrenade2", 568, 4, 16, 23, "1", 0, 0},
    {"CSGrenade3", 588, 4, 16, 23, "2", 0, 0},
};

// Finds a component by a linear search of the form's components by Name and returns the first
// match cast to TControl. The result is nullptr when no name matches, and also when the match is
// not a control; the callers' ASSERT_NE then stops the row.
TControl* FindControl(TDlgKelvoran& form, const AnsiString& name) {
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (form.Components(i)->Name == name)
            return dynamic_cast<TControl*>(form.Components(i));
    return nullptr;
}

} // namespace

// Every kPalette row must be found, parented to Panel1 and owned by the form. With eighteen
// distinct names and a control count of eighteen, the panel holds no other children.
TEST(MainWindow, PaletteHoldsTheEighteenTemplatesAsDesigned) {
    MainWindowFixture window;
    ASSERT_EQ(window->Panel1->ControlCount(), 18);
    for (const PaletteRow& row : kPalette) {
        SCOPED_TRACE(row.name);
        TControl* control = FindControl(window.Form(), row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Parent(), window->Panel1);
        EXPECT_EQ(control->Owner(), &window.Form());
        EXPECT_EQ(control->Left(), row.left);
        EXPECT_EQ(control->Top(), row.top);
        EXPECT_EQ(control->Width(), row.width);
        EXPECT_EQ(control->Height(), row.height);
        // No palette template starts out selected.
        EXPECT_FALSE(IsSelectedToken(control));
        // Each template must have its mouse-down, drag-drop and drag-over handlers set.
        EXPECT_TRUE(static_cast<bool>(control->OnMouseDown));
        EXPECT_TRUE(static_cast<bool>(control->OnDragDrop));
        EXPECT_TRUE(static_cast<bool>(control->OnDragOver));
        // Dispatches on the control's dynamic type: player, then bomspot, and otherwise it must be
        // a grenade.
        if (auto* player = dynamic_cast<TCSPlayer*>(control)) {
            EXPECT_EQ(IntToStr(player->Number()), row.content);
            EXPECT_EQ(player->Background(), row.background);
            EXPECT_EQ(player->Font().Color, row.fontColor);
            EXPECT_EQ(player->Font().Name, "MS Sans Serif");
            EXPECT_EQ(player->Font().Height, -11);
            EXPECT_EQ(player->Font().Style, 0u);
        } else if (auto* label = dynamic_cast<TCSBomspot*>(control)) {
            // A bomspot template holds exactly one line, and that line is its caption text.
            ASSERT_EQ(label->Lines().Count(), 1);
            EXPECT_EQ(label->Lines()[0], row.content);
            EXPECT_EQ(label->Background(), row.background);
            EXPECT_EQ(label->Font().Color, row.fontColor);
            EXPECT_EQ(label->Font().Name, "MS Sans Serif");
        } else {
            // Anything that is neither a player nor a bomspot must cast to TCSGrenade. Otherwise
            // the ASSERT_NE ends this row.
            auto* grenade = dynamic_cast<TCSGrenade*>(control);
            ASSERT_NE(grenade, nullptr);
            // IntToStr turns the grenade type into text so it can be compared with the "0", "1"
            // and "2" in the table.
            EXPECT_EQ(IntToStr(grenade->GrenadeType()), row.content);
        }
    }
}

// Checks the state of a freshly started window: its size, its control layout, an empty board and
// no file.
TEST(MainWindow, WindowLayoutAndBoardStateAtStart) {
    MainWindowFixture window;
    TDlgKelvoran& form = window.Form();
    EXPECT_EQ(form.Caption(), "CS Kelvoran 1.02");
    EXPECT_EQ(form.ClientWidth(), 617);
    EXPECT_EQ(form.ClientHeight(), 211);
    // FBaseClientWidth must match the starting client width of 617.
    EXPECT_EQ(form.FBaseClientWidth, 617);
    EXPECT_EQ(form.MainImage->Left(), 8);
    EXPECT_EQ(form.MainImage->Top(), 40);
    // MainImage is 0 by 0 at start, since no map is loaded yet.
    EXPECT_EQ(form.MainImage->Width(), 0);
    EXPECT_EQ(form.MainImage->Height(), 0);
    EXPECT_EQ(form.Panel1->Left(), 0);
    EXPECT_EQ(form.Panel1->Top(), 0);
    EXPECT_EQ(form.Panel1->Width(), 617);
    EXPECT_EQ(form.Panel1->Height(), 33);
    EXPECT_EQ(form.Panel1->Hint, "drag items");
    EXPECT_FALSE(form.Panel1->ShowHint());
    // The status bar is 19 pixels tall and sits at the bottom, so its top is 211 - 19 = 192.
    EXPECT_EQ(form.StatusBar->Top(), 211 - 19);
    EXPECT_EQ(form.StatusBar->Width(), 617);
    // The zoom's panel comes after the three at the bar's right end; the third reaches it.
    ASSERT_EQ(form.StatusBar->PanelCount(), 4);
    // Panels 0 and 1 have fixed widths of 80 and 100. Panel 2 spans from x 180 up to the zoom
    // panel: 617 - 180 - 50 = 387 pixels.
    EXPECT_EQ(form.StatusBar->PanelRect(0), QRect(0, 0, 80, 19));
    EXPECT_EQ(form.StatusBar->PanelRect(1), QRect(80, 0, 100, 19));
    EXPECT_EQ(form.StatusBar->PanelRect(2), QRect(180, 0, 617 - 180 - 50, 19));
    // The zoom panel fills the last 50 pixels, from x 567 to 617.
    EXPECT_EQ(form.StatusBar->PanelRect(3), QRect(617 - 50, 0, 50, 19));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.Panel(i), "");
    // Panels 0 to 2 start empty, while the zoom panel already reads "100 %".
    EXPECT_EQ(window.Panel(3), "100 %");
    ASSERT_NE(form.FItems, nullptr);
    EXPECT_EQ(form.FItems->Count(), 0);
    // OwnsObjects is true, so the item list owns the tokens it holds.
    EXPECT_TRUE(form.FItems->OwnsObjects);
    EXPECT_EQ(form.MapName(), "");
    EXPECT_EQ(form.FFileName, "");
    EXPECT_FALSE(form.FModified);
    EXPECT_EQ(Application->HintHidePause, 30000);

    // Centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The frame's centre must lie within 2 pixels of the centre of the available screen area on
    // both axes. The slack absorbs rounding of odd sizes.
    const QRect frame = form.Handle()->frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 2);
}

// After a resize to 900 by 500, Panel1 stretches to the new width but keeps its 33-pixel height.
// The status bar moves to 500 - 19 = 481. The last grenade keeps its designed spot at 588, 4.
TEST(MainWindow, PaletteStaysAtTheTopWhenTheWindowIsResized) {
    MainWindowFixture window;
    window->SetClientSize(900, 500);
    EXPECT_EQ(window->Panel1->Width(), 900);
    EXPECT_EQ(window->Panel1->Height(), 33);
    EXPECT_EQ(window->StatusBar->Top(), 500 - 19);
    EXPECT_EQ(window->CSGrenade3->Left(), 588);
    EXPECT_EQ(window->CSGrenade3->Top(), 4);
}

TEST(MainWindow, MenuTreeCaptionsShortcutsAndHandlers) {
    // No recent boards yet: their items wait, hidden, above the line.
    QTemporaryDir config;
    // XDG_CONFIG_HOME points at a fresh empty directory for the scope of this test. The
    // recent-board list read at start therefore has no entries.
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    MainWindowFixture window;
    TDlgKelvoran& f = window.Form();
    // Describes one expected menu item. It names the item and its parent, the caption, the stored
    // ShortCut value, and the text of the action's primary shortcut. It also says whether OnClick
    // is set and whether the item is enabled.
    struct Row {
        TMenuItem* item;
        TMenuItem* parent;
        const char* caption;
        int shortCut;
        // An empty keys string parses to an empty QKeySequence. An item with no key must therefore
        // have no primary shortcut.
        const char* keys;
        bool handler;
        // Undo and Redo wait for a step to take back or do again.
        bool enabled = true;
    };
    const Row rows[] = {
        {f.File1, f.MainMenu1->Items(), "File", 0, "", false},
        {f.mnu_Recent[0], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[1], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[2], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[3], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[4], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[5], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[6], f.File1, "Recent board", 0, "", true},
        {f.mnu_Recent[7], f.File1, "Recent board", 0, "", true},
        {f.N1, f.File1, "-", 0, "", false},
        // Items with a second key only show it beside the caption.
        {f.Exit1, f.File1, "Exit", 0, "Ctrl+Q", true},
        {f.Edit1, f.MainMenu1->Items(), "Edit", 0, "", false},
        {f.mnu_Undo, f.Edit1, "Undo", 16474, "Ctrl+Z", true, false},
        {f.mnu_Redo, f.Edit1, "Redo", 16473, "Ctrl+Y", true, false},
        {f.N7, f.Edit1, "-", 0, "", false},
        {f.Alignselected1, f.Edit1, "Align selected...", 0, "", false},
        {f.mnu_AlignLeft, f.Alignselected1, "Left", 0, "", true},
        {f.mnu_AlignRight, f.Alignselected1, "Right", 0, "", true},
        {f.mnu_AlignTop, f.Alignselected1, "Top", 0, "", true},
        {f.mnu_AlignBottom, f.Alignselected1, "Bottom", 0, "", true},
        {f.N2, f.Edit1, "-", 0, "", false},
        {f.mnu_DeleteAllItems, f.Edit1, "Delete selected items", 46, "Del", true},
        {f.Deleteallitems1, f.Edit1, "Delete all items", 0, "", true},
        {f.N3, f.Edit1, "-", 0, "", false},
        {f.mnu_SelectAll, f.Edit1, "Select All", 16449, "Ctrl+A", true},
        {f.mnu_Unselectall, f.Edit1, "Unselect all", 16469, "Ctrl+U", true},
        {f.mnu_ReverseSelect, f.Edit1, "Reverse Select", 16466, "Ctrl+R", true},
        {f.N10, f.Edit1, "-", 0, "", false},
        {f.mnu_Cut, f.Edit1, "Cut", 16472, "Ctrl+X", true},
        {f.mnu_Copy, f.Edit1, "Copy", 16451, "Ctrl+C", true},
        {f.mnu_Paste, f.Edit1, "Paste", 16470, "Ctrl+V", true},
        {f.mnu_Duplicate, f.Edit1, "Duplicate", 16452, "Ctrl+D", true},
        {f.mnu_CopyPicture, f.Edit1, "Copy board as picture", 24643, "Ctrl+Shift+C", true},
        {f.N11, f.Edit1, "-", 0, "", false},
        {f.mnu_BringToFront, f.Edit1, "Bring to front", 0, "", true},
        {f.mnu_SendToBack, f.Edit1, "Send to back", 0, "", true},
        {f.Tactics1, f.MainMenu1->Items(), "Tactics", 0, "", false},
        {f.mnu_NewZol, f.Tactics1, "New...", 16462, "Ctrl+N", true},
        {f.N5, f.Tactics1, "-", 0, "", false},
        {f.mnu_Loadzol, f.Tactics1, "Load Zol", 16460, "Ctrl+L", true},
        {f.mnu_SaveZol, f.Tactics1, "Save Zol", 16467, "Ctrl+S", true},
        {f.mnu_SaveZolAs, f.Tactics1, "Save Zol As", 0, "Ctrl+Shift+S", true},
        {f.N6, f.Tactics1, "-", 0, "", false},
        {f.mnu_SaveAsImage, f.Tactics1, "Save as Image", 123, "F12", true},
        {f.NLive, f.Tactics1, "-", 0, "", false},
        {f.mnu_HostLive, f.Tactics1, "Host live board...", 0, "", true},
        {f.mnu_JoinLive, f.Tactics1, "Join live board...", 0, "", true},
        {f.Project1, f.MainMenu1->Items(), "Project", 0, "", false},
        {f.New1, f.Project1, "New", 0, "", true},
        {f.Load1, f.Project1, "Load", 0, "", true},
        {f.Save2, f.Project1, "Save", 0, "", true},
        {f.N4, f.Project1, "-", 0, "", false},
        {f.Addcurrentzoltoproject1, f.Project1, "Add current zol to project", 0, "", true},
        {f.View1, f.MainMenu1->Items(), "View", 0, "", false},
        {f.mnu_ZoomIn, f.View1, "Zoom in", 16491, "Ctrl++", true},
        {f.mnu_ZoomOut, f.View1, "Zoom out", 16493, "Ctrl+-", true},
        {f.mnu_ActualSize, f.View1, "Actual size", 16432, "Ctrl+0", true},
        {f.mnu_Fit, f.View1, "Fit", 0, "", true},
        {f.Help1, f.MainMenu1->Items(), "Help", 0, "", false},
        {f.mnu_Keys, f.Help1, "Keys", 0, "", true},
        {f.mnu_About, f.Help1, "About Kelvoran", 0, "", true},
        {f.mnu_NewStep, f.mnu_Steps, "New Step", 0, "", true},
        // A board of one step has no other step to delete, move or go to.
        {f.mnu_DeleteStep, f.mnu_Steps, "Delete Step", 0, "", true, false},
        {f.mnu_MoveStepEarlier, f.mnu_Steps, "Move Step Earlier", 0, "", true, false},
        {f.mnu_MoveStepLater, f.mnu_Steps, "Move Step Later", 0, "", true, false},
        {f.mnu_StepTitle, f.mnu_Steps, "Step Title...", 0, "", true},
    };
    // Counts, per parent, how many rows have been seen under that parent. std::map starts each
    // count at 0, and the post-increment moves it along, so the rows must list every menu's
    // children in their exact order.
    std::map<TMenuItem*, int> nextIndex;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        ASSERT_EQ(row.item->Parent(), row.parent);
        EXPECT_EQ(row.parent->Items(nextIndex[row.parent]++), row.item);
        EXPECT_EQ(row.item->Caption(), row.caption);
        EXPECT_EQ(row.item->ShortCut(), row.shortCut);
        // Compares only the action's first shortcut. The full lists of items with more than one
        // key are checked right after this loop.
        EXPECT_EQ(row.item->Action()->shortcut(), QKeySequence(QString::fromLatin1(row.keys)));
        // Separators and the top-level menus have no OnClick. Every command row has one.
        EXPECT_EQ(static_cast<bool>(row.item->OnClick), row.handler);
        EXPECT_EQ(row.item->Enabled(), row.enabled);
    }
    // Second keys, as other programs have them.
    const std::pair<TMenuItem*, QList<QKeySequence>> seconds[] = {
        {f.mnu_Redo, {QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}},
        {f.mnu_Loadzol, {QKeySequence("Ctrl+L"), QKeySequence("Ctrl+O")}},
        {f.mnu_SaveZolAs, {QKeySequence("Ctrl+Shift+S")}},
        {f.Exit1, {QKeySequence("Ctrl+Q")}},
        {f.mnu_ZoomIn, {QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}},
    };
    // Compares the whole shortcut list in order. Save Zol As and Exit must have exactly one key
    // each.
    for (const auto& [item, keys] : seconds)
        EXPECT_EQ(item->Action()->shortcuts(), keys) << item->Caption();
    // The four specified menus, View, Help, Draw and Steps.
    EXPECT_EQ(f.MainMenu1->Items()->Count(), 8);
    // The top-level count is 8, and Steps is the last of them, at index 7.
    EXPECT_EQ(f.MainMenu1->Items()->Items(7), f.mnu_Steps);
    EXPECT_EQ(f.mnu_Steps->Caption(), "Steps");
    // The rows above fix Steps items 0 to 4 through nextIndex. Index 5 is not checked here. Items
    // 6 to 10 are Previous Step, Next Step, a line, Play and Export Animation.
    ASSERT_EQ(f.mnu_Steps->Count(), 11);
    EXPECT_EQ(f.mnu_Steps->Items(6), f.mnu_PreviousStep);
    EXPECT_EQ(f.mnu_Steps->Items(7), f.mnu_NextStep);
    EXPECT_EQ(f.mnu_PreviousStep->Caption(), "Previous Step");
    EXPECT_EQ(f.mnu_NextStep->Caption(), "Next Step");
    EXPECT_TRUE(f.mnu_Steps->Items(8)->IsLine());
    EXPECT_EQ(f.mnu_Steps->Items(9), f.mnu_Play);
    EXPECT_EQ(f.mnu_Steps->Items(10), f.mnu_ExportAnimation);
    EXPECT_EQ(f.mnu_Play->Caption(), "Play");
    EXPECT_EQ(f.mnu_Play->Action()->shortcut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(f.mnu_ExportAnimation->Caption(), "Export Animation...");
    // Edit's 20 children and File's 10 (eight recent slots, a line and Exit) match the rows listed
    // above. A menu can therefore hold nothing the table does not name.
    EXPECT_EQ(f.Edit1->Count(), 20);
    EXPECT_EQ(f.File1->Count(), 10);
    // With the empty config directory, all eight recent-board actions stay hidden.
    for (TMenuItem* recent : f.mnu_Recent)
        EXPECT_FALSE(recent->Action()->isVisible());
    // Tactics' 10 children are New, Load, Save and Save As, Save as Image, Host and Join, plus the
    // three lines between them.
    EXPECT_EQ(f.Tactics1->Count(), 10);

    // No key chooses two items.
    std::map<QString, std::string> owners;
    // Walks every shortcut of every action attached to the window's widget and keys it by its
    // text. emplace fails on a repeated key, and the message names both actions that claim it.
    for (const QAction* action : f.Handle()->actions())
        for (const QKeySequence& key : action->shortcuts()) {
            const auto [where, added] =
                owners.emplace(key.toString(), action->text().toStdString());
            EXPECT_TRUE(added) << key.toString().toStdString() << " chooses " << where->second
                               << " and " << action->text().toStdString();
        }
    // 23, the Draw menu's Esc, A, R, P and Return, and Steps > Play's Space.
    EXPECT_EQ(owners.size(), 29u);

    // The menu bar shows the specified four menus in order, then View, Help, Draw and Steps.
    const QList<QAction*> bar = f.MenuBar()->actions();
    // The menu bar must show the same eight menus. Only the positions named below are checked by
    // caption.
    ASSERT_EQ(bar.size(), 8);
    EXPECT_EQ(bar[0]->text(), "File");
    EXPECT_EQ(bar[3]->text(), "Project");
    EXPECT_EQ(bar[4]->text(), "View");
    EXPECT_EQ(bar[5]->text(), "Help");
    EXPECT_EQ(bar[6]->text(), "Draw");
    EXPECT_EQ(bar[7]->text(), "Steps");

    // The popup menu's two items have no handler.
    ASSERT_EQ(f.PopupMenu1->Items()->Count(), 2);
    EXPECT_EQ(f.Edithint1->Caption(), "Edit hint");
    EXPECT_EQ(f.EditText1->Caption(), "Edit Text");
    // Only Edithint1's missing handler is asserted; EditText1 is checked only for its caption.
    EXPECT_FALSE(static_cast<bool>(f.Edithint1->OnClick));
}

// The Project menu's commands (tests/test_project.cpp) leave the board as it was.
TEST(MainWindow, ProjectMenuItemsLeaveTheBoardAlone) {
    MainWindowFixture window;
    // Each queued std::nullopt answers one file dialog as cancelled. Two are queued because Load
    // and Save are the only commands here that ask for a file.
    window.Script().Files = {std::nullopt, std::nullopt};
    // Triggers the four Project commands in menu order, through their actions, as a menu click
    // would.
    for (TMenuItem* item :
         {window->New1, window->Load1, window->Save2, window->Addcurrentzoltoproject1})
        item->Action()->trigger();
    // Load and Save asked for a project file and were cancelled; there was no board to add.
    ASSERT_EQ(window.Script().FileDialogs.size(), 2u);
    // Both dialogs use the same filter, laid out as description|pattern pairs: first project
    // files, then all files.
    EXPECT_EQ(window.Script().FileDialogs[0].Filter, "*.zlp|*.zlp|*.*|*.*");
    EXPECT_EQ(window.Script().FileDialogs[1].Filter, "*.zlp|*.zlp|*.*|*.*");
    // Add current zol to project finds an empty board and reports exactly one message.
    EXPECT_EQ(window.Script().Texts(), std::vector<AnsiString>{"There is no board to add."});
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window->FItems->Count(), 0);
    // After all four commands, the board is still unmodified and empty, and the window still
    // shows.
    EXPECT_TRUE(window->Showing());
}

// Checks the title, filter, default extension and option flags of the four file dialogs.
TEST(MainWindow, FileDialogsAreSetUpAsDesigned) {
    MainWindowFixture window;
    TDlgKelvoran& f = window.Form();
    EXPECT_EQ(f.OpenDialog1->Title, "New Zol: Select map");
    // Each filter alternates description and pattern. The jpg entry's pattern also matches .jpeg.
    EXPECT_EQ(f.OpenDialog1->Filter, "*.bmp|*.bmp|*.png|*.png|*.jpg|*.jpg;*.jpeg|*.*|*.*");
    EXPECT_EQ(f.OpenDialog1->DefaultExt, "bmp");
    // The open dialogs require the path and the file to exist. The save dialogs instead prompt
    // before overwriting.
    EXPECT_EQ(f.OpenDialog1->Options,
              ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
    EXPECT_EQ(f.SaveDialog1->Title, "Save current image as");
    // The window writes PNG too, so the picture's dialog offers it.
    EXPECT_EQ(f.SaveDialog1->Filter, "*.jpg|*.jpg|*.bmp|*.bmp|*.png|*.png|*.*|*.*");
    EXPECT_EQ(f.SaveDialog1->DefaultExt, "jpg");
    EXPECT_EQ(f.SaveDialog1->Options,
              ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
    // Neither zol dialog has a title of its own.
    EXPECT_EQ(f.SaveDialog_zol->Title, "");
    EXPECT_EQ(f.SaveDialog_zol->Filter, "*.zol|*.zol|*.*|*.*");
    EXPECT_EQ(f.SaveDialog_zol->DefaultExt, "zol");
    EXPECT_EQ(f.SaveDialog_zol->Options,
              ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
    EXPECT_EQ(f.OpenDialog_zol->Title, "");
    EXPECT_EQ(f.OpenDialog_zol->Filter, "*.zol|*.zol|*.*|*.*");
    EXPECT_EQ(f.OpenDialog_zol->DefaultExt, "zol");
    EXPECT_EQ(f.OpenDialog_zol->Options,
              ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
}

// The one-argument SetStatus writes panel 0 only, and the two-argument form writes panels 0 and 1.
// Panel 2 keeps "c" through every call.
TEST(MainWindow, StatusOverloadsWriteOnlyTheirPanels) {
    MainWindowFixture window;
    window->SetStatus("a", "b", "c");
    window->SetStatus("d");
    EXPECT_EQ(window.Panel(0), "d");
    EXPECT_EQ(window.Panel(1), "b");
    EXPECT_EQ(window.Panel(2), "c");
    window->SetStatus("e", "f");
    EXPECT_EQ(window.Panel(1), "f");
    EXPECT_EQ(window.Panel(2), "c");
    // SetModified sets FModified and puts "Zol Modified" into panel 0 alone.
    window->SetModified();
    EXPECT_TRUE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Zol Modified");
    EXPECT_EQ(window.Panel(1), "f");
    EXPECT_EQ(window.Panel(2), "c");
}

// An unmodified window closes in three ways: Exit, the close box and Ctrl+Q. None of them shows a
// message box. Each way gets a fresh window.
TEST(MainWindow, ClosingAnUntouchedWindowAsksNothing) {
    struct Way {
        const char* name;
        std::function<void(MainWindowFixture&)> close;
    };
    const Way ways[] = {
        {"Exit", [](MainWindowFixture& w) { w->Exit1->Action()->trigger(); }},
        {"close box", [](MainWindowFixture& w) { w->Handle()->close(); }},
        {"Ctrl+Q",
         [](MainWindowFixture& w) {
             // The key click only reaches the window's shortcuts once the window is active, so the
             // test waits for that first.
             ASSERT_TRUE(QTest::qWaitForWindowActive(w->Handle()));
             QTest::keyClick(w->ClientWidget(), Qt::Key_Q, Qt::ControlModifier);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        MainWindowFixture window;
        ASSERT_TRUE(window->Showing());
        // Closing must leave Boxes empty and the window hidden. Any save prompt would appear in
        // Boxes.
        way.close(window);
        EXPECT_TRUE(window.Script().Boxes.empty());
        EXPECT_FALSE(window->Showing());
    }
}

// Fills panel 2 with a long path, grabs the client area and looks for dark text pixels past the
// panel's start.
TEST(MainWindow, StatusBarShowsItsPanelTexts) {
    MainWindowFixture window;
    window->SetStatus("Map loaded", "HARBOUR", "/some/long/path/to/a/tactics/file.zol");
    const QImage shot = GrabClient(window.Form());
    // The third panel reaches the right end of the bar: text is drawn beyond its nominal 50 pixels.
    const int barTop = window->StatusBar->Top();
    // Scans x from 240 to 599 over rows 4 to 16 below the bar's top. A pixel with gray value below
    // 80 counts as ink, and the loops stop at the first one found.
    bool inkBeyond = false;
    for (int x = 240; x < 600 && !inkBeyond; ++x)
        for (int y = barTop + 4; y < barTop + 17; ++y)
            if (qGray(shot.pixel(x, y)) < 80)
                inkBeyond = true;
    EXPECT_TRUE(inkBeyond);
}

// The File menu starts with a line above Exit. Qt hides a menu's leading separator, and the
// style draws the first item right against the menu's frame: the line must take room below the
// frame and be drawn there, in the open menu, opened with the mouse.
TEST(MainWindow, FileMenuShowsItsLineAboveExit) {
    // Without recent boards, whose items would come above the line.
    QTemporaryDir config;
    // The empty config directory keeps the recent-board items hidden, so only the line and Exit
    // stay visible.
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    MainWindowFixture window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    QMenu* popup = OpenMenuWithTheMouse(window->MenuBar(), "File");
    ASSERT_NE(popup, nullptr);
    QList<QAction*> actions = popup->actions();
    // Drops hidden actions, so the eight hidden recent-board slots do not count. What remains must
    // be the separator followed by Exit.
    actions.removeIf([](const QAction* action) { return !action->isVisible(); });
    ASSERT_EQ(actions.size(), 2);
    ASSERT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1], window->Exit1->Action());
    // The action geometries are in logical coordinates inside the popup. The separator must end no
    // lower than Exit's top.
    const QRect line = popup->actionGeometry(actions[0]);
    const QRect exit = popup->actionGeometry(actions[1]);
    ASSERT_FALSE(line.isEmpty()) << "the separator takes room in the open menu";
    EXPECT_LE(line.bottom(), exit.top());
    // PM_MenuPanelWidth is the width of the popup's frame. The line's top must lie below the
    // larger of that width and 1.
    const int frame = popup->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, popup);
    // The style's frame is at least the one-pixel border it draws.
    ASSERT_GT(line.top(), std::max(frame, 1)) << "room between the menu's frame and the line";
    // Drawn: down the middle of the line's rows, some pixel differs from the row above them.
    const QImage shown = popup->grab().toImage();
    // grab() returns physical pixels, so each logical coordinate is scaled by the device pixel
    // ratio. At a ratio of 2, for example, logical row 10 becomes image row 20.
    const qreal ratio = shown.devicePixelRatio();
    const int x = static_cast<int>(line.center().x() * ratio);
    // The reference colour comes from the pixel just above the line's top, in the same column.
    const QRgb background = shown.pixel(x, static_cast<int>(line.top() * ratio) - 1);
    bool drawn = false;
    // Walks every physical row the line covers. Any pixel that differs from the reference marks
    // the line as drawn.
    for (int y = static_cast<int>(line.top() * ratio); y < (line.bottom() + 1) * ratio; ++y)
        drawn = drawn || shown.pixel(x, y) != background;
    EXPECT_TRUE(drawn);
    // Closes the popup so that no open menu outlives the window.
    popup->close();
}

// Menus take their items when they first open: a submenu of a menu opened for the first time
// shows its items and runs the one clicked, all with the mouse.
TEST(MainWindow, ASubmenuOpenedTheFirstTimeShowsItsItemsAndRunsTheOneClicked) {
    // Opens Edit with the mouse and finds Align selected... by its text. The submenu has to exist
    // before it is clicked.
    MainWindowFixture window;
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    QMenu* popup = OpenMenuWithTheMouse(window->MenuBar(), "Edit");
    ASSERT_NE(popup, nullptr);
    QAction* align = nullptr;
    for (QAction* action : popup->actions())
        if (action->text() == "Align selected...")
            align = action;
    ASSERT_NE(align, nullptr);
    ASSERT_NE(align->menu(), nullptr);
    // Clicking the centre of the Align item opens its submenu. The test then waits until the
    // submenu is visible.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(align).center());
    QMenu* sub = align->menu();
    ASSERT_TRUE(QTest::qWaitFor([sub] { return sub->isVisible(); }));
    const QList<QAction*> items = sub->actions();
    // The submenu must hold its four items and give the first a non-empty geometry. It is shown on
    // its first opening, not empty.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], window->mnu_AlignLeft->Action());
    EXPECT_EQ(items[3], window->mnu_AlignBottom->Action());
    EXPECT_FALSE(sub->actionGeometry(items[0]).isEmpty());
    // Clicks Left. With no tokens on the board, the command answers with a box captioned Align,
    // which the test waits for.
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(items[0]).center());
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.Script().Boxes.empty(); }));
    EXPECT_EQ(window.Script().Boxes[0].Text, "No items to align.");
    EXPECT_EQ(window.Script().Boxes[0].Caption, "Align");
}

TEST(MainWindow, HelpListsEveryKeyAndTheAboutBoxNamesVersionAndLicence) {
    MainWindowFixture window;
    // Two IDOK answers are queued, one for the Keys box and one for the About box.
    window.Script().Answers = {IDOK, IDOK};
    window->mnu_Keys->Action()->trigger();
    window->mnu_About->Action()->trigger();

    const std::vector<AskedBox>& boxes = window.Script().Boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Caption, "Keys");
    // The Keys box is an information box with only an OK button.
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONINFORMATION);
    const AnsiString keys = boxes[0].Text;
    // Lists the menu keys in menu order, second keys after a comma, and ends with a blank line.
    // Only this prefix of the box text is compared exactly.
    const AnsiString menuKeys = "File > Exit: Ctrl+Q\n"
                                "Edit > Undo: Ctrl+Z\n"
                                "Edit > Redo: Ctrl+Y, Ctrl+Shift+Z\n"
                                "Edit > Delete selected items: Del\n"
                                "Edit > Select All: Ctrl+A\n"
                                "Edit > Unselect all: Ctrl+U\n"
                                "Edit > Reverse Select: Ctrl+R\n"
                                "Edit > Cut: Ctrl+X\n"
                                "Edit > Copy: Ctrl+C\n"
                                "Edit > Paste: Ctrl+V\n"
                                "Edit > Duplicate: Ctrl+D\n"
                                "Edit > Copy board as picture: Ctrl+Shift+C\n"
                                "Tactics > New...: Ctrl+N\n"
                                "Tactics > Load Zol: Ctrl+L, Ctrl+O\n"
                                "Tactics > Save Zol: Ctrl+S\n"
                                "Tactics > Save Zol As: Ctrl+Shift+S\n"
                                "Tactics > Save as Image: F12\n"
                                "View > Zoom in: Ctrl++, Ctrl+=\n"
                                "View > Zoom out: Ctrl+-\n"
                                "View > Actual size: Ctrl+0\n"
                                "Draw > Tokens: Esc\n"
                                "Draw > Arrow: A\n"
                                "Draw > Route: R\n"
                                "Draw > Pen: P\n"
                                "Draw > Finish Route: Return\n"
                                "Steps > Play: Space\n\n";
    EXPECT_EQ(keys.substr(0, menuKeys.size()), menuKeys);
    // After the menu keys, the text is only checked for three phrases, whatever their order.
    EXPECT_NE(keys.find("Ctrl+Return presses Ok"), AnsiString::npos) << keys;
    EXPECT_NE(keys.find("The arrow keys move the selected tokens"), AnsiString::npos) << keys;
    EXPECT_NE(keys.find("Esc stops at the step shown"), AnsiString::npos) << keys;

    EXPECT_EQ(boxes[1].Caption, "About Kelvoran");
    // rfind with position 0 tests whether the text starts with the version line.
    EXPECT_EQ(boxes[1].Text.rfind("Kelvoran 1.02\n", 0), 0u) << boxes[1].Text;
    EXPECT_NE(boxes[1].Text.find("GPL-3.0-or-later"), AnsiString::npos) << boxes[1].Text;
    // Showing Help and About leaves the board unmodified.
    EXPECT_FALSE(window->FModified);
}
