// Steps on the board, driven as the user drives them: the Steps menu, PageUp and PageDown, the
// step bar's buttons and tabs, drags of tokens from the palette and on the map, and Ctrl+Z and
// Ctrl+Y. What counts is what the user keeps and sees: the saved file's bytes, what each step
// shows, the step bar and the window's size.
#include "testsupport.h"

#include "app/custominput.h"
#include "app/stepbar.h"
#include "board/steps.h"

#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int kMapLeft = 8;
constexpr int kMapTop = 40;

QPoint MapPoint(int x, int y) { return {x + kMapLeft, y + kMapTop}; }

// Press the left button on a token, pass halfway and release over the map's point.
void DragTokenToMap(const TControl* token, QPoint mapPoint) {
    QWidget* from = token->Parent()->ClientWidget();
    QWidget* to = token->ParentForm()->ClientWidget();
    const QPoint press(token->Left() + token->Width() / 2, token->Top() + token->Height() / 2);
    const QPoint release = MapPoint(mapPoint.x(), mapPoint.y());
    QTest::mousePress(from, Qt::LeftButton, {}, press);
    const QPoint a = from->mapToGlobal(press);
    const QPoint b = to->mapToGlobal(release);
    QTest::mouseMove(to, to->mapFromGlobal((a + b) / 2));
    QTest::mouseMove(to, release);
    QTest::mouseRelease(to, Qt::LeftButton, {}, release);
}

void Choose(TMenuItem* item) { item->Action()->trigger(); }

// A token as a step shows it: kind and place.
struct Shown {
    board::TokenKind kind;
    int x, y;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << static_cast<int>(s.kind) << "@" << s.x << "," << s.y;
}

// What the user would miss: the file, every step's tokens and drawings, the step shown, the bar.
struct StepsState {
    std::string bytes;
    std::vector<std::vector<Shown>> steps;
    std::vector<std::vector<board::DrawingId>> drawings;
    int current = 0;
    std::vector<std::string> tabs;
    int tab = -1;
    bool bar = false;
    int clientHeight = 0;
    // The tokens the window shows, in stacking order, where they are.
    std::vector<QRect> controls;
    bool operator==(const StepsState&) const = default;
};

// The window with a 300 x 200 map, a player at (30, 50) and a label at (120, 60).
struct StepsBoard {
    MainWindowFixture window;
    int saves = 0;

    StepsBoard() {
        EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", 300, 200)));
        window->NewPlacedToken(window->CSPlayer1, 30 + kMapLeft, 50 + kMapTop);
        window->NewPlacedToken(window->CSBomspot3, 120 + kMapLeft, 60 + kMapTop);
        window->FModified = false;
        window->FHistory->Clear();
        Client()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    }

    TDlgKelvoran& Form() { return window.Form(); }
    board::Document& Doc() { return window->Document(); }
    QWidget* Client() { return window->ClientWidget(); }
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Client(), key, modifiers);
    }
    void Undo() { Keys(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Keys(Qt::Key_Y, Qt::ControlModifier); }
    TTokenControl* Token(int listIndex) {
        return static_cast<TTokenControl*>(window->FItems->Items(listIndex));
    }
    TTokenControl* Player() {
        for (TObject* item : *window->FItems)
            if (auto* token = static_cast<TTokenControl*>(item);
                token->Token().Kind == board::TokenKind::Player)
                return token;
        return nullptr;
    }

    std::vector<Shown> StepShows(int step) {
        std::vector<Shown> shown;
        for (const board::Token& t : board::ViewOfStep(Doc(), step).Tokens)
            shown.push_back({t.Kind, t.X, t.Y});
        return shown;
    }

    StepsState State() {
        StepsState state;
        const bool modified = window->FModified;
        const AnsiString file = window.Folder().File("s" + std::to_string(saves++) + ".zol");
        window->SaveDocument(file);
        window->FModified = modified;
        state.bytes = ReadBytes(file);
        for (int i = 0; i < Doc().StepCount(); ++i) {
            state.steps.push_back(StepShows(i));
            std::vector<board::DrawingId> ids;
            for (const board::Drawing& d : board::ViewOfStep(Doc(), i).Drawings)
                ids.push_back(d.Id);
            state.drawings.push_back(ids);
        }
        state.current = Doc().CurrentStep();
        QTabBar* tabs = window->StepBar()->Tabs();
        for (int i = 0; i < tabs->count(); ++i)
            state.tabs.push_back(tabs->tabText(i).toStdString());
        state.tab = tabs->currentIndex();
        state.bar = window->StepPanel->Visible();
        state.clientHeight = window->ClientHeight();
        for (int i = 0; i < window->ControlCount(); ++i)
            if (window->FItems->IndexOf(window->Controls(i)) >= 0) {
                const TControl* c = window->Controls(i);
                state.controls.emplace_back(c->Left(), c->Top(), c->Width(), c->Height());
            }
        return state;
    }
};

constexpr auto P = board::TokenKind::Player;
constexpr auto L = board::TokenKind::Label;
constexpr auto G = board::TokenKind::Grenade;

struct StepAction {
    const char* name;
    const char* undo; // as the Edit menu names the step
    std::function<void(StepsBoard&)> prepare;
    std::function<void(StepsBoard&)> act;
    // What the steps show after it.
    std::vector<std::vector<Shown>> steps;
    int current;
    std::vector<std::string> tabs;
    // How many drawings each step shows after it, when that matters.
    std::vector<int> drawings = {};
};

const std::vector<Shown> kStart = {{P, 30, 50}, {L, 120, 60}};
// A token dragged comes to the top, in every step.
const std::vector<Shown> kRaised = {{L, 120, 60}, {P, 30, 50}};
const std::vector<Shown> kMoved = {{L, 120, 60}, {P, 200, 150}};

void NewStep(StepsBoard& b) { Choose(b.Form().mnu_NewStep); }

// An arrow drawn with the Draw menu's key and a drag on bare map, then back to the tokens.
void DrawArrow(StepsBoard& b) {
    b.Keys(Qt::Key_A);
    QTest::mousePress(b.Client(), Qt::LeftButton, {}, MapPoint(200, 20));
    QTest::mouseMove(b.Client(), MapPoint(230, 30));
    QTest::mouseMove(b.Client(), MapPoint(260, 40));
    QTest::mouseRelease(b.Client(), Qt::LeftButton, {}, MapPoint(260, 40));
    b.Keys(Qt::Key_Escape);
}

// The player dragged to (200, 150) on the map in the step shown.
void MovePlayer(StepsBoard& b) {
    TTokenControl* player = b.Player();
    DragTokenToMap(player, {200 + player->Width() / 2, 150 + player->Height() / 2});
}

const StepAction kStepActions[] = {
    {"new step", "New step", [](StepsBoard&) {}, NewStep, {kStart, kStart}, 1, {"1", "2"}},
    {"new step after the first of two",
     "New step",
     [](StepsBoard& b) {
         NewStep(b);
         MovePlayer(b);
         b.Keys(Qt::Key_PageUp);
     },
     NewStep,
     {kRaised, kRaised, kMoved},
     1,
     {"1", "2", "3"}},
    {"delete step",
     "Delete step",
     [](StepsBoard& b) {
         NewStep(b);
         MovePlayer(b);
     },
     [](StepsBoard& b) { Choose(b.Form().mnu_DeleteStep); },
     {kRaised},
     0,
     {"1"}},
    {"delete the first step",
     "Delete step",
     [](StepsBoard& b) {
         NewStep(b);
         MovePlayer(b);
         NewStep(b);
         b.Keys(Qt::Key_PageUp);
         b.Keys(Qt::Key_PageUp);
     },
     [](StepsBoard& b) { Choose(b.Form().mnu_DeleteStep); },
     {kMoved, kMoved},
     0,
     {"1", "2"}},
    {"move step earlier",
     "Move step",
     [](StepsBoard& b) {
         NewStep(b);
         MovePlayer(b);
     },
     [](StepsBoard& b) { Choose(b.Form().mnu_MoveStepEarlier); },
     {kMoved, kRaised},
     0,
     {"1", "2"}},
    {"move step later",
     "Move step",
     [](StepsBoard& b) {
         NewStep(b);
         MovePlayer(b);
         b.Keys(Qt::Key_PageUp);
     },
     [](StepsBoard& b) { Choose(b.Form().mnu_MoveStepLater); },
     {kMoved, kRaised},
     1,
     {"1", "2"}},
    {"title a step",
     "Step title",
     NewStep,
     [](StepsBoard& b) {
         b.window.Script().Modals.push_back([](TForm& form) {
             dynamic_cast<TDlgCustomInput&>(form).ed_Custom->SetTextUtf8("Вход\r\nnow");
             return mrOk;
         });
         Choose(b.Form().mnu_StepTitle);
     },
     {kStart, kStart},
     1,
     {"1", "2 Вход now"}},
    {"move a token in the second step",
     "Move",
     NewStep,
     MovePlayer,
     {kRaised, kMoved},
     1,
     {"1", "2"}},
    {"place a token in the second of three steps",
     "Place",
     [](StepsBoard& b) {
         NewStep(b);
         NewStep(b);
         b.Keys(Qt::Key_PageUp);
     },
     [](StepsBoard& b) {
         DragTokenToMap(b.window->CSGrenade2, {150, 100});
     },
     {kStart, {{P, 30, 50}, {L, 120, 60}, {G, 142, 89}}, {{P, 30, 50}, {L, 120, 60}, {G, 142, 89}}},
     1,
     {"1", "2", "3"}},
    {"draw an arrow in the second step",
     "Draw Arrow",
     NewStep,
     DrawArrow,
     {kStart, kStart},
     1,
     {"1", "2"},
     {0, 1}},
    {"new step copies the step's drawings",
     "New step",
     DrawArrow,
     NewStep,
     {kStart, kStart},
     1,
     {"1", "2"},
     {1, 1}},
    {"delete a token in the second of three steps",
     "Delete",
     [](StepsBoard& b) {
         NewStep(b);
         MovePlayer(b);
         NewStep(b);
         b.Keys(Qt::Key_PageUp);
         b.Player()->SetSelected(true);
     },
     [](StepsBoard& b) {
         b.window.Script().Answers = {IDYES};
         Choose(b.Form().mnu_DeleteAllItems);
     },
     {kRaised, {{L, 120, 60}}, {{L, 120, 60}}},
     1,
     {"1", "2", "3"}},
};

} // namespace

TEST(Steps, EveryStepCommandUndoesAndRedoesWithTheStepsAndTheFile) {
    for (const StepAction& action : kStepActions) {
        SCOPED_TRACE(action.name);
        StepsBoard board;
        TDlgKelvoran& form = board.Form();
        action.prepare(board);
        board.window->FHistory->Clear();
        const StepsState before = board.State();

        action.act(board);
        EXPECT_TRUE(form.FModified);
        const StepsState after = board.State();
        ASSERT_NE(after, before);
        EXPECT_EQ(after.steps, action.steps);
        EXPECT_EQ(after.current, action.current);
        EXPECT_EQ(after.tab, action.current);
        EXPECT_EQ(after.tabs, action.tabs);
        EXPECT_EQ(after.bar, action.tabs.size() > 1);
        if (!action.drawings.empty()) {
            std::vector<int> drawings;
            for (const auto& ids : after.drawings)
                drawings.push_back(static_cast<int>(ids.size()));
            EXPECT_EQ(drawings, action.drawings);
            // A drawing shown in two steps is the same drawing in both.
            if (drawings == std::vector<int>{1, 1}) {
                EXPECT_EQ(after.drawings[0], after.drawings[1]);
            }
        }
        EXPECT_EQ(form.mnu_Undo->Caption(), AnsiString("Undo ") + action.undo);
        EXPECT_EQ(form.FHistory->Count(), 1);
        // The window shows the step shown: its tokens where that step has them.
        std::vector<QRect> shown;
        for (const board::Token& t : board::ViewOfStep(board.Doc(), after.current).Tokens)
            shown.emplace_back(t.X + kMapLeft, t.Y + kMapTop, t.Width, t.Height);
        EXPECT_EQ(after.controls, shown);

        board.Undo();
        EXPECT_EQ(board.State(), before);
        board.Redo();
        EXPECT_EQ(board.State(), after);
        board.Undo();
        EXPECT_EQ(board.State(), before);

        // The file read back is the same plan: saving it again gives the same bytes.
        board.Redo();
        const AnsiString file = board.window.Folder().File("again.zol");
        form.SaveDocument(file);
        form.LoadDocument(file);
        EXPECT_EQ(board.Doc().StepCount(), static_cast<int>(action.steps.size()));
        EXPECT_EQ(board.Doc().CurrentStep(), 0);
        EXPECT_EQ(board.State().bytes, after.bytes);
        EXPECT_TRUE(board.window.Script().Answers.empty());
        EXPECT_TRUE(board.window.Script().Modals.empty());
    }
}

TEST(Steps, GoingToAStepIsNoChangeAndUndoGoesBackToTheStepOfTheChange) {
    StepsBoard board;
    TDlgKelvoran& form = board.Form();
    const int oneStepHeight = form.ClientHeight();
    NewStep(board);
    // The bar takes its own room: the board keeps its area.
    EXPECT_TRUE(form.StepPanel->Visible());
    EXPECT_EQ(form.ClientHeight(), oneStepHeight + form.StepPanel->Height());
    MovePlayer(board);
    const AnsiString file = board.window.Folder().File("two.zol");
    form.SaveDocument(file);
    ASSERT_FALSE(form.FModified);

    board.Keys(Qt::Key_PageUp);
    EXPECT_EQ(board.Doc().CurrentStep(), 0);
    EXPECT_EQ(form.StepBar()->Tabs()->currentIndex(), 0);
    EXPECT_FALSE(form.StepBar()->PreviousButton()->isEnabled());
    EXPECT_FALSE(form.mnu_PreviousStep->Enabled());
    EXPECT_EQ(board.Player()->Left(), 30 + kMapLeft);
    EXPECT_FALSE(form.FModified);
    // PageUp on the first step stays there.
    board.Keys(Qt::Key_PageUp);
    EXPECT_EQ(board.Doc().CurrentStep(), 0);
    // The bar's button and the Steps menu go as the keys do.
    QTest::mouseClick(form.StepBar()->NextButton(), Qt::LeftButton);
    EXPECT_EQ(board.Doc().CurrentStep(), 1);
    Choose(form.mnu_PreviousStep);
    EXPECT_EQ(board.Doc().CurrentStep(), 0);
    EXPECT_FALSE(form.FModified);
    EXPECT_EQ(form.FHistory->Count(), 2);

    // The move was made in the second step: undoing it shows that step first.
    board.Undo();
    EXPECT_EQ(board.Doc().CurrentStep(), 1);
    EXPECT_EQ(form.StepBar()->Tabs()->currentIndex(), 1);
    // The drag's raise went with it.
    EXPECT_EQ(board.StepShows(1), kStart);
    board.Undo();
    EXPECT_EQ(board.Doc().StepCount(), 1);
    EXPECT_FALSE(form.StepPanel->Visible());
    EXPECT_EQ(form.ClientHeight(), oneStepHeight);

    // A reopened board shows its first step; PageDown walks through the rest.
    form.LoadDocument(file);
    EXPECT_FALSE(form.FModified);
    ASSERT_EQ(board.Doc().StepCount(), 2);
    EXPECT_EQ(board.Doc().CurrentStep(), 0);
    EXPECT_TRUE(form.StepPanel->Visible());
    // The file keeps the item list, which is the stacking order read back, as in 1.0.
    EXPECT_EQ(board.StepShows(0), kStart);
    EXPECT_EQ(board.StepShows(1), (std::vector<Shown>{{P, 200, 150}, {L, 120, 60}}));
    board.Keys(Qt::Key_PageDown);
    EXPECT_EQ(board.Doc().CurrentStep(), 1);
    EXPECT_EQ(board.Player()->Left(), 200 + kMapLeft);
    EXPECT_FALSE(form.FModified);
}

TEST(Steps, AOneStepBoardSavesAsBeforeAndPageDownStillScrolls) {
    StepsBoard board;
    TDlgKelvoran& form = board.Form();
    const std::string oneStep = board.State().bytes;
    EXPECT_EQ(oneStep.substr(9, 4), std::string("1.0\0", 4));
    NewStep(board);
    EXPECT_EQ(board.State().bytes.substr(9, 4), std::string("1.1\0", 4));
    Choose(form.mnu_DeleteStep);
    EXPECT_EQ(board.State().bytes, oneStep);
    EXPECT_FALSE(form.mnu_DeleteStep->Enabled());
    // Nothing for PageDown to do with steps: the board stays as it is.
    board.Keys(Qt::Key_PageDown);
    EXPECT_EQ(board.Doc().StepCount(), 1);
    EXPECT_EQ(board.State().bytes, oneStep);
}

// Every board saved opens again: a board takes no step beyond what a tactics file holds.
TEST(Steps, ABoardTakesNoStepBeyondWhatAFileHolds) {
    StepsBoard board;
    TDlgKelvoran& form = board.Form();
    board::StepTable table = board.Doc().Steps();
    table.Titles.resize(static_cast<std::size_t>(board::kMaxSteps - 1));
    for (auto& [id, places] : table.Places)
        places.resize(table.Titles.size(), places.front());
    board.Doc().LoadSteps(table);
    ASSERT_EQ(board.Doc().StepCount(), board::kMaxSteps - 1);
    EXPECT_TRUE(form.mnu_NewStep->Enabled());

    NewStep(board);
    ASSERT_EQ(board.Doc().StepCount(), board::kMaxSteps);
    EXPECT_FALSE(form.mnu_NewStep->Enabled());
    form.NewStepCommand();
    EXPECT_THROW(board.Doc().NewStep(), Exception);
    EXPECT_EQ(board.Doc().StepCount(), board::kMaxSteps);

    const AnsiString file = board.window.Folder().File("full.zol");
    form.SaveDocument(file);
    form.LoadDocument(file);
    EXPECT_EQ(board.Doc().StepCount(), board::kMaxSteps);
    EXPECT_TRUE(board.window.Script().Modals.empty());
}
