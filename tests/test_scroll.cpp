// Maps larger than the screen: the window stays on its screen, the board between the palette and
// the status bar scrolls, and everything done on the scrolled board lands at map coordinates.
// Runs on a 1280 x 1024 screen with an 800 x 600 one to its right (scrollmain.cpp).
#include "testsupport.h"

#include "format/zolformat.h"
#include "platform/formscroll.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Offset of map pixel (0, 0) in the board's content: with no scroll, map point (2000, 1500) shows
// at client (2008, 1540). kMapTop lies below the 33-pixel palette.
constexpr int kMapLeft = 8;
constexpr int kMapTop = 40;
// Client heights of the palette strip at the top and the status bar at the bottom. The scrolled
// viewport is what lies between them, less the horizontal bar.
constexpr int kPaletteHeight = 33;
constexpr int kStatusHeight = 19;

// The tests use index 0 as the 1280 x 1024 screen the window opens on, and index 1 as the 800 x
// 600 screen.
QScreen* ScreenNamed(int index) { return QGuiApplication::screens().at(index); }

QScrollBar* Horizontal(TDlgKelvoran& form) { return form.Scroller()->HorizontalBar(); }
QScrollBar* Vertical(TDlgKelvoran& form) { return form.Scroller()->VerticalBar(); }

// Where a map point shows on the window's client area at the current scroll position.
QPoint ShownAt(TDlgKelvoran& form, int mapX, int mapY) {
    // Map point plus margin, minus scroll. After ScrollTo(1500, 1000), map point (2000, 1500)
    // shows at client (508, 540).
    return QPoint(mapX + kMapLeft, mapY + kMapTop) - form.ScrollPos();
}

// The form's own position is asserted after setting both bars, so a value a bar clamps into its
// range stops the caller here instead of misplacing later clicks.
void ScrollTo(TDlgKelvoran& form, int x, int y) {
    Horizontal(form)->setValue(x);
    Vertical(form)->setValue(y);
    ASSERT_EQ(form.ScrollPos(), QPoint(x, y));
}

// Press on a widget's point, pass halfway as a hand does, and release at a client point.
void DragTo(QWidget* from, QPoint press, QWidget* to, QPoint release,
            Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(from, Qt::LeftButton, modifiers, press);
    // Both ends are taken in global coordinates because press and release may lie on different
    // widgets (palette and board). The midpoint is then mapped into the release widget for the
    // in-between move.
    const QPoint a = from->mapToGlobal(press);
    const QPoint b = to->mapToGlobal(release);
    QTest::mouseMove(to, to->mapFromGlobal((a + b) / 2));
    QTest::mouseMove(to, release);
    QTest::mouseRelease(to, Qt::LeftButton, modifiers, release);
}

// The press lands on the centre of the palette template, so a 20 x 20 token released at a client
// point ends with its top-left 10 pixels up and to the left of it.
void DropFromPalette(TDlgKelvoran& form, TControl* templ, QPoint clientPoint) {
    DragTo(form.Panel1->ClientWidget(),
           QPoint(templ->Left() + templ->Width() / 2, templ->Top() + templ->Height() / 2),
           form.ClientWidget(), clientPoint);
}

// A main window with a 3000 x 2000 map loaded unless other sizes are given, larger than the 1280 x
// 1024 screen in both directions.
struct BigBoard {
    MainWindowFixture window;
    explicit BigBoard(int width = 3000, int height = 2000) {
        EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("big.bmp", width, height)));
        // Pending events run after the load, so the window's refit to the new map has happened
        // before a test reads sizes or bars.
        QApplication::processEvents();
    }
    TDlgKelvoran& Form() { return window.Form(); }
};

bool Inside(const QRect& outer, const QRect& inner) { return outer.contains(inner); }

} // namespace

TEST(WindowFit, FittingIsTheWantedSizeWhereItFitsAndTheAreaElse) {
    struct Case {
        const char* name;
        QSize wanted, available;
        QMargins frame;
        QSize fitted;
    };
    // Fitted sizes traced with frame 2 on each side and bar 15. The widest client is 1276 x 1020.
    // At 1277 x 400 the width is cut to 1276, and the horizontal bar adds 15 to the height, giving
    // 415. A top frame of 20 leaves a height of 1002. Height 1018 plus the bar would be 1033, so
    // it is capped at 1020.
    const Case cases[] = {
        {"fits", {617, 467}, {1280, 1024}, {2, 2, 2, 2}, {617, 467}},
        {"fits exactly with its frame", {1276, 1020}, {1280, 1024}, {2, 2, 2, 2}, {1276, 1020}},
        {"one pixel too wide", {1277, 400}, {1280, 1024}, {2, 2, 2, 2}, {1276, 415}},
        {"too high: wider by the bar", {700, 3000}, {1280, 1024}, {2, 2, 2, 2}, {715, 1020}},
        {"too wide and too high", {3016, 2090}, {1280, 1024}, {2, 20, 2, 2}, {1276, 1002}},
        {"bar does not grow past the area", {3000, 1018}, {1280, 1024}, {2, 2, 2, 2}, {1276, 1020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the scroll bar extent, the amount a bar adds to the other dimension
        // when one side is cut.
        EXPECT_EQ(TFormScroller::FitWindow(c.wanted, c.available, c.frame, 15), c.fitted);
    }
}

TEST(WindowFit, AWindowCutToTheScreenOpensWithItsFrameInside) {
    struct Case {
        const char* name;
        QSize map;
    };
    const Case cases[] = {
        {"cut to the screen", {3000, 2000}},
        {"cut to the screen's width", {3000, 300}},
        {"cut to the screen's height", {300, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As with a board named on the command line: the map is loaded before the window shows.
        MainWindowFixture window({}, false);
        ASSERT_TRUE(
            window->LoadMap(window.Folder().AddMap("map.bmp", c.map.width(), c.map.height())));
        window->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Handle()));
        const QRect screen = ScreenNamed(0)->availableGeometry();
        const QRect frame = window->Handle()->frameGeometry();
        EXPECT_TRUE(Inside(screen, frame)) << frame.x() << "," << frame.y();
        // As wide or as high as the screen: it lies from edge to edge there.
        if (frame.width() == screen.width()) {
            EXPECT_EQ(frame.left(), screen.left());
        }
        if (frame.height() == screen.height()) {
            EXPECT_EQ(frame.top(), screen.top());
        }
        // Each case is larger than the screen in at least one direction, so the fitted frame must
        // fill that direction.
        EXPECT_TRUE(frame.width() == screen.width() || frame.height() == screen.height());
    }
}

TEST(WindowFit, MapThatFitsGivesTodaysWindowWithoutScrollBars) {
    MainWindowFixture window;
    const QRect before = window->Handle()->geometry();
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("fit.bmp", 1000, 700)));
    QApplication::processEvents();
    // For a 1000 x 700 map, the width is 1000 + 2 * 8 of margin. The height is 700 + 40 above + 8
    // below + 19 of status bar.
    EXPECT_EQ(window->ClientWidth(), 1016);
    EXPECT_EQ(window->ClientHeight(), 767);
    EXPECT_EQ(window->Handle()->geometry().topLeft(), before.topLeft());
    EXPECT_FALSE(Horizontal(window.Form())->isVisible());
    EXPECT_FALSE(Vertical(window.Form())->isVisible());
    // An invalid viewport means the board is not clipped or scrolled at all when the map fits.
    EXPECT_FALSE(window->Viewport().isValid());
    EXPECT_EQ(window->ScrollPos(), QPoint(0, 0));
    EXPECT_EQ(window->StatusBar->Top(), 767 - kStatusHeight);
    // The whole map shows where it always did.
    const QImage shown = GrabClient(window.Form());
    // The bottom-right map pixel still shows at its unscrolled client position.
    EXPECT_EQ(shown.pixel(kMapLeft + 999, kMapTop + 699), PatternColor(999, 699));
}

TEST(WindowFit, LargerMapGivesAWindowInsideTheScreenWithScrollBars) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    const QRect screen = ScreenNamed(0)->availableGeometry();
    EXPECT_TRUE(Inside(screen, form.Handle()->frameGeometry()))
        << form.Handle()->frameGeometry().width() << "x" << form.Handle()->frameGeometry().height();
    // As large as the screen allows, frame included.
    EXPECT_EQ(form.Handle()->frameGeometry().size(), screen.size());
    // The palette and the status bar are where they belong and span the window.
    EXPECT_EQ(
        QRect(form.Panel1->Left(), form.Panel1->Top(), form.Panel1->Width(), form.Panel1->Height()),
        QRect(0, 0, form.ClientWidth(), kPaletteHeight));
    EXPECT_EQ(form.StatusBar->Top(), form.ClientHeight() - kStatusHeight);
    EXPECT_EQ(form.StatusBar->Width(), form.ClientWidth());
    EXPECT_EQ(form.CSGrenade3->Left(), 588);
    // Both bars, reaching over the whole map and its margins.
    const int extent = form.ClientWidget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ASSERT_TRUE(Horizontal(form)->isVisible());
    ASSERT_TRUE(Vertical(form)->isVisible());
    // Each bar takes its extent from the other direction. The visible height is also less the
    // palette and the status bar.
    const int visibleWidth = form.ClientWidth() - extent;
    const int visibleHeight = form.ClientHeight() - kPaletteHeight - kStatusHeight - extent;
    // The content is 3016 wide (3000 + 2 * 8), so the bar reaches 3016 minus what shows.
    EXPECT_EQ(Horizontal(form)->maximum(), 3016 - visibleWidth);
    // Vertically, the scrolled content starts below the palette: map 2000, plus 40 above, plus 8
    // below, less the 33 palette rows.
    EXPECT_EQ(Vertical(form)->maximum(), 2000 + kMapTop + 8 - kPaletteHeight - visibleHeight);
    EXPECT_EQ(form.Viewport(), QRect(0, kPaletteHeight, visibleWidth, visibleHeight));
    EXPECT_EQ(Horizontal(form)->geometry(),
              QRect(0, kPaletteHeight + visibleHeight, visibleWidth, extent));
    EXPECT_EQ(Vertical(form)->geometry(),
              QRect(visibleWidth, kPaletteHeight, extent, visibleHeight));
    // The content asked for stays the map's fitted size.
    EXPECT_EQ(form.ContentSize(), QSize(3016, 2067));
}

TEST(WindowFit, ScrolledBoardShowsTheMapAtTheScrollPositionAndThePaletteInPlace) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    // The palette is grabbed before scrolling, so its pixels after the scroll can be compared to
    // prove it does not move with the board.
    const QImage paletteBefore = GrabClient(form).copy(0, 0, form.ClientWidth(), kPaletteHeight);
    ScrollTo(form, 1700, 1000);
    QApplication::processEvents();
    const QImage shown = GrabClient(form);
    const QRect viewport = form.Viewport();
    for (const QPoint& at : {viewport.topLeft(), viewport.center(), viewport.bottomRight()}) {
        // The inverse of ShownAt: client point plus scroll, minus the map margin.
        const QPoint map = at + form.ScrollPos() - QPoint(kMapLeft, kMapTop);
        SCOPED_TRACE(map.x());
        EXPECT_EQ(shown.pixel(at), PatternColor(map.x(), map.y()));
    }
    EXPECT_EQ(shown.copy(0, 0, form.ClientWidth(), kPaletteHeight), paletteBefore);
}

TEST(WindowFit, DropAfterScrollingLandsAtItsMapPointInTheSavedFile) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    ScrollTo(form, 1500, 1000);
    // Map point (2000, 1500) lies far beyond the first screenful.
    const QPoint at = ShownAt(form, 2000, 1500);
    ASSERT_TRUE(form.Viewport().contains(at));
    DropFromPalette(form, form.CSPlayer7, at);
    ASSERT_EQ(form.FItems->Count(), 1);
    auto* token = static_cast<TControl*>(form.FItems->Items(0));
    // The drop centres a 20 x 20 token on the release point, so left = 2008 - 10 = 1998, in
    // content coordinates with the margin.
    EXPECT_EQ(token->Left(), 2000 + kMapLeft - 10);
    EXPECT_EQ(token->Top(), 1500 + kMapTop - 10);

    const AnsiString path = board.window.Folder().File("scrolled.zol");
    form.SaveDocument(path);
    zol::Writer expected("big", 1);
    // The saved position is in map coordinates without the margin: 1998 - 8 = 1990 and 1540 - 40 -
    // 10 = 1490.
    expected.Player(1990, 1490, 2, clRed, "");
    EXPECT_EQ(ReadBytes(path), expected.Bytes());
    // Scrolling elsewhere changes nothing in what is saved.
    ScrollTo(form, 0, 0);
    form.SaveDocument(path);
    EXPECT_EQ(ReadBytes(path), expected.Bytes());
}

TEST(WindowFit, TokensOnTheScrolledBoardMoveSelectEditAndShowHints) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    auto* first = form.NewPlacedToken(form.CSPlayer1);
    // Bounds are content coordinates, map point plus margin, far outside the first screenful at
    // scroll (0, 0).
    first->SetBounds(2500 + kMapLeft, 1800 + kMapTop, 20, 20);
    auto* second = form.NewPlacedToken(form.CSGrenade1);
    second->SetBounds(2550 + kMapLeft, 1820 + kMapTop, 16, 23);
    second->Hint = "smoke here";
    second->SetShowHint(true);
    ScrollTo(form, 1700, 1000);
    QWidget* client = form.ClientWidget();

    // Ctrl-click selects the second token where it shows.
    QTest::mouseClick(client, Qt::LeftButton, Qt::ControlModifier, ShownAt(form, 2555, 1830));
    EXPECT_TRUE(second->Selected());
    EXPECT_FALSE(first->Selected());

    // Its hint shows where it lies on the screen.
    const QPoint hintAt = ShownAt(form, 2555, 1830);
    // The help event carries the scrolled client point, so the hint lookup must add the scroll to
    // find the token.
    QHelpEvent help(QEvent::ToolTip, hintAt, client->mapToGlobal(hintAt));
    QApplication::sendEvent(client, &help);
    EXPECT_EQ(QToolTip::text(), "smoke here");
    QToolTip::hideText();

    // Dragging the first token by (30, 40) moves the selected one along: a group move.
    const QPoint press = ShownAt(form, 2510, 1810);
    DragTo(client, press, client, press + QPoint(30, 40));
    EXPECT_EQ(QPoint(first->Left(), first->Top()), QPoint(2530 + kMapLeft, 1840 + kMapTop));
    EXPECT_EQ(QPoint(second->Left(), second->Top()), QPoint(2580 + kMapLeft, 1860 + kMapTop));

    // A right click on the grenade edits its hint.
    board.window.Script().Modals.push_back([](TForm& dialog) {
        (void)dialog;
        return mrCancel;
    });
    // After the group move the grenade spans 2580 to 2596 by 1860 to 1883, so map point (2585,
    // 1870) hits it, not the player token.
    QTest::mouseClick(client, Qt::RightButton, {}, ShownAt(form, 2585, 1870));
    EXPECT_EQ(board.window.Script().ModalCaptions.size(), 1u);
    EXPECT_TRUE(form.FModified);
}

TEST(WindowFit, WheelScrollsDownAndShiftWheelSideways) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    QWidget* client = form.ClientWidget();
    const QPoint at = form.Viewport().center();
    // One wheel notch (delta 120) scrolls by the system's lines per notch times 20 pixels.
    const int step = QApplication::wheelScrollLines() * 20;
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, client->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(client, &event);
    };
    // A negative delta scrolls down. -120 is one step from the top.
    wheel(-120, {});
    EXPECT_EQ(form.ScrollPos(), QPoint(0, step));
    // With Shift the same wheel axis scrolls sideways. -240 is two notches, so two steps to the
    // right.
    wheel(-240, Qt::ShiftModifier);
    EXPECT_EQ(form.ScrollPos(), QPoint(2 * step, step));
    wheel(120, {});
    EXPECT_EQ(form.ScrollPos(), QPoint(2 * step, 0));
    // Never past the top.
    wheel(1200, {});
    EXPECT_EQ(form.ScrollPos(), QPoint(2 * step, 0));
}

TEST(WindowFit, DraggingNearTheEdgeScrollsTheBoardAndDropsWhereThePointerRests) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    auto* token = form.NewPlacedToken(form.CSPlayer1);
    token->SetBounds(300, 300, 20, 20);
    QWidget* client = form.ClientWidget();
    const QRect viewport = form.Viewport();
    // At scroll (0, 0) this client point is the centre of the token placed at content (300, 300).
    const QPoint press(310, 310);
    // Five pixels above the viewport's bottom edge, close enough to start the automatic scroll
    // while the button is held.
    const QPoint edge(viewport.center().x(), viewport.bottom() - 5);
    QTest::mousePress(client, Qt::LeftButton, {}, press);
    QTest::mouseMove(client, (press + edge) / 2);
    QTest::mouseMove(client, edge);
    // The scroll runs on its own while the pointer rests near the edge. Five seconds are allowed
    // for it to pass 200.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ScrollPos().y() >= 200; }, 5000));
    // Away from the edge the board stops.
    QTest::mouseMove(client, viewport.center());
    // Two readings 100 ms apart show scrolling has stopped once the pointer left the edge zone.
    QTest::qWait(100);
    const QPoint rested = form.ScrollPos();
    QTest::qWait(100);
    EXPECT_EQ(form.ScrollPos(), rested);
    EXPECT_EQ(rested.x(), 0);
    QTest::mouseRelease(client, Qt::LeftButton, {}, viewport.center());
    // The release point plus the scroll it rested at gives the content point. The token's top-left
    // lands 10 up and left of it.
    const QPoint board_point = viewport.center() + rested;
    EXPECT_EQ(QPoint(token->Left(), token->Top()), board_point - QPoint(10, 10));
}

TEST(WindowFit, NewMapStartsAtTheTopLeft) {
    BigBoard board;
    TDlgKelvoran& form = board.Form();
    ScrollTo(form, 900, 700);
    ASSERT_TRUE(form.LoadMap(board.window.Folder().AddMap("other.bmp", 2500, 2500)));
    EXPECT_EQ(form.ScrollPos(), QPoint(0, 0));
    EXPECT_EQ(Horizontal(form)->value(), 0);
    EXPECT_EQ(Vertical(form)->value(), 0);
    // For a 2500 x 2500 map the content is 2516 x 2567, by the same margins as 3000 x 2000.
    EXPECT_EQ(form.ContentSize(), QSize(2516, 2567));
}

TEST(WindowFit, ResizingTheWindowShowsAndHidesTheBars) {
    // 1100 x 1200 gives content 1116 x 1267: the width fits the screen, the height does not, so
    // only the vertical bar shows.
    BigBoard board(1100, 1200);
    TDlgKelvoran& form = board.Form();
    ASSERT_TRUE(Vertical(form)->isVisible());
    EXPECT_FALSE(Horizontal(form)->isVisible());
    // Smaller: both bars; the position stays in range.
    ScrollTo(form, 0, Vertical(form)->maximum());
    form.Handle()->resize(600, 500);
    QApplication::processEvents();
    EXPECT_TRUE(Horizontal(form)->isVisible());
    EXPECT_TRUE(Vertical(form)->isVisible());
    EXPECT_LE(form.ScrollPos().y(), Vertical(form)->maximum());
    EXPECT_EQ(form.StatusBar->Top(), form.ClientHeight() - kStatusHeight);
    // Larger than the map: no bars, the board back where the window shows all of it.
    form.Handle()->resize(1200, 1300);
    QApplication::processEvents();
    EXPECT_FALSE(Horizontal(form)->isVisible());
    EXPECT_FALSE(Vertical(form)->isVisible());
    EXPECT_EQ(form.ScrollPos(), QPoint(0, 0));
    EXPECT_FALSE(form.Viewport().isValid());
}

TEST(WindowFit, MovingToASmallerScreenFitsTheWindowToIt) {
    // 1116 wide fits the large screen without a horizontal bar, but not the 800-wide one.
    BigBoard board(1100, 500);
    TDlgKelvoran& form = board.Form();
    EXPECT_FALSE(Horizontal(form)->isVisible());
    form.Handle()->move(ScreenNamed(1)->geometry().topLeft() + QPoint(10, 10));
    // The move only counts once the platform reports the window on the small screen. The fit to
    // that screen is checked after pending events run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Handle()->screen() == ScreenNamed(1); }, 5000));
    QApplication::processEvents();
    const QRect small = ScreenNamed(1)->availableGeometry();
    EXPECT_TRUE(Inside(small, form.Handle()->frameGeometry()))
        << form.Handle()->frameGeometry().x() << "," << form.Handle()->frameGeometry().y() << " "
        << form.Handle()->frameGeometry().width() << "x" << form.Handle()->frameGeometry().height();
    EXPECT_TRUE(Horizontal(form)->isVisible());
    // The bar reaches the 1116-wide content less the client width, less the vertical bar's width
    // when that bar shows too.
    EXPECT_EQ(
        Horizontal(form)->maximum(),
        1116 - (form.ClientWidth() - (Vertical(form)->isVisible() ? Vertical(form)->width() : 0)));
}
