// Zoom, driven by Ctrl and the wheel, the View menu's keys and a drag from the palette: the window
// shows the board larger or smaller, while every token keeps its map pixels and 100 % shows every
// pixel as it always did.
#include "testsupport.h"

#include "platform/formscroll.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

constexpr int kMapLeft = 8;
constexpr int kMapTop = 40;
// The palette strip's height: the board zooms around its corner below the strip.
constexpr int kStrip = 33;

struct ZoomBoard {
    MainWindowFixture window;
    explicit ZoomBoard(int width = 300, int height = 200) {
        EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", width, height)));
        Client()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    }
    TDlgKelvoran& Form() { return window.Form(); }
    QWidget* Client() { return window->ClientWidget(); }
    void Wheel(QPoint at, int notches, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        for (int i = 0; i < std::abs(notches); ++i) {
            QWheelEvent event(at, Client()->mapToGlobal(at), QPoint(),
                              QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, modifiers,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(Client(), &event);
        }
    }
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(Client(), key, modifiers);
    }
};

// The board pixel under a window point, worked out from the zoom and the scroll position alone.
QPoint Expected(QPoint window, int zoom, QPoint scroll) {
    const auto axis = [&](int w, int s, int origin) {
        const long long v = (static_cast<long long>(w) + s - origin) * 100;
        return static_cast<int>((v >= 0 ? v / zoom : -((-v + zoom - 1) / zoom)) + origin);
    };
    return {axis(window.x(), scroll.x(), 0), axis(window.y(), scroll.y(), kStrip)};
}

void DragFromPalette(TDlgKelvoran& form, const TControl* token, QPoint to) {
    QWidget* palette = form.Panel1->ClientWidget();
    const QPoint press(token->Left() + token->Width() / 2, token->Top() + token->Height() / 2);
    QWidget* client = form.ClientWidget();
    QTest::mousePress(palette, Qt::LeftButton, {}, press);
    QTest::mouseMove(client, (client->mapFromGlobal(palette->mapToGlobal(press)) + to) / 2);
    QTest::mouseMove(client, to);
    QTest::mouseRelease(client, Qt::LeftButton, {}, to);
}

} // namespace

TEST(Zoom, ADropAfterZoomingAroundAPointSavesMapPixelsAtEveryZoom) {
    struct Row {
        int notches; // of the wheel with Ctrl, up zooms in
        int zoom;
        const char* panel;
    };
    const Row rows[] = {{-5, 25, "25 %"}, {0, 100, "100 %"}, {5, 400, "400 %"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zoom);
        ZoomBoard board;
        TDlgKelvoran& form = board.Form();
        EXPECT_EQ(board.window.Panel(3), "100 %");
        const QPoint around(kMapLeft + 150, kMapTop + 100);
        const QPoint underBefore = form.BoardPoint(around);
        board.Wheel(around, row.notches);
        EXPECT_EQ(form.Zoom(), row.zoom);
        EXPECT_EQ(board.window.Panel(3), row.panel);
        if (row.zoom >= 100) {
            // Zooming in keeps the pixel under the pointer there.
            const QPoint underAfter = form.BoardPoint(around);
            EXPECT_LE((underAfter - underBefore).manhattanLength(), 1);
        }
        // A disc dropped at a point of the window lands centred on the map pixel under it.
        const QPoint at(kMapLeft + 40, kMapTop + 30);
        const QPoint pixel = Expected(at, row.zoom, form.ScrollPos());
        DragFromPalette(form, form.CSPlayer2, at);
        ASSERT_EQ(form.FItems->Count(), 1);
        // The window finds it there.
        EXPECT_EQ(form.ControlAtPos(at), form.FItems->Items(0));
        const board::Token& token = form.Document().At(0);
        EXPECT_EQ(QPoint(token.X, token.Y), pixel - QPoint(kMapLeft + 10, kMapTop + 10));
        const AnsiString file = board.window.Folder().File("dropped.zol");
        form.SaveDocument(file);
        form.LoadDocument(file);
        EXPECT_EQ(QPoint(form.Document().At(0).X, form.Document().At(0).Y),
                  pixel - QPoint(kMapLeft + 10, kMapTop + 10));
    }
}

TEST(Zoom, AtActualSizeEveryPixelIsAsBefore) {
    ZoomBoard board;
    TDlgKelvoran& form = board.Form();
    form.NewPlacedToken(form.CSPlayer1, kMapLeft + 40, kMapTop + 30);
    form.NewPlacedToken(form.CSBomspot3, kMapLeft + 100, kMapTop + 60)->SetSelected(true);
    form.NewPlacedToken(form.CSGrenade2, kMapLeft + 200, kMapTop + 120);
    // A token's first paint may differ from its later ones: the second one is compared.
    GrabClient(form);
    const QImage before = GrabClient(form);
    board.Keys(Qt::Key_Plus);
    board.Keys(Qt::Key_Plus);
    EXPECT_EQ(board.window.Panel(3), "150 %");
    EXPECT_NE(ImageDifferences(GrabClient(form), before), "");
    board.Keys(Qt::Key_0);
    EXPECT_EQ(board.window.Panel(3), "100 %");
    EXPECT_EQ(ImageDifferences(GrabClient(form), before), "");
    board.Keys(Qt::Key_Minus);
    EXPECT_EQ(board.window.Panel(3), "75 %");
    board.Keys(Qt::Key_Equal);
    EXPECT_EQ(board.window.Panel(3), "100 %");
    EXPECT_EQ(ImageDifferences(GrabClient(form), before), "");
    // Zooming is no change to the board.
    EXPECT_FALSE(form.FModified);
    EXPECT_EQ(form.FHistory->Count(), 0);
}

TEST(Zoom, ZoomedInTheMapShowsSharpPixelsAndTokensTheirZoomedSize) {
    ZoomBoard board;
    TDlgKelvoran& form = board.Form();
    board.Wheel(QPoint(kMapLeft, kStrip), 3); // 100 -> 200 around the board's corner
    ASSERT_EQ(form.Zoom(), 200);
    const QImage shown = GrabClient(form);
    // Every map pixel is a 2 x 2 block of its own colour.
    for (const QPoint pixel : {QPoint(0, 0), QPoint(17, 5), QPoint(60, 50)}) {
        const QPoint corner = form.WindowPoint(pixel + QPoint(kMapLeft, kMapTop));
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                EXPECT_EQ(HexColour(shown.pixel(corner + QPoint(dx, dy))),
                          HexColour(PatternColor(pixel.x(), pixel.y())));
    }
    // A disc of 20 pixels covers 40 on screen: its blue reaches its zoomed edges.
    form.NewPlacedToken(form.CSPlayer1, kMapLeft + 100, kMapTop + 50);
    const QImage withDisc = GrabClient(form);
    const QPoint centre = form.WindowPoint(QPoint(kMapLeft + 110, kMapTop + 60));
    EXPECT_EQ(HexColour(withDisc.pixel(centre + QPoint(-12, -4))), "#0000FF");
    EXPECT_EQ(HexColour(withDisc.pixel(centre + QPoint(12, 4))), "#0000FF");
    EXPECT_NE(HexColour(withDisc.pixel(centre + QPoint(-25, 0))), "#0000FF");
}

TEST(Zoom, FitShowsTheWholeMapAndScrollingWorksAtEveryZoom) {
    ZoomBoard board(2600, 1900);
    TDlgKelvoran& form = board.Form();
    TFormScroller* scroller = form.Scroller();
    ASSERT_TRUE(scroller->VerticalBar()->isVisible());
    form.mnu_FitClick(nullptr);
    EXPECT_LT(form.Zoom(), 100);
    EXPECT_GE(form.Zoom(), 25);
    // The whole map shows: no bar is needed any more.
    EXPECT_FALSE(scroller->VerticalBar()->isVisible());
    EXPECT_FALSE(scroller->HorizontalBar()->isVisible());
    const QPoint corner = form.WindowPoint(QPoint(kMapLeft + 2600, kMapTop + 1900));
    EXPECT_LE(corner.x(), form.ClientWidth());
    EXPECT_LE(corner.y(), form.StatusBar->Top());

    form.SetZoomAt(400);
    ASSERT_TRUE(scroller->VerticalBar()->isVisible());
    const QPoint start = form.ScrollPos();
    board.Wheel(QPoint(200, 200), -1, Qt::NoModifier);
    EXPECT_GT(form.ScrollPos().y(), start.y());
    board.Wheel(QPoint(200, 200), -1, Qt::ShiftModifier);
    EXPECT_GT(form.ScrollPos().x(), start.x());
    // The whole zoomed map can be scrolled to: its last pixel comes into view.
    scroller->VerticalBar()->setValue(scroller->VerticalBar()->maximum());
    scroller->HorizontalBar()->setValue(scroller->HorizontalBar()->maximum());
    const QPoint last = form.WindowPoint(QPoint(kMapLeft + 2599, kMapTop + 1899));
    EXPECT_TRUE(form.Viewport().contains(last));
    // With the step bar below the board, the whole map still shows above it.
    form.mnu_NewStep->Action()->trigger();
    ASSERT_TRUE(form.StepPanel->Visible());
    form.mnu_FitClick(nullptr);
    EXPECT_FALSE(scroller->VerticalBar()->isVisible());
    EXPECT_LE(form.WindowPoint(QPoint(kMapLeft + 2600, kMapTop + 1900)).y(), form.StepPanel->Top());
}
