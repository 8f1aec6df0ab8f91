// The editing basics beyond the original menus, driven through real key and mouse events: bringing
// tokens to the front and sending them to the back, nudging them with the arrow keys, the rubber
// band on bare map, cut, copy, paste and duplicate through the clipboard, the recent boards in the
// File menu and copying the board's picture. What counts is what the user keeps: the saved bytes,
// the pixels on screen, the selection, the steps Undo offers.
#include "scopedenv.h"
#include "testsupport.h"

#include "app/drawingtools.h"
#include "board/boardbytes.h"
#include "board/clipbytes.h"
#include "io/ansi.h"
#include "platform/formscroll.h"
#include "render/boardpicture.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Offset of map pixel (0, 0) in the client widget: MapPoint(0, 0) is client (8, 40), which is also
// where MapPixels starts cropping.
constexpr int kMapLeft = 8;
constexpr int kMapTop = 40;

QPoint MapPoint(int x, int y) { return {x + kMapLeft, y + kMapTop}; }

// Fires the item's action, so the slot behind the menu runs as it would for a click.
void Choose(TMenuItem* item) { item->Action()->trigger(); }

// A window with a generated map of the given size; the constructor loads it and waits until the
// window is active so key clicks reach it.
struct EditBoard {
    MainWindowFixture window;
    // Counter that gives each Saved() call a new file name, so no earlier snapshot is written
    // over.
    int saves = 0;

    explicit EditBoard(int width = 300, int height = 200) {
        EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", width, height)));
        Client()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    }
    TDlgKelvoran& Form() { return window.Form(); }
    QWidget* Client() { return window->ClientWidget(); }

    // A token at a point of the map.
    template <class Token> Token* Place(Token* templ, int x, int y, bool selected = false) {
        Token* token = window->NewPlacedToken(templ, x + kMapLeft, y + kMapTop);
        token->SetSelected(selected);
        return token;
    }
    // Saves through the window's own save to a new file and returns its bytes; two calls compared
    // show whether an action touched what gets saved.
    std::string Saved() {
        const AnsiString file = window.Folder().File("saved" + std::to_string(saves++) + ".zol");
        window->SaveDocument(file);
        return ReadBytes(file);
    }
    // Crops the screen grab to the map area starting at client (8, 40); width and height must
    // match the map for pixels to line up between boards.
    QImage MapPixels(int width = 300, int height = 200) {
        return GrabClient(Form()).copy(QRect(MapPoint(0, 0), QSize(width, height)));
    }
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Client(), key, modifiers);
    }
    // The board's tokens, bottom first, by their place in the item list.
    std::vector<int> Stacking() {
        std::vector<int> order;
        for (int i = 0; i < window->ControlCount(); ++i) {
            const int item = window->FItems->IndexOf(window->Controls(i));
            if (item >= 0)
                order.push_back(item);
        }
        return order;
    }
    // Reads the position from the document rather than the control, so it is in map coordinates.
    QPoint MapXY(const TTokenControl* token) {
        const board::Token* t = window->Document().Find(token->Id());
        return {t->X, t->Y};
    }
    // Press on bare map, drag through the middle, release.
    void Band(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(Client(), Qt::LeftButton, modifiers, MapPoint(from.x(), from.y()));
        const QPoint middle = (from + to) / 2;
        QTest::mouseMove(Client(), MapPoint(middle.x(), middle.y()));
        QTest::mouseMove(Client(), MapPoint(to.x(), to.y()));
        QTest::mouseRelease(Client(), Qt::LeftButton, modifiers, MapPoint(to.x(), to.y()));
    }
};

// One flag per entry of FItems, in list order, true where IsSelectedToken holds.
std::vector<bool> Selection(const TDlgKelvoran& form) {
    std::vector<bool> selected;
    for (TObject* item : *form.FItems)
        selected.push_back(IsSelectedToken(item));
    return selected;
}

// Three tokens lying on each other: a blue disc, a red disc over it and a label over both.
struct Pile {
    TCSPlayer* blue;
    TCSPlayer* red;
    TCSBomspot* label;
    // order says which token to create first, and one created later lies higher, so {1, 2, 0} puts
    // red at the bottom and blue on top; selected is indexed by token, not by creation order.
    Pile(EditBoard& board, const std::vector<int>& order, const std::vector<bool>& selected) {
        TTokenControl* made[3] = {};
        for (int index : order) {
            const bool mark = selected[static_cast<std::size_t>(index)];
            if (index == 0)
                made[0] = board.Place(board.window->CSPlayer1, 50, 50, mark);
            else if (index == 1)
                made[1] = board.Place(board.window->CSPlayer6, 58, 54, mark);
            else
                made[2] = board.Place(board.window->CSBomspot1, 62, 60, mark);
        }
        blue = static_cast<TCSPlayer*>(made[0]);
        red = static_cast<TCSPlayer*>(made[1]);
        label = static_cast<TCSBomspot*>(made[2]);
    }
};

} // namespace

// Each row builds a reference board with the tokens placed directly in the expected order and
// compares its pixels with the board after the menu command, then checks the saved bytes did not
// change and that Ctrl+Z brings the first order back.
TEST(Editing, BringToFrontAndSendToBackRestackOnScreenAndLeaveTheFileAlone) {
    struct Row {
        const char* name;
        bool front;
        std::vector<bool> selected; // blue, red, label
        std::vector<int> stacking;  // bottom first, afterwards
    };
    // All rows start from {0, 1, 2}. Bringing blue and red forward leaves the label at the bottom
    // and blue still under red, {2, 0, 1}; sending red and the label back gives {1, 2, 0}, with
    // blue alone on top.
    const Row rows[] = {
        {"the bottom disc to the front", true, {true, false, false}, {1, 2, 0}},
        {"two to the front keep their order", true, {true, true, false}, {2, 0, 1}},
        {"the label to the back", false, {false, false, true}, {2, 0, 1}},
        {"two to the back keep their order", false, {false, true, true}, {1, 2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // What the screen must show: the same tokens placed in the new order.
        QImage expected;
        {
            EditBoard reference;
            // The unnamed Pile is built only to place tokens; the reference board is destroyed at
            // the end of the block once its pixels are taken.
            Pile(reference, row.stacking, row.selected);
            expected = reference.MapPixels();
        }
        EditBoard board;
        Pile(board, {0, 1, 2}, row.selected);
        const std::string bytes = board.Saved();
        const QImage before = board.MapPixels();
        Choose(row.front ? board.window->mnu_BringToFront : board.window->mnu_SendToBack);

        EXPECT_EQ(board.Stacking(), row.stacking);
        EXPECT_EQ(ImageDifferences(board.MapPixels(), expected), "");
        EXPECT_TRUE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "Zol Modified");
        // The item list, and with it the file and the export, stay as they were.
        EXPECT_EQ(board.Saved(), bytes);
        // History gains exactly one entry although the file stays the same, so the restack can
        // still be undone.
        EXPECT_EQ(board.window->FHistory->Count(), 1);
        EXPECT_EQ(board.window->mnu_Undo->Caption(),
                  row.front ? "Undo Bring to front" : "Undo Send to back");

        board.Keys(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(board.Stacking(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(ImageDifferences(board.MapPixels(), before), "");
    }
}

TEST(Editing, StackingWithNothingToMoveIsNoStep) {
    EditBoard board;
    Pile(board, {0, 1, 2}, {false, false, true});
    // The label already lies on top, so this Bring to front moves nothing; Send to back is the one
    // step, and the last Bring to front has nothing selected.
    Choose(board.window->mnu_BringToFront);
    Choose(board.window->mnu_SendToBack);
    board.window->mnu_UnselectallClick(nullptr);
    Choose(board.window->mnu_BringToFront);
    // The label went to the back; bringing it to the front again and then nothing at all.
    EXPECT_EQ(board.window->FHistory->Count(), 1);
    EXPECT_EQ(board.Stacking(), (std::vector<int>{2, 0, 1}));
}

// Each row presses one arrow key with two tokens selected and one not: the selected ones move 1
// map pixel, or 10 with Shift, and the grenade stays where it was.
TEST(Editing, ArrowKeysNudgeTheSelectedTokensInMapPixels) {
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint by;
    };
    const Row rows[] = {
        {Qt::Key_Left, {}, {-1, 0}},
        {Qt::Key_Right, {}, {1, 0}},
        {Qt::Key_Up, {}, {0, -1}},
        {Qt::Key_Down, {}, {0, 1}},
        {Qt::Key_Left, Qt::ShiftModifier, {-10, 0}},
        {Qt::Key_Down, Qt::ShiftModifier, {0, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << " " << row.modifiers.toInt());
        EditBoard board;
        auto* player = board.Place(board.window->CSPlayer1, 100, 100, true);
        auto* label = board.Place(board.window->CSBomspot3, 150, 60, true);
        auto* grenade = board.Place(board.window->CSGrenade1, 30, 30, false);
        board.Keys(row.key, row.modifiers);
        EXPECT_EQ(board.MapXY(player), QPoint(100, 100) + row.by);
        EXPECT_EQ(board.MapXY(label), QPoint(150, 60) + row.by);
        EXPECT_EQ(board.MapXY(grenade), QPoint(30, 30));
        // The control follows in client coordinates: map x 100 plus the offset 8 is 108, plus the
        // nudge, so Shift+Left gives 98.
        EXPECT_EQ(player->Left(), 108 + row.by.x());
        EXPECT_EQ(player->Top(), 140 + row.by.y());
        EXPECT_TRUE(board.window->FModified);
        EXPECT_EQ(board.window->FHistory->Count(), 1);
        EXPECT_EQ(board.window->mnu_Undo->Caption(), "Undo Nudge");
        board.Keys(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(board.MapXY(player), QPoint(100, 100));
    }
}

// Auto-repeat events join the step the first press opened, and a fresh press opens another. Trace:
// one press and five repeats move 6 pixels in one entry; a press and a repeat add 2 more, 108, in
// a second entry.
TEST(Editing, AHeldArrowKeyIsOneStepAndTheNextPressAnother) {
    EditBoard board;
    auto* player = board.Place(board.window->CSPlayer1, 100, 100, true);
    auto press = [&](bool repeat) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(board.Client(), &event);
    };
    press(false);
    for (int i = 0; i < 5; ++i)
        press(true);
    EXPECT_EQ(board.MapXY(player), QPoint(106, 100));
    EXPECT_EQ(board.window->FHistory->Count(), 1);
    press(false);
    press(true);
    EXPECT_EQ(board.MapXY(player), QPoint(108, 100));
    EXPECT_EQ(board.window->FHistory->Count(), 2);
    board.Keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(board.MapXY(player), QPoint(106, 100));
    board.Keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(board.MapXY(player), QPoint(100, 100));
    // Undoing both steps brings the board back as it was loaded, which clears FModified again.
    EXPECT_FALSE(board.window->FModified);
}

TEST(Editing, WithoutASelectionArrowKeysAndPageKeysScrollTheBoard) {
    // Larger than the screen, so the board scrolls.
    EditBoard board(2600, 4000);
    auto* player = board.Place(board.window->CSPlayer1, 100, 100, false);
    TFormScroller* scroller = board.window->Scroller();
    ASSERT_TRUE(scroller->HorizontalBar()->isVisible());
    ASSERT_TRUE(scroller->VerticalBar()->isVisible());
    board.Keys(Qt::Key_Right);
    EXPECT_GT(board.window->ScrollPos().x(), 0);
    board.Keys(Qt::Key_Down);
    const int afterDown = board.window->ScrollPos().y();
    EXPECT_GT(afterDown, 0);
    board.Keys(Qt::Key_PageDown);
    // Page Down scrolls by exactly the vertical bar's page step; Page Up and then Up take the
    // position back to 0.
    EXPECT_EQ(board.window->ScrollPos().y(), afterDown + scroller->VerticalBar()->pageStep());
    board.Keys(Qt::Key_PageUp);
    board.Keys(Qt::Key_Up);
    EXPECT_EQ(board.window->ScrollPos().y(), 0);
    EXPECT_EQ(board.MapXY(player), QPoint(100, 100));
    EXPECT_FALSE(board.window->FModified);
    // With a selection the arrows move it, and the page keys still scroll.
    player->SetSelected(true);
    const QPoint scrolled = board.window->ScrollPos();
    board.Keys(Qt::Key_Right);
    // Once a token is selected, the arrow moves it and the scroll position stays.
    EXPECT_EQ(board.window->ScrollPos(), scrolled);
    EXPECT_EQ(board.MapXY(player), QPoint(101, 100));
}

TEST(Editing, RubberBandSelectsWhatItTouches) {
    struct Row {
        const char* name;
        QPoint from, to;
        bool ctrl;
        std::vector<bool> expected; // player, label, grenade, far player
    };
    // The player covers map 100..119 x 100..119, the label 150..202 x 60..79, the grenade
    // 30..45 x 30..52, the far player 250..269 x 170..189; the grenade starts selected.
    const Row rows[] = {
        {"over two", {90, 50}, {160, 130}, false, {true, true, false, false}},
        {"over two, dragged up and left", {160, 130}, {90, 50}, false, {true, true, false, false}},
        {"with Ctrl adds to the selection", {90, 50}, {160, 130}, true, {true, true, true, false}},
        {"touching one pixel's corner", {125, 140}, {119, 119}, false, {true, false, false, false}},
        {"over nothing unselects", {200, 100}, {240, 160}, false, {false, false, false, false}},
        {"over nothing with Ctrl keeps", {200, 100}, {240, 160}, true, {false, false, true, false}},
        {"a click without a drag changes nothing",
         {220, 120},
         {221, 121},
         false,
         {false, false, true, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditBoard board;
        board.Place(board.window->CSPlayer1, 100, 100);
        board.Place(board.window->CSBomspot3, 150, 60);
        board.Place(board.window->CSGrenade1, 30, 30, true);
        board.Place(board.window->CSPlayer6, 250, 170);
        const std::string bytes = board.Saved();
        const int controls = board.window->ControlCount();
        // The Ctrl modifier goes with both the press and the release, which is what makes the band
        // add to the selection instead of replacing it.
        board.Band(row.from, row.to, row.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(Selection(board.Form()), row.expected);
        // Selecting is no change to the board.
        EXPECT_FALSE(board.window->FModified);
        EXPECT_EQ(board.window->FHistory->Count(), 0);
        EXPECT_EQ(board.Saved(), bytes);
        // The band is gone from the screen.
        EXPECT_EQ(board.window->ControlCount(), controls);
    }
}

// The arrow's first point (200, 140) lies inside a band ending at (210, 150), so touching part of
// a drawing selects it; the token at 100..119 lies inside too.
TEST(Editing, RubberBandSelectsTheDrawingsItTouchesAlongWithTokens) {
    EditBoard board;
    board.Place(board.window->CSPlayer1, 100, 100);
    zol::DrawingRecord arrow;
    arrow.Points = {{200, 140}, {230, 160}};
    board::AddDrawings(board.window->Document(), {arrow});
    // The drawing is added straight to the document, so DocumentChanged is called to let the
    // drawing tools see it.
    board.window->FDrawingTools->DocumentChanged();
    const board::DrawingId id = board.window->Document().Drawings().at(0).Id;

    board.Band({90, 90}, {210, 150}, Qt::NoModifier);
    EXPECT_EQ(Selection(board.Form()), std::vector<bool>{true});
    EXPECT_EQ(board.window->FDrawingTools->Selected(), std::vector<board::DrawingId>{id});

    // Elsewhere without Ctrl the band replaces the selection; with Ctrl it keeps it.
    board.Band({20, 20}, {40, 40}, Qt::ControlModifier);
    EXPECT_EQ(board.window->FDrawingTools->Selected(), std::vector<board::DrawingId>{id});
    board.Band({20, 20}, {40, 40}, Qt::NoModifier);
    EXPECT_TRUE(board.window->FDrawingTools->Selected().empty());
    EXPECT_EQ(Selection(board.Form()), std::vector<bool>{false});
}

TEST(Editing, DrawingsAreCopiedPastedDuplicatedAndNudgedWithTheTokens) {
    EditBoard board;
    board.Place(board.window->CSPlayer1, 100, 100);
    zol::DrawingRecord arrow;
    arrow.Points = {{200, 140}, {230, 160}};
    board::AddDrawings(board.window->Document(), {arrow});
    board.window->FDrawingTools->DocumentChanged();
    const auto points = [&](int index) {
        const auto& p = board.window->Document().DrawingAt(index).Points;
        return std::vector<QPoint>{{p[0].X, p[0].Y}, {p[1].X, p[1].Y}};
    };
    board.Band({90, 90}, {210, 150}, Qt::NoModifier);
    const std::string before = board.Saved();

    // Duplicate: the copy lies 10 px off, and it is the selection.
    board.Keys(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(board.window->Document().DrawingCount(), 2);
    // The copy is offset by (10, 10): (200, 140) becomes (210, 150).
    EXPECT_EQ(points(1), (std::vector<QPoint>{{210, 150}, {240, 170}}));
    // Two items: the band selected the token as well, so it was duplicated with the drawing.
    EXPECT_EQ(board.window->FItems->Count(), 2);
    EXPECT_EQ(board.window->FDrawingTools->Selected(),
              std::vector<board::DrawingId>{board.window->Document().DrawingAt(1).Id});

    // A held arrow key moves the new drawing with the new token, as one step.
    for (bool repeat : {false, true}) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(board.Client(), &event);
    }
    EXPECT_EQ(points(1), (std::vector<QPoint>{{212, 150}, {242, 170}}));
    EXPECT_EQ(points(0), (std::vector<QPoint>{{200, 140}, {230, 160}}));
    EXPECT_EQ(board.window->FHistory->Count(), 2);

    // Cut takes both away, Paste off the board brings them back beside where they were.
    board.Keys(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(board.window->Document().DrawingCount(), 1);
    board.Keys(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(board.window->Document().DrawingCount(), 2);
    EXPECT_EQ(board.window->FItems->Count(), 2);

    // Each was one step: undoing all four gives the board as it was.
    for (int i = 0; i < 4; ++i)
        board.Keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(board.Saved(), before);
}

TEST(Editing, RubberBandShowsWhileDraggedAndScrollsAtTheEdge) {
    EditBoard board(2600, 1900);
    QWidget* client = board.Client();
    QTest::mousePress(client, Qt::LeftButton, {}, MapPoint(20, 20));
    QTest::mouseMove(client, MapPoint(60, 50));
    QTest::mouseMove(client, MapPoint(120, 90));
    const QImage shown = GrabClient(board.Form());
    // A dark frame with a light one inside it, corner to corner.
    EXPECT_EQ(HexColour(shown.pixel(MapPoint(20, 20))), "#000000");
    EXPECT_EQ(HexColour(shown.pixel(MapPoint(120, 90))), "#000000");
    EXPECT_EQ(HexColour(shown.pixel(MapPoint(21, 50))), "#FFFFFF");
    // Between the frames the map pattern shows unchanged at (60, 50), so the band is drawn as an
    // outline only.
    EXPECT_EQ(shown.pixel(MapPoint(60, 50)), PatternColor(60, 50));

    // A token below what the window shows is reached by resting near the bottom edge.
    const QRect viewport = board.window->Viewport();
    ASSERT_TRUE(viewport.isValid());
    // The viewport's bottom in client coordinates, less the map offset, is the last map row shown;
    // the token goes 200 rows below it, so only scrolling can reach it.
    const int belowY = viewport.bottom() - kMapTop + 200;
    auto* below = board.Place(board.window->CSPlayer1, 100, belowY);
    // The pointer rests 3 pixels above the viewport's bottom at map x 110, over the token's
    // columns 100..119; auto-scroll must carry the view past 260 pixels within 10 s.
    const QPoint edge(MapPoint(110, 0).x(), viewport.bottom() - 3);
    QTest::mouseMove(client, edge);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.window->ScrollPos().y() > 260; }, 10000));
    const QPoint release = edge;
    QTest::mouseRelease(client, Qt::LeftButton, {}, release);
    // Released there, the band reaches from map (20, 20) down past the scrolled-in token, which
    // becomes selected.
    EXPECT_TRUE(IsSelectedToken(below));
}

TEST(Editing, CopyAndPasteAtThePointerOrBesideTheOriginals) {
    EditBoard board;
    auto* player = board.Place(board.window->CSPlayer1, 40, 40, true);
    board.window->Document().SetHintOf(player->Id(), "cover");
    auto* label = board.Place(board.window->CSBomspot3, 80, 50, true);
    board.Place(board.window->CSGrenade1, 200, 20);
    board.Keys(Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(board::kClipMimeType));
    // Other programs get the tokens as the board shows them: the box around them.
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    // The two selected tokens span map 40..132 by 40..69, so the image is 93 by 30; the unselected
    // grenade is left out.
    EXPECT_EQ(picture.size(), QSize(93, 30));
    EXPECT_FALSE(board.window->FModified);
    EXPECT_EQ(board.window->FHistory->Count(), 0);

    // The box around the two (40..132 x 40..69) is centred on the pointer.
    QCursor::setPos(board.Client()->mapToGlobal(MapPoint(200, 120)));
    board.Keys(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(board.window->FItems->Count(), 5);
    const board::Document& document = board.window->Document();
    // Half the box is (46, 15), so its centre (86, 55) goes to the pointer at (200, 120), a shift
    // of (114, 65): the player from (40, 40) to (154, 105), the label from (80, 50) to (194, 115).
    EXPECT_EQ(QPoint(document.At(3).X, document.At(3).Y), QPoint(154, 105));
    EXPECT_EQ(QPoint(document.At(4).X, document.At(4).Y), QPoint(194, 115));
    EXPECT_EQ(document.At(3).Hint, "cover");
    EXPECT_EQ(document.At(4).Text, document.At(1).Text);
    // Only the pasted copies end up selected.
    EXPECT_EQ(Selection(board.Form()), (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(board.window->mnu_Undo->Caption(), "Undo Paste");
    EXPECT_EQ(board.window->FHistory->Count(), 1);

    // With the pointer off the board they land beside where they were copied from.
    QCursor::setPos(board.window->Handle()->geometry().bottomRight() + QPoint(50, 50));
    board.Keys(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(board.window->FItems->Count(), 7);
    // With the pointer off the board the copies land (10, 10) beside the originals: (40, 40) to
    // (50, 50) and (80, 50) to (90, 60).
    EXPECT_EQ(QPoint(document.At(5).X, document.At(5).Y), QPoint(50, 50));
    EXPECT_EQ(QPoint(document.At(6).X, document.At(6).Y), QPoint(90, 60));

    // Undoing both pastes leaves the three originals, and item 1 is still the same label by id.
    board.Keys(Qt::Key_Z, Qt::ControlModifier);
    board.Keys(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(board.window->FItems->Count(), 3);
    EXPECT_EQ(board.window->Document().At(1).Id, label->Id());
}

TEST(Editing, CutDuplicateAndPastedTextAreOneStepEach) {
    struct Row {
        const char* name;
        std::function<void(EditBoard&)> act;
        const char* step;
        int count; // tokens afterwards
    };
    // From three tokens with two selected: Cut leaves 1, Duplicate adds two copies for 5, and text
    // pasted from another program adds one label for 4.
    const Row rows[] = {
        {"cut", [](EditBoard& b) { b.Keys(Qt::Key_X, Qt::ControlModifier); }, "Cut", 1},
        {"duplicate", [](EditBoard& b) { b.Keys(Qt::Key_D, Qt::ControlModifier); }, "Duplicate", 5},
        {"text from another program",
         [](EditBoard& b) {
             QApplication::clipboard()->setText("Rush B\nnow");
             b.Keys(Qt::Key_V, Qt::ControlModifier);
         },
         "Paste", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EditBoard board;
        board.Place(board.window->CSPlayer1, 40, 40, true);
        board.Place(board.window->CSBomspot3, 80, 50, true);
        board.Place(board.window->CSGrenade1, 200, 20);
        const std::string bytes = board.Saved();
        // The pointer is put off the board, so where pasted or duplicated tokens land does not
        // depend on where the mouse happens to be.
        QCursor::setPos(board.window->Handle()->geometry().bottomRight() + QPoint(50, 50));
        row.act(board);
        EXPECT_EQ(board.window->FItems->Count(), row.count);
        EXPECT_EQ(board.window->FHistory->Count(), 1);
        EXPECT_EQ(board.window->mnu_Undo->Caption(), AnsiString("Undo ") + row.step);
        EXPECT_TRUE(board.window->FModified);
        board.Keys(Qt::Key_Z, Qt::ControlModifier);
        // Undoing that one step must give back the saved bytes exactly.
        EXPECT_EQ(board.Saved(), bytes);
    }

    EditBoard board;
    board.Place(board.window->CSPlayer1, 40, 40, true);
    board.Keys(Qt::Key_D, Qt::ControlModifier);
    const board::Document& document = board.window->Document();
    // The duplicate lands 10 right and 10 down, (40, 40) to (50, 50), and takes over the selection
    // from the original.
    EXPECT_EQ(QPoint(document.At(1).X, document.At(1).Y), QPoint(50, 50));
    EXPECT_EQ(Selection(board.Form()), (std::vector<bool>{false, true}));

    // Pasted text makes the label the text dialog would make of it.
    QApplication::clipboard()->setText("Rush B\nnow");
    board.Keys(Qt::Key_V, Qt::ControlModifier);
    // The dialog's label starts 1 pixel wide and grows to its widest line.
    auto* typed = PlaceToken(board.Form(), board.window->CSBomspot_CustomText, 0, 0,
                             [](board::Token& token) { token.Width = 1; });
    // The reference gets CR LF where the clipboard had a bare LF; the pasted label must match it
    // in text, width and height.
    board.window->SetLabelText(typed, "Rush B\r\nnow");
    const board::Token& pasted = document.At(2);
    EXPECT_EQ(pasted.Kind, board::TokenKind::Label);
    EXPECT_EQ(pasted.Text, typed->Token().Text);
    EXPECT_EQ(pasted.Width, typed->Token().Width);
    EXPECT_EQ(pasted.Height, typed->Token().Height);
}

TEST(Editing, ClipboardBytesThatAreNotOursPasteNothing) {
    EditBoard board;
    board.Place(board.window->CSPlayer1, 40, 40, true);
    auto* data = new QMimeData;
    // ClipBytes with its last byte removed must be turned down whole: no token added, no step, no
    // change.
    std::string bytes = board::ClipBytes({board.window->Document().At(0)});
    bytes.pop_back();
    data->setData(board::kClipMimeType, QByteArray::fromStdString(bytes));
    QApplication::clipboard()->setMimeData(data);
    board.Keys(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(board.window->FItems->Count(), 1);
    EXPECT_EQ(board.window->FHistory->Count(), 0);
    EXPECT_FALSE(board.window->FModified);
}

TEST(Editing, CopyBoardAsPicturePutsTheExportPictureOnTheClipboard) {
    EditBoard board;
    board.Place(board.window->CSPlayer1, 40, 40, true);
    board.Place(board.window->CSBomspot3, 280, 190);
    // Ctrl+Shift+C copies the board's picture; it is converted to RGB32 so it can be compared
    // pixel for pixel with ComposeWhole of the document.
    board.Keys(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QImage copied = QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(ImageDifferences(copied, ComposeWhole(board.window->Document())), "");
    EXPECT_FALSE(board.window->FModified);
}

TEST(Editing, RecentBoardsAreKeptAcrossARestartAndOpenAsLoadDoes) {
    QTemporaryDir config;
    // The settings location points at a temporary folder, so the recent list starts empty and no
    // settings outside the test are read or written.
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    EditBoard board;
    TDlgKelvoran* form = &board.Form();
    EXPECT_FALSE(form->mnu_Recent[0]->Visible());
    std::vector<AnsiString> files;
    // Ten boards are saved, each with one token more than the last, and every save puts its file
    // on the list.
    for (int i = 0; i < 10; ++i) {
        files.push_back(board.window.Folder().File("b" + std::to_string(i) + ".zol"));
        board.Place(form->CSPlayer1, 10 * i, 10);
        form->SaveDocument(files.back());
    }
    // Only the eight newest are kept, newest first: b9 down to b2.
    const std::vector<AnsiString> newest(files.rbegin(), files.rbegin() + 8);
    EXPECT_EQ(form->RecentBoards(), newest);
    // Above the File menu's line and Exit, newest first.
    EXPECT_EQ(form->File1->Items(0), form->mnu_Recent[0]);
    EXPECT_EQ(form->File1->Items(8), form->N1);
    // Each caption starts with an ampersand accelerator and its 1-based place in the list.
    EXPECT_EQ(form->mnu_Recent[0]->Caption(), "&1 " + files[9]);
    EXPECT_EQ(form->mnu_Recent[7]->Caption(), "&8 " + files[2]);
    EXPECT_TRUE(form->mnu_Recent[7]->Visible());

    // A restart with no files named; the list comes back from the settings.
    board.window.Restart({});
    form = &board.Form();
    EXPECT_EQ(form->RecentBoards(), newest);
    EXPECT_EQ(form->mnu_Recent[2]->Caption(), "&3 " + files[7]);
    ASSERT_TRUE(form->LoadMap(board.window.Folder().MapsPath() + "m.bmp"));
    board.Place(form->CSPlayer1, 5, 5);
    // The board is marked modified so the next open has to ask about saving.
    form->SetModified();

    // The unsaved-changes question comes first, as for Load Zol.
    board.window.Script().Answers = {IDCANCEL};
    Choose(form->mnu_Recent[2]);
    EXPECT_EQ(board.window.Script().Texts(),
              (std::vector<AnsiString>{"Current zol has been modified. Save ?"}));
    EXPECT_TRUE(form->FFileName.empty());
    // No discards the changes and opens b7, which holds eight tokens since it was saved after the
    // eighth was placed, and b7 moves to the front of the list.
    board.window.Script().Answers = {IDNO};
    Choose(form->mnu_Recent[2]);
    EXPECT_EQ(form->FFileName, files[7]);
    EXPECT_EQ(form->FItems->Count(), 8);
    EXPECT_EQ(form->RecentBoards().front(), files[7]);

    // A board that is gone is offered for removal.
    std::remove(files[5].c_str());
    // With b7 moved to the front the list reads b7, b9, b8, b6, b5, so b5 sits at index 4.
    const int gone = 4; // newest first: b7, b9, b8, b6, b5
    ASSERT_EQ(form->RecentBoards()[gone], files[5]);
    // Boxes is cleared so the two boxes below are counted from here; No keeps the list at eight,
    // Yes removes b5, leaving seven and hiding the eighth menu entry.
    board.window.Script().Boxes.clear();
    board.window.Script().Answers = {IDNO};
    Choose(form->mnu_Recent[gone]);
    EXPECT_EQ(form->RecentBoards().size(), 8u);
    board.window.Script().Answers = {IDYES};
    Choose(form->mnu_Recent[gone]);
    ASSERT_EQ(board.window.Script().Boxes.size(), 2u);
    EXPECT_EQ(board.window.Script().Boxes[1].Text,
              "\"" + files[5] + "\" is not there any more. Remove it from the recent boards?");
    EXPECT_EQ(board.window.Script().Boxes[1].Caption, "Recent boards");
    EXPECT_EQ(form->RecentBoards().size(), 7u);
    EXPECT_FALSE(form->mnu_Recent[7]->Visible());
    // The missing board is not opened: the window stays on b7.
    EXPECT_EQ(form->FFileName, files[7]);
}

// The settings file is written only when the list changes: opening the newest board again, as
// every start with a board named on the command line does, leaves the file as it was.
TEST(Editing, OpeningTheNewestBoardAgainLeavesTheRecentListUntouched) {
    QTemporaryDir config;
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path());
    EditBoard board;
    TDlgKelvoran* form = &board.Form();
    const AnsiString older = board.window.Folder().File("older.zol");
    const AnsiString newest = board.window.Folder().File("newest.zol");
    board.Place(form->CSPlayer1, 10, 10);
    form->SaveDocument(older);
    form->SaveDocument(newest);
    // The settings file lives at kelvoran/kelvoran.conf under the config home.
    const QString settings = config.path() + "/kelvoran/kelvoran.conf";
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // The file's modification time is set back to a fixed past time, so any later write shows as a
    // change of that time.
    const QDateTime past = QDateTime::fromSecsSinceEpoch(1000000000);
    ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    file.close();

    // Restarting with the newest board named, as from the command line; it is already first, so
    // neither the list nor the file changes.
    board.window.Restart({newest});
    form = &board.Form();
    EXPECT_EQ(form->FFileName, newest);
    EXPECT_EQ(QFileInfo(settings).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    EXPECT_EQ(form->mnu_Recent[0]->Caption(), "&1 " + newest);
    EXPECT_EQ(form->mnu_Recent[1]->Caption(), "&2 " + older);

    // Opening the older one puts it first, and that is written.
    form->LoadDocument(older);
    EXPECT_NE(QFileInfo(settings).lastModified(), past);
    EXPECT_EQ(form->RecentBoards(), (std::vector<AnsiString>{older, newest}));
    EXPECT_EQ(form->mnu_Recent[0]->Caption(), "&1 " + older);
    QFile again(settings);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_NE(again.readAll(), bytes);
}

// Two programs on one X display: what one copies, the other pastes. Qt's offscreen platform keeps
// a clipboard per process, so the test starts a virtual display of its own.
TEST(Editing, TokensCopiedInOneRunningProgramPasteInAnother) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed: two programs sharing a clipboard need an X display";
    QProcess server;
    // With -displayfd 1, Xvfb picks a free display number and writes it to its standard output;
    // the loop reads until a newline arrives or a wait times out.
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(10000));
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(10000))
        number += server.readAllStandardOutput();
    ASSERT_FALSE(number.trimmed().isEmpty()) << "Xvfb named no display";
    // The guard stops the server whenever the test leaves, including after a failed ASSERT.
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.terminate();
            process.waitForFinished(5000);
        }
    } stop{server};

    EditBoard board;
    board.Place(board.window->CSPlayer1, 40, 40);
    // The hint and the label text carry bytes above 127, so the round trip through the X clipboard
    // must keep 8-bit bytes.
    board.window->Document().SetHintOf(board.window->Document().At(0).Id, "cover \xE9");
    auto* label = board.Place(board.window->CSBomspot_CustomText, 80, 50);
    board.window->SetLabelText(label, "push B\r\nnow \xFC");
    board.Place(board.window->CSGrenade3, 150, 90);
    QTemporaryDir folder;
    const QString boardFile = folder.filePath("board.zol");
    board.window->SaveDocument(FromNativePath(boardFile));
    // The map is copied beside the board file, into the folder the child programs are given.
    ASSERT_TRUE(QFile::copy(ToNativePath(board.window.Folder().MapsPath() + "m.bmp"),
                            folder.filePath("m.bmp")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The children run on the Xvfb display with the xcb platform instead of offscreen, so both use
    // one X clipboard.
    environment.insert("DISPLAY", ":" + QString::fromLatin1(number.trimmed()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QT_SCALE_FACTOR");
    QProcess copier;
    copier.setProcessEnvironment(environment);
    copier.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copier.start(KELVORAN_CLIPBOARD_CHILD, {"copy", boardFile, folder.path()});
    // The copier keeps running after it creates the "copied" file, because on X the copied data is
    // served by the program that copied it; the wait also ends if the copier exits, so a crash
    // fails at once instead of after 30 s.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(folder.filePath("copied")) ||
                   copier.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(QFile::exists(folder.filePath("copied"))) << "exit " << copier.exitCode();

    QProcess paster;
    paster.setProcessEnvironment(environment);
    paster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString pasted = folder.filePath("pasted.zol");
    paster.start(KELVORAN_CLIPBOARD_CHILD, {"paste", boardFile, pasted});
    ASSERT_TRUE(paster.waitForFinished(30000));
    EXPECT_EQ(paster.exitCode(), 0);
    // Creating the "quit" file lets the copier finish.
    QFile quit(folder.filePath("quit"));
    ASSERT_TRUE(quit.open(QIODevice::WriteOnly));
    quit.close();
    EXPECT_TRUE(copier.waitForFinished(30000));

    // The three tokens again, beside the originals, with their hints and lines byte for byte.
    board.window->LoadDocument(FromNativePath(pasted));
    const board::Document& document = board.window->Document();
    ASSERT_EQ(document.Count(), 6);
    // Each pasted token lies (10, 10) beside its original; once position and id are set back,
    // every other field, hints and text included, must equal the original's.
    for (int i = 0; i < 3; ++i) {
        board::Token copy = document.At(3 + i);
        const board::Token& original = document.At(i);
        EXPECT_EQ(copy.X, original.X + 10);
        EXPECT_EQ(copy.Y, original.Y + 10);
        copy.X = original.X;
        copy.Y = original.Y;
        copy.Id = original.Id;
        EXPECT_EQ(copy, original) << i;
    }
}
