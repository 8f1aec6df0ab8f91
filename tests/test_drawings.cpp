// Drawings made with the mouse and the keys, and text typed beyond Windows-1252: what the saved
// file holds after each step and after undo and redo, what shows, and what an export draws.
#include "testsupport.h"

#include "app/custominput.h"
#include "app/drawingtools.h"
#include "board/boardbytes.h"
#include "format/zolformat.h"
#include "render/boardpicture.h"

#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Offset of map pixel (0, 0) inside the window's client widget; MapPoint adds it so the tests can
// speak in map coordinates, e.g. map (50, 50) becomes client point (58, 90).
constexpr int kMapLeft = 8;
constexpr int kMapTop = 40;

QPoint MapPoint(int x, int y) { return {x + kMapLeft, y + kMapTop}; }

// A main window with a fresh 300 x 200 map loaded and activated; every tool case builds its own,
// so no drawing or undo history carries over from one case to the next.
struct Board {
    MainWindowFixture window;
    Board() {
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the enclosing
        // function and cannot be used in a constructor.
        EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", 300, 200)));
        // Menu keys reach an active window.
        Client()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    }
    QWidget* Client() { return window->ClientWidget(); }
    // The board's current bytes as DocumentBytes gives them; the tests compare these byte for byte
    // across drawing, moving, reshaping, deleting, undo and redo.
    std::string Bytes() { return window->DocumentBytes(); }
    TDrawingTools& Tools() { return *window->FDrawingTools; }
};

// Scans the bytes and returns only the drawing records; a scan that stops before Complete is
// reported as a failure, but whatever Extra holds is still returned.
std::vector<zol::DrawingRecord> DrawingsIn(const std::string& bytes) {
    const zol::ScanResult scan = zol::Scan(bytes);
    EXPECT_EQ(scan.Stop, zol::ScanStop::Complete);
    return scan.Extra.Drawings;
}

using Points = std::vector<zol::DrawingPoint>;

// One row per drawing tool: the key that picks it, the tool the window must report, how it is
// stored in the file, the gesture, and the points the file must hold afterwards.
struct ToolCase {
    const char* name;
    Qt::Key key;
    TDrawTool tool;
    zol::DrawingTool stored;
    // Draws with real mouse events on the window's client area, in map coordinates.
    std::function<void(QWidget*)> draw;
    Points drawn;
    // A point on the stroke to take it by, and the index of a handle to reshape.
    QPoint grip;
    std::size_t handle;
};

// Press at the first point, move through the rest and release at the last; the list must have at
// least one point, since its first and last elements are read directly.
void Drag(QWidget* client, std::vector<QPoint> mapPoints) {
    QTest::mousePress(client, Qt::LeftButton, {}, MapPoint(mapPoints[0].x(), mapPoints[0].y()));
    for (std::size_t i = 1; i < mapPoints.size(); ++i)
        QTest::mouseMove(client, MapPoint(mapPoints[i].x(), mapPoints[i].y()));
    QTest::mouseRelease(client, Qt::LeftButton, {},
                        MapPoint(mapPoints.back().x(), mapPoints.back().y()));
}

// Each case takes one drawing through draw, move, reshape and delete, keeping the bytes after
// every step, then undoes four steps back to the empty board and redoes three forward, comparing
// every state byte for byte.
TEST(Drawings, EachToolDrawsMovesReshapesDeletesAndEveryStepUndoes) {
    const std::vector<ToolCase> cases = {
        {"arrow",
         Qt::Key_A,
         TDrawTool::Arrow,
         zol::DrawingTool::Arrow,
         [](QWidget* c) {
             // The middle point is only passed under the mouse; the stored arrow keeps just its
             // two ends.
             Drag(c, {{50, 50}, {100, 75}, {150, 100}});
         },
         Points{{50, 50}, {150, 100}},
         {100, 75},
         1},
        {"route",
         Qt::Key_R,
         TDrawTool::Route,
         zol::DrawingTool::Route,
         [](QWidget* c) {
             // Each click adds a corner and Return ends the route, so three clicks give three
             // stored points.
             QTest::mouseClick(c, Qt::LeftButton, {}, MapPoint(50, 50));
             QTest::mouseClick(c, Qt::LeftButton, {}, MapPoint(100, 50));
             QTest::mouseClick(c, Qt::LeftButton, {}, MapPoint(150, 100));
             QTest::keyClick(c, Qt::Key_Return);
         },
         Points{{50, 50}, {100, 50}, {150, 100}},
         {75, 50},
         2},
        {"pen",
         Qt::Key_P,
         TDrawTool::Pen,
         zol::DrawingTool::Pen,
         // A straight run and a bend: the points along the run are simplified away.
         [](QWidget* c) {
             // Six points along y = 50 and then three down x = 100: what is kept is the start, the
             // corner (100, 50) and the end (100, 80).
             Drag(c, {{50, 50},
                      {60, 50},
                      {70, 50},
                      {80, 50},
                      {90, 50},
                      {100, 50},
                      {100, 60},
                      {100, 70},
                      {100, 80}});
         },
         Points{{50, 50}, {100, 50}, {100, 80}},
         {75, 50},
         0},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        const std::string empty = board.Bytes();
        // Bytes 9 to 12 of the saved bytes hold the format version with its terminating zero; a
        // board with no drawings saves as 1.0.
        ASSERT_EQ(empty.substr(9, 4), "1.0\0"s);

        QTest::keyClick(board.Client(), c.key);
        ASSERT_EQ(board.Tools().Tool(), c.tool);
        c.draw(board.Client());
        const std::string drawn = board.Bytes();
        // The first drawing raises the version to 1.1.
        ASSERT_EQ(drawn.substr(9, 4), "1.1\0"s);
        std::vector<zol::DrawingRecord> drawings = DrawingsIn(drawn);
        ASSERT_EQ(drawings.size(), 1u);
        EXPECT_EQ(drawings[0].Tool, c.stored);
        EXPECT_EQ(drawings[0].Points, c.drawn);
        EXPECT_TRUE(board.window->FModified);
        // rfind from position 0 is a starts-with test: the Undo caption must begin with "Undo
        // Draw", whatever follows it.
        EXPECT_EQ(board.window->mnu_Undo->Caption().rfind("Undo Draw", 0), 0u);

        // Esc goes back to the tokens; a drag on the stroke moves the drawing.
        QTest::keyClick(board.Client(), Qt::Key_Escape);
        ASSERT_EQ(board.Tools().Tool(), TDrawTool::Tokens);
        // The grip lies on the stroke between the ends; the drag ends 10 right and 20 down, so
        // every stored point must move by exactly (10, 20), e.g. the arrow's (50, 50) to (60, 70).
        Drag(board.Client(), {c.grip, c.grip + QPoint(5, 10), c.grip + QPoint(10, 20)});
        const std::string moved = board.Bytes();
        Points shifted = c.drawn;
        for (zol::DrawingPoint& p : shifted)
            p = {p.X + 10, p.Y + 20};
        ASSERT_EQ(DrawingsIn(moved).size(), 1u);
        EXPECT_EQ(DrawingsIn(moved)[0].Points, shifted);

        // The moved drawing is selected: its handle reshapes it.
        const zol::DrawingPoint h = shifted[c.handle];
        // Only where the drag ends counts: the handle ends 6 right and 30 up, and the other points
        // stay. For the route, handle 2 at (160, 120) goes to (166, 90).
        Drag(board.Client(), {{h.X, h.Y}, {h.X + 3, h.Y - 3}, {h.X + 6, h.Y - 30}});
        const std::string reshaped = board.Bytes();
        Points changed = shifted;
        changed[c.handle] = {h.X + 6, h.Y - 30};
        ASSERT_EQ(DrawingsIn(reshaped).size(), 1u);
        EXPECT_EQ(DrawingsIn(reshaped)[0].Points, changed);

        // Delete selected items takes the drawing: the board is 1.0 again, byte for byte.
        board.window.Script().Answers = {IDYES};
        board.window->mnu_DeleteAllItems->Click();
        // Taking away the only drawing must bring the version back to 1.0, so the bytes equal the
        // empty board's.
        EXPECT_EQ(board.Bytes(), empty);

        // Entry i is the state after i steps; the delete was step 4, so undoing from i = 3 down
        // walks reshaped, moved, drawn, empty, and redo climbs back to reshaped.
        const std::vector<std::string> states = {empty, drawn, moved, reshaped};
        for (int i = 3; i >= 0; --i) {
            board.window->mnu_UndoClick(nullptr);
            EXPECT_EQ(board.Bytes(), states[static_cast<std::size_t>(i)]) << "undo to " << i;
        }
        for (int i = 1; i <= 3; ++i) {
            board.window->mnu_RedoClick(nullptr);
            EXPECT_EQ(board.Bytes(), states[static_cast<std::size_t>(i)]) << "redo to " << i;
        }
    }
}

// The board is built in code, saved, loaded into a second window and saved again; both files must
// be identical, so the loader keeps every field the writer puts out.
TEST(Drawings, ASavedBoardWithDrawingsLoadsAndSavesTheSameBytes) {
    Board board;
    board::Drawing route;
    route.Id = board.window->Document().NewDrawingId();
    route.Tool = board::DrawingTool::Route;
    // A style with non-default values in each of its four parts, so the reload comparison below
    // covers them.
    route.Style = {clBlue, 4, board::DrawingDash::Dashed, board::DrawingEnd::TBar};
    route.Points = {{10, 10}, {80, 40}, {120, 150}};
    board.window->Document().AddDrawingOnTop(route);
    // A token as well, so tokens and a drawing are saved in the same file.
    board.window->NewPlacedToken(board.window->CSPlayer1, 60, 60);
    const AnsiString file = board.window.Folder().File("drawn.zol");
    board.window->SaveDocument(file);
    const std::string saved = ReadBytes(file);
    ASSERT_EQ(saved.substr(9, 4), "1.1\0"s);

    Board again;
    again.window->LoadDocument(file);
    ASSERT_EQ(again.window->Document().DrawingCount(), 1);
    EXPECT_EQ(again.window->Document().DrawingAt(0).Points, route.Points);
    EXPECT_EQ(again.window->Document().DrawingAt(0).Style, route.Style);
    // Loading a saved board must leave the window unmodified.
    EXPECT_FALSE(again.window->FModified);
    const AnsiString copy = again.window.Folder().File("copy.zol");
    again.window->SaveDocument(copy);
    EXPECT_EQ(ReadBytes(copy), saved);

    // The picture shows the drawing: the export differs from the same board without it.
    const QImage with = ComposeWhole(again.window->Document());
    // The drawing is removed in memory only; the picture without it is the baseline the picture
    // with it must differ from.
    again.window->Document().RemoveDrawingOf(again.window->Document().DrawingAt(0).Id);
    const QImage without = ComposeWhole(again.window->Document());
    EXPECT_NE(with, without);
    // On the route's first dash, in its colour.
    EXPECT_EQ(with.pixel(14, 12) & 0xFFFFFF, 0x0000FFu);
}

// One flipped byte in the drawing section: the reader must drop only that section, keep the token,
// tell the user once, and leave the board marked modified with an empty file name.
TEST(Drawings, ADamagedDrawingSectionKeepsTheTokensAndAsksBeforeASave) {
    Board board;
    board.window->NewPlacedToken(board.window->CSPlayer1, 60, 60);
    board::Drawing arrow;
    arrow.Id = board.window->Document().NewDrawingId();
    arrow.Points = {{10, 10}, {80, 40}};
    board.window->Document().AddDrawingOnTop(arrow);
    std::string bytes = board.Bytes();
    bytes[bytes.size() - 10] ^= 1; // a point's byte: the CRC no longer matches
    const AnsiString file = board.window.Folder().File("damaged.zol");
    WriteBytes(file, bytes);

    Board again;
    again.window->LoadDocument(file);
    // Texts() holds the texts of the message boxes shown: exactly one, naming the file and the
    // DRAW section.
    EXPECT_EQ(again.window.Script().Texts(),
              std::vector<AnsiString>{"Corrupt file - " + file + " : its DRAW section is damaged"});
    EXPECT_EQ(again.window->Document().Count(), 1);
    EXPECT_EQ(again.window->Document().DrawingCount(), 0);
    EXPECT_TRUE(again.window->FModified);
    EXPECT_TRUE(again.window->FFileName.empty());
}

// The label's rectangle in client coordinates, used to crop both screen grabs to the same area.
QRect AreaOf(const TControl* label) {
    return {label->Left(), label->Top(), label->Width(), label->Height()};
}

// Text beyond Windows-1252 is kept twice: Text holds a "?" for each character that cannot be
// encoded and Unicode holds the UTF-8; the file keeps both, and the screen and the export draw the
// Unicode form.
TEST(Drawings, CyrillicTypedIntoALabelIsKeptShownSavedAndExported) {
    Board board;
    const QString typed = QString::fromUtf8("\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4"); // Вход
    // Modals holds handlers for the dialogs the window opens; this one fills the custom-text
    // dialog as if typed and closes it with OK.
    board.window.Script().Modals.push_back([&](TForm& form) {
        auto& dialog = dynamic_cast<TDlgCustomInput&>(form);
        dialog.ed_Custom->Editor()->setFocus();
        dialog.ed_Custom->Editor()->setPlainText(typed);
        QTest::keyClick(dialog.ed_Custom->Editor(), Qt::Key_End);
        return mrOk;
    });
    QWidget* palette = board.window->Panel1->ClientWidget();
    const TControl* custom = board.window->CSBomspot_CustomText;
    const QPoint from(custom->Left() + 5, custom->Top() + 5);
    // The press lands on the palette panel and the moves and release on the map, a drag of the
    // custom-text template onto map point (100, 50).
    QTest::mousePress(palette, Qt::LeftButton, {}, from);
    QTest::mouseMove(board.Client(), MapPoint(90, 60));
    QTest::mouseMove(board.Client(), MapPoint(100, 50));
    QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, MapPoint(100, 50));
    ASSERT_EQ(board.window->Document().Count(), 1);
    const board::Token& token = board.window->Document().At(0);
    // Four characters become four "?", and the text ends with CR LF; the UTF-8 form ends with the
    // same CR LF.
    EXPECT_EQ(token.Text, "????\r\n");
    EXPECT_EQ(token.Unicode, "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4\r\n");

    const AnsiString file = board.window.Folder().File("cyrillic.zol");
    board.window->SaveDocument(file);
    const std::string saved = ReadBytes(file);
    ASSERT_EQ(saved.substr(9, 4), "1.1\0"s);
    // Older readers find the "?" text in the 1.0 record.
    EXPECT_NE(saved.find("????\r\n\0"s), std::string::npos);
    const zol::ScanResult scan = zol::Scan(saved);
    ASSERT_EQ(scan.Extra.Texts.size(), 1u);
    EXPECT_EQ(scan.Extra.Texts[0], (zol::UnicodeText{0, token.Unicode}));

    Board again;
    again.window->LoadDocument(file);
    ASSERT_EQ(again.window->Document().Count(), 1);
    auto* label =
        dynamic_cast<TCSBomspot*>(again.window->ControlOf(again.window->Document().At(0).Id));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Token().Unicode, token.Unicode);
    // The reloaded label must be as wide as the label the first window made.
    EXPECT_EQ(label->Width(), board.window->ControlOf(token.Id)->Width());
    const QRect area = AreaOf(label);
    // The screen grab and the export are taken before the text changes, as baselines for the
    // comparisons at the end.
    const QImage shown = GrabClient(again.window.Form()).copy(area);
    const QImage exported = ComposeWhole(again.window->Document());
    const AnsiString copy = again.window.Folder().File("copy.zol");
    again.window->SaveDocument(copy);
    EXPECT_EQ(ReadBytes(copy), saved);

    // The same label with the "?" text looks different on screen and in the picture.
    again.window->SetLabelText(label, "????");
    // Setting plain "?" text leaves nothing needing the Unicode extension, so the bytes fall back
    // to version 1.0.
    EXPECT_EQ(again.Bytes().substr(9, 4), "1.0\0"s);
    // The label keeps its rectangle, so any pixel difference in that area comes from the glyphs,
    // not from a change of size.
    EXPECT_EQ(AreaOf(label), area);
    EXPECT_NE(GrabClient(again.window.Form()).copy(area), shown);
    EXPECT_NE(ComposeWhole(again.window->Document()), exported);
}

} // namespace
