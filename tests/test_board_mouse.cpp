// Placing, moving, selecting and editing tokens with the mouse, driven by Qt mouse and key events
// on the window's surfaces, and the drag between controls that carries it.
#include "testsupport.h"

#include "app/custominput.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// The map origin on the window's client area.
constexpr int kMapLeft = 8;
// Map origin on the form's client area. A map point (x, y) is client point (x + 8, y + 40).
constexpr int kMapTop = 40;

// For example, MapPoint(100, 50) is client point (108, 90).
QPoint MapPoint(int x, int y) { return {x + kMapLeft, y + kMapTop}; }

// The widget that receives a control's mouse events is its parent's client widget: Panel1's for
// palette tokens and the form's for placed ones.
QWidget* SurfaceOf(const TControl* control) { return control->Parent()->ClientWidget(); }

// A point of a token, in its parent's client coordinates.
QPoint PointOf(const TControl* control, int x, int y) {
    // x and y are offsets inside the control. The result is in the coordinates of the parent's
    // client widget.
    return {control->Left() + x, control->Top() + y};
}

// Halves are truncated by integer division, so a token 25 wide has its centre 12 pixels in.
QPoint CentreOf(const TControl* control) {
    return PointOf(control, control->Width() / 2, control->Height() / 2);
}

// nullopt means no override cursor is set. The tests read a drag cursor or a forbidden cursor as a
// running drag, and nullopt as no drag.
std::optional<Qt::CursorShape> OverrideShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return std::nullopt;
    return cursor->shape();
}

// The pointer runs through a point halfway, as a hand does, before it rests at the end.
void MoveThrough(QWidget* from, QPoint start, QWidget* to, QPoint end) {
    // The midpoint is taken in global coordinates because start and end may belong to different
    // widgets.
    const QPoint a = from->mapToGlobal(start);
    const QPoint b = to->mapToGlobal(end);
    // Both moves are sent to the destination widget. The start point serves only to compute the
    // midpoint, so the drag sees one intermediate position before the end.
    QTest::mouseMove(to, to->mapFromGlobal((a + b) / 2));
    QTest::mouseMove(to, end);
}

// Press the left button at a token's point, move over to a widget's point and release there.
void DragToken(const TControl* token, QPoint pressAt, QWidget* to, QPoint releaseAt,
               Qt::KeyboardModifiers modifiers = {}) {
    // The press goes to the surface the token lies on, at pressAt inside the token.
    QWidget* from = SurfaceOf(token);
    const QPoint press = PointOf(token, pressAt.x(), pressAt.y());
    QTest::mousePress(from, Qt::LeftButton, modifiers, press);
    MoveThrough(from, press, to, releaseAt);
    // The release goes to the destination widget at releaseAt, with the same modifiers as the
    // press.
    QTest::mouseRelease(to, Qt::LeftButton, modifiers, releaseAt);
}

// Presses at the token's centre and releases at a map point on the form's client widget, whichever
// surface the token started on.
void DragTokenToMap(const TControl* token, QPoint mapPoint) {
    DragToken(token, {token->Width() / 2, token->Height() / 2}, token->ParentForm()->ClientWidget(),
              MapPoint(mapPoint.x(), mapPoint.y()));
}

std::vector<TObject*> Items(const TDlgKelvoran& form) {
    return {form.FItems->begin(), form.FItems->end()};
}

// Each item's rectangle in FItems order, so one comparison covers every position and size.
std::vector<QRect> Bounds(const TDlgKelvoran& form) {
    std::vector<QRect> bounds;
    for (TObject* item : *form.FItems) {
        const auto* token = static_cast<const TControl*>(item);
        bounds.emplace_back(token->Left(), token->Top(), token->Width(), token->Height());
    }
    return bounds;
}

// The window with a 300 x 200 map loaded: the map covers client x 8..307 and y 40..239.
struct Board {
    MainWindowFixture window;
    // A failed map load is recorded as a failure, but the test still runs on against a board
    // without a map.
    Board() { EXPECT_TRUE(window->LoadMap(window.Folder().AddMap("m.bmp", 300, 200))); }
    TDlgKelvoran& Form() { return window.Form(); }
    QWidget* Client() { return window->ClientWidget(); }
    QWidget* Palette() { return window->Panel1->ClientWidget(); }
    // Makes a placed copy of the template through NewPlacedToken, then sets its position and
    // selection directly, without any mouse events.
    template <class Token> Token* Place(Token* templ, int left, int top, bool selected = false) {
        Token* token = window->NewPlacedToken(templ);
        token->SetLeft(left);
        token->SetTop(top);
        token->SetSelected(selected);
        return token;
    }
};

// Shows the hint of what lies at a point of a surface, as resting the mouse there does.
void RestMouse(QWidget* surface, QPoint point) {
    // A ToolTip help event at the point, carrying its global position as well. sendEvent delivers
    // it at once, as the hint timer would.
    QHelpEvent help(QEvent::ToolTip, point, surface->mapToGlobal(point));
    QApplication::sendEvent(surface, &help);
}

// The text the tooltip shows, whether Qt holds it as plain text or as markup.
QString ShownToolTip() {
    const QString text = QToolTip::text();
    // Plain text is returned as it is. Text that may be markup is parsed as HTML so the comparison
    // sees the characters as shown, with line breaks as "\n".
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

void HideToolTip() {
    // Waits up to five seconds until the tooltip reports hidden, so each check starts with no
    // tooltip showing.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
}

using DialogScript = std::function<int(TDlgCustomInput&)>;

// Answers the next text dialog, and keeps what it showed when it opened.
struct DialogSeen {
    // Filled by the scripted handler when the dialog opens: the dialog's caption and the edit's
    // text before the answer changes it.
    AnsiString caption;
    AnsiString text;
    bool opened = false;
};

// Appends a handler to the script's modal queue. The handler keeps `seen` by reference, so `seen`
// must outlive the dialog. The dynamic_cast on a reference throws std::bad_cast if a different
// form opens.
void ScriptDialog(ScriptedInteraction& script, DialogSeen& seen, DialogScript answer) {
    script.Modals.push_back([&seen, answer](TForm& form) {
        auto& dialog = dynamic_cast<TDlgCustomInput&>(form);
        // Caption and text are read before `answer` runs, so they show what the dialog opened
        // with.
        seen.opened = true;
        seen.caption = dialog.Caption();
        seen.text = dialog.ed_Custom->Text();
        // The returned modal result, mrOk or mrCancel, is the one the dialog closes with.
        return answer(dialog);
    });
}

DialogScript TypeAndOk(const AnsiString& text) {
    return [text](TDlgCustomInput& dialog) {
        dialog.ed_Custom->SetText(text);
        return mrOk;
    };
}

// Types text before cancelling, so the tests can show that a cancel discards what was typed.
DialogScript TypeAndCancel(const AnsiString& text) {
    return [text](TDlgCustomInput& dialog) {
        dialog.ed_Custom->SetText(text);
        return mrCancel;
    };
}

// Counts TDlgCustomInput components owned by the form. Zero after an edit shows the dialog was
// freed once it closed.
int CountDialogs(const TDlgKelvoran& form) {
    int count = 0;
    for (int i = 0; i < form.ComponentCount(); ++i)
        if (dynamic_cast<TDlgCustomInput*>(form.Components(i)))
            ++count;
    return count;
}

} // namespace

// ---- Placing from the palette

TEST(BoardMouse, PaletteTokenDroppedOnTheMapIsCentredOnTheDropPoint) {
    struct Case {
        const char* name;
        // A function rather than a pointer, because each case builds a new Board whose templates
        // are other objects.
        TControl* (*templ)(TDlgKelvoran&);
        int left, top, width, height;
    };
    // Map point (100, 50) is client point (108, 90); halves are truncated.
    const Case cases[] = {
        {"player", [](TDlgKelvoran& f) -> TControl* { return f.CSPlayer1; }, 98, 80, 20, 20},
        {"red player", [](TDlgKelvoran& f) -> TControl* { return f.CSPlayer7; }, 98, 80, 20, 20},
        {"grenade", [](TDlgKelvoran& f) -> TControl* { return f.CSGrenade1; }, 100, 79, 16, 23},
        {"smoke", [](TDlgKelvoran& f) -> TControl* { return f.CSGrenade3; }, 100, 79, 16, 23},
        {"bsa", [](TDlgKelvoran& f) -> TControl* { return f.CSBomspot1; }, 96, 80, 25, 20},
        {"CT spawn", [](TDlgKelvoran& f) -> TControl* { return f.CSBomspot3; }, 82, 80, 53, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        TControl* templ = c.templ(board.Form());
        // The template's rectangle is kept so the test can show the drag leaves the palette token
        // where it was.
        const QRect paletteBefore(templ->Left(), templ->Top(), templ->Width(), templ->Height());
        DragTokenToMap(templ, {100, 50});

        ASSERT_EQ(board.window->FItems->Count(), 1);
        auto* token = static_cast<TControl*>(board.window->FItems->Items(0));
        // The copy has the same dynamic class as its template.
        EXPECT_EQ(typeid(*token), typeid(*templ));
        EXPECT_EQ(token->Parent(), &board.Form());
        // For example, the 16 x 23 grenade centred on (108, 90) gets Left 108 - 8 = 100 and Top 90
        // - 11 = 79.
        EXPECT_EQ(QRect(token->Left(), token->Top(), token->Width(), token->Height()),
                  QRect(c.left, c.top, c.width, c.height));
        EXPECT_FALSE(IsSelectedToken(token));
        // A new copy starts with no hint and with hints switched off.
        EXPECT_EQ(token->Hint, "");
        EXPECT_FALSE(token->ShowHint());
        EXPECT_TRUE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "Zol Modified");
        EXPECT_EQ(board.window.Panel(1), "m");
        // The new token is on top where it landed, and the palette is as it was.
        EXPECT_EQ(board.window->GraphicControlAt(MapPoint(100, 50)), token);
        EXPECT_EQ(QRect(templ->Left(), templ->Top(), templ->Width(), templ->Height()),
                  paletteBefore);
        EXPECT_EQ(templ->Parent(), board.window->Panel1);
        // The palette still holds its 18 controls, so the template was copied, not moved off
        // Panel1.
        EXPECT_EQ(board.window->Panel1->ControlCount(), 18);
        // The drop clears the override cursor.
        EXPECT_EQ(OverrideShape(), std::nullopt);
        EXPECT_TRUE(board.window.Script().Boxes.empty());
        // These kinds open no dialog. Only the custom text label asks for input.
        EXPECT_TRUE(board.window.Script().ModalCaptions.empty());
    }
}

TEST(BoardMouse, DroppedTokensTakeTheTemplatesLookAndShowOnTheMap) {
    Board board;
    const QImage before = GrabClient(board.Form());
    DragTokenToMap(board.window->CSPlayer7, {100, 50});
    DragTokenToMap(board.window->CSBomspot1, {200, 150});
    DragTokenToMap(board.window->CSGrenade2, {20, 20});
    ASSERT_EQ(board.window->FItems->Count(), 3);
    auto* player = dynamic_cast<TCSPlayer*>(board.window->FItems->Items(0));
    auto* label = dynamic_cast<TCSBomspot*>(board.window->FItems->Items(1));
    auto* grenade = dynamic_cast<TCSGrenade*>(board.window->FItems->Items(2));
    ASSERT_TRUE(player && label && grenade);
    // CSPlayer7's copy carries number 2 and a red background; CSGrenade2's copy is a flash bang.
    EXPECT_EQ(player->Number(), 2);
    EXPECT_EQ(player->Background(), clRed);
    ASSERT_EQ(label->GetTextLines()->Count(), 1);
    EXPECT_EQ((*label->GetTextLines())[0], "bsa");
    EXPECT_EQ(grenade->GrenadeType(), gtFlashBang);

    const QImage after = GrabClient(board.Form());
    // The disc is red left of its number; the label's box is black; the flash bang is grey.
    EXPECT_EQ(QColor(after.pixel(player->Left() + 4, player->Top() + 10)), QColor(Qt::red));
    EXPECT_EQ(QColor(after.pixel(label->Left() + 1, label->Top() + label->Height() - 3)),
              QColor(Qt::black));
    EXPECT_EQ(QColor(after.pixel(grenade->Left() + 3, grenade->Top() + 18)), QColor(128, 128, 128));
    // Outside the tokens the map is untouched.
    EXPECT_EQ(after.pixel(MapPoint(250, 20)), before.pixel(MapPoint(250, 20)));
}

// A token taken from the palette is placed alone. Already-selected placed tokens keep their
// position and selection.
TEST(BoardMouse, NewTokenLeavesTheSelectedTokensWhereTheyAre) {
    Board board;
    auto* selected = board.Place(board.window->CSPlayer1, 30, 60, true);
    auto* other = board.Place(board.window->CSGrenade1, 200, 100, true);
    DragTokenToMap(board.window->CSPlayer2, {100, 50});
    EXPECT_EQ(QPoint(selected->Left(), selected->Top()), QPoint(30, 60));
    EXPECT_EQ(QPoint(other->Left(), other->Top()), QPoint(200, 100));
    EXPECT_TRUE(selected->Selected());
    EXPECT_EQ(board.window->FItems->Count(), 3);
    EXPECT_TRUE(board.window->FModified);
}

TEST(BoardMouse, CustomTextAsksForItsTextAndKeepsTheLabelOnlyOnOk) {
    struct Case {
        const char* name;
        DialogScript answer;
        std::vector<AnsiString> lines; // empty with keep false: no label
        bool keep;
    };
    const Case cases[] = {
        {"two lines", TypeAndOk("A\r\nBB"), {"A", "BB"}, true},
        {"a break at the end adds no line", TypeAndOk("A\r\nBB\r\n"), {"A", "BB"}, true},
        {"empty text", TypeAndOk(""), {}, true},
        {"cancelled", TypeAndCancel("typed anyway"), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        // Counts taken before the drop. The cancelled case checks they are back to these values.
        const int components = board.Form().ComponentCount();
        const int controls = board.window->ControlCount();
        DialogSeen seen;
        // The answer is queued before the drop, because the drop opens the dialog modally.
        ScriptDialog(board.window.Script(), seen, c.answer);
        DragTokenToMap(board.window->CSBomspot_CustomText, {100, 50});

        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.caption, "Custom");
        // The edit opens empty, not with the template's text.
        EXPECT_EQ(seen.text, "");
        // The dialog is gone on every path; a cancelled label too.
        EXPECT_EQ(CountDialogs(board.Form()), 0);
        EXPECT_EQ(OverrideShape(), std::nullopt);
        // A cancel adds nothing and leaves the board unmodified. Panel 0 keeps "Map loaded", the
        // text shown after the map was loaded.
        if (!c.keep) {
            EXPECT_EQ(board.window->FItems->Count(), 0);
            EXPECT_EQ(board.Form().ComponentCount(), components);
            EXPECT_EQ(board.window->ControlCount(), controls);
            EXPECT_FALSE(board.window->FModified);
            EXPECT_EQ(board.window.Panel(0), "Map loaded");
            continue;
        }
        ASSERT_EQ(board.window->FItems->Count(), 1);
        auto* label = dynamic_cast<TCSBomspot*>(board.window->FItems->Items(0));
        ASSERT_NE(label, nullptr);
        std::vector<AnsiString> lines;
        for (int i = 0; i < label->GetTextLines()->Count(); ++i)
            lines.push_back((*label->GetTextLines())[i]);
        EXPECT_EQ(lines, c.lines);
        // The expected size is computed from the label's own font. Each line is TextHeight("X") +
        // 2 high, plus 2 overall. The width is the widest line plus 4, and at least 1.
        TCanvas canvas;
        canvas.Font.Assign(label->Font());
        const int step = canvas.TextHeight("X") + 2;
        int width = 1;
        for (const AnsiString& line : c.lines)
            width = std::max(width, canvas.TextWidth(line) + 4);
        // An empty text still counts as one line: max(1, 0) * step + 2.
        const int height = std::max<int>(1, static_cast<int>(c.lines.size())) * step + 2;
        EXPECT_EQ(label->Width(), width);
        EXPECT_EQ(label->Height(), height);
        // Centred on the drop point, client (108, 90), with the halves truncated.
        EXPECT_EQ(label->Left(), 108 - width / 2);
        EXPECT_EQ(label->Top(), 90 - height / 2);
        EXPECT_EQ(board.Form().ComponentCount(), components + 1);
        EXPECT_TRUE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "Zol Modified");
        // The palette's template still reads "Custom Text".
        EXPECT_EQ(board.window->CSBomspot_CustomText->GetTextLines()->Text(), "Custom Text\r\n");
    }
}

// A cancelled custom text leaves an earlier modification and earlier status text ("other") as they
// were.
TEST(BoardMouse, CancelledCustomTextKeepsAnEarlierModification) {
    Board board;
    board.window->SetModified();
    board.window->SetStatus("other");
    DialogSeen seen;
    ScriptDialog(board.window.Script(), seen, TypeAndCancel("x"));
    DragTokenToMap(board.window->CSBomspot_CustomText, {10, 10});
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(board.window->FItems->Count(), 0);
    EXPECT_TRUE(board.window->FModified);
    EXPECT_EQ(board.window.Panel(0), "other");
}

// With no map loaded, the map area refuses the drag. The cursor stays forbidden, even at the map's
// corner, and the release places nothing.
TEST(BoardMouse, BeforeAnyMapIsLoadedNothingCanBeDropped) {
    MainWindowFixture window;
    QWidget* client = window->ClientWidget();
    TControl* templ = window->CSPlayer1;
    const QPoint press = CentreOf(templ);
    QTest::mousePress(SurfaceOf(templ), Qt::LeftButton, {}, press);
    MoveThrough(SurfaceOf(templ), press, client, MapPoint(100, 50));
    EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
    // Map point (0, 0) is the corner where a map would start. It still refuses.
    QTest::mouseMove(client, MapPoint(0, 0));
    EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
    QTest::mouseRelease(client, Qt::LeftButton, {}, MapPoint(0, 0));
    EXPECT_EQ(window->FItems->Count(), 0);
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window.Panel(0), "");
    // The override cursor is cleared even though the drop was refused.
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

// ---- Moving placed tokens

TEST(BoardMouse, DraggingAPlacedTokenCentresItAndCarriesTheSelectedOnesAlong) {
    // Runs twice: the dragged token moves whether or not it is selected itself.
    for (const bool draggedSelected : {false, true}) {
        SCOPED_TRACE(draggedSelected ? "dragged token selected" : "dragged token unselected");
        Board board;
        auto* dragged = board.Place(board.window->CSPlayer1, 50, 60, draggedSelected);
        auto* label = board.Place(board.window->CSBomspot3, 150, 70, true);
        auto* still = board.Place(board.window->CSGrenade1, 200, 100, false);
        // A selected token outside the map also moves with the others.
        auto* far = board.Place(board.window->CSPlayer6, -5, 300, true);
        // Another token covers part of the dragged one.
        auto* cover = board.Place(board.window->CSPlayer2, 60, 60, false);

        // The press at (3, 10) inside the token does not affect where it lands: released off
        // itself, the token is centred on the release point.
        DragToken(dragged, {3, 10}, board.Client(), MapPoint(192, 110));
        // Centred on client point (200, 150): the offset is (140, 80).
        EXPECT_EQ(QPoint(dragged->Left(), dragged->Top()), QPoint(190, 140));
        // The label moves by the dragged token's offset: (150, 70) + (140, 80) = (290, 150).
        EXPECT_EQ(QPoint(label->Left(), label->Top()), QPoint(290, 150));
        EXPECT_EQ(QPoint(far->Left(), far->Top()), QPoint(135, 380));
        // Unselected tokens that were not dragged stay where they are, including the one that
        // overlapped the dragged token.
        EXPECT_EQ(QPoint(still->Left(), still->Top()), QPoint(200, 100));
        EXPECT_EQ(QPoint(cover->Left(), cover->Top()), QPoint(60, 60));
        // Dragging does not change the dragged token's selection state.
        EXPECT_EQ(dragged->Selected(), draggedSelected);
        EXPECT_TRUE(label->Selected());
        EXPECT_TRUE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "Zol Modified");
        // Brought to the front, above the label that now lies under it; the list keeps its order.
        EXPECT_EQ(board.window->GraphicControlAt({200, 150}), dragged);
        // Stacking changes, but FItems keeps the order in which the tokens were placed.
        EXPECT_EQ(Items(board.Form()), (std::vector<TObject*>{dragged, label, still, far, cover}));
    }
}

// A press and release at the same point inside a placed token moves nothing and marks nothing
// modified.
TEST(BoardMouse, ClickingAPlacedTokenWithoutMovingLeavesTheBoardUnchanged) {
    Board board;
    auto* token = board.Place(board.window->CSGrenade2, 120, 90, false);
    auto* selected = board.Place(board.window->CSPlayer3, 20, 50, true);
    const auto bounds = Bounds(board.Form());
    const QPoint at = PointOf(token, 4, 7);
    QTest::mousePress(board.Client(), Qt::LeftButton, {}, at);
    // The drag runs from the press on: the pointer shows the drag cursor over the token itself.
    EXPECT_EQ(OverrideShape(), Qt::DragMoveCursor);
    // The release comes at the same point as the press.
    QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, at);
    EXPECT_EQ(Bounds(board.Form()), bounds);
    EXPECT_TRUE(selected->Selected());
    EXPECT_FALSE(board.window->FModified);
    EXPECT_EQ(board.window.Panel(0), "Map loaded");
    // FDownX and FDownY hold the press point inside the token, (4, 7).
    EXPECT_EQ(board.window->FDownX, 4);
    EXPECT_EQ(board.window->FDownY, 7);
    EXPECT_EQ(OverrideShape(), std::nullopt);
    // Nothing to save: the window closes without a question.
    board.window->Handle()->close();
    EXPECT_FALSE(board.window->Showing());
    EXPECT_TRUE(board.window.Script().Boxes.empty());
}

// A plain click on a palette token, with no move, places nothing.
TEST(BoardMouse, ClickingAPaletteTokenChangesNothing) {
    Board board;
    QTest::mouseClick(board.Palette(), Qt::LeftButton, {}, CentreOf(board.window->CSGrenade1));
    EXPECT_EQ(board.window->FItems->Count(), 0);
    EXPECT_FALSE(board.window->FModified);
    EXPECT_EQ(board.window.Panel(0), "Map loaded");
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

// Released inside its own old rectangle, a token moves by release minus press. Selected tokens
// move by the same amount.
TEST(BoardMouse, ReleasedInsideItselfATokenMovesByTheMouseOffset) {
    struct Case {
        const char* name;
        QPoint press;   // in the token
        QPoint release; // in the token's place before the move
        QPoint moved;
    };
    // "left and up": (1 - 15, 0 - 18) = (-14, -18). "last pixel": (19, 19) is still inside the 20
    // x 20 token.
    const Case cases[] = {
        {"right and down", {2, 3}, {14, 17}, {12, 14}},
        {"left and up", {15, 18}, {1, 0}, {-14, -18}},
        {"last pixel", {0, 0}, {19, 19}, {19, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        auto* token = board.Place(board.window->CSPlayer2, 110, 110, false);
        auto* selected = board.Place(board.window->CSBomspot1, 40, 200, true);
        auto* later = board.Place(board.window->CSPlayer1, 60, 60, false);
        // The release point is taken from the token's position before the move.
        DragToken(token, c.press, board.Client(), PointOf(token, c.release.x(), c.release.y()));
        EXPECT_EQ(QPoint(token->Left(), token->Top()), QPoint(110, 110) + c.moved);
        // The selected label moves by the same offset.
        EXPECT_EQ(QPoint(selected->Left(), selected->Top()), QPoint(40, 200) + c.moved);
        EXPECT_TRUE(board.window->FModified);
        // A nudge leaves the stacking as it was: the token placed later stays on top.
        EXPECT_EQ(board.window->Controls(board.window->ControlCount() - 1), later);
    }
}

TEST(BoardMouse, ReleasedOutsideItselfOverTheMapATokenIsCentredThere) {
    Board board;
    auto* token = board.Place(board.window->CSPlayer2, 110, 110, false);
    // x = 21 lies just past the 20-pixel-wide token, so the token is centred on the release point
    // instead of moving by the offset.
    DragToken(token, {2, 3}, board.Client(), PointOf(token, 21, 5));
    // Client point (131, 115), centred: Left 121, Top 105.
    EXPECT_EQ(QPoint(token->Left(), token->Top()), QPoint(121, 105));
}

// The drag also ends when the right button comes up.
TEST(BoardMouse, ReleasingTheRightButtonDropsToo) {
    Board board;
    TControl* templ = board.window->CSPlayer4;
    QTest::mousePress(board.Palette(), Qt::LeftButton, {}, CentreOf(templ));
    MoveThrough(board.Palette(), CentreOf(templ), board.Client(), MapPoint(100, 50));
    // A right-button release over map point (100, 50) places the player centred there: (108 - 10,
    // 90 - 10) = (98, 80).
    QTest::mouseRelease(board.Client(), Qt::RightButton, {}, MapPoint(100, 50));
    ASSERT_EQ(board.window->FItems->Count(), 1);
    auto* token = static_cast<TControl*>(board.window->FItems->Items(0));
    EXPECT_EQ(QPoint(token->Left(), token->Top()), QPoint(98, 80));
    // The left button comes up after the drop and does nothing more.
    QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, MapPoint(100, 50));
    EXPECT_EQ(board.window->FItems->Count(), 1);
    EXPECT_EQ(QPoint(token->Left(), token->Top()), QPoint(98, 80));
}

TEST(BoardMouse, ReleasesWhereNothingAcceptsChangeNothing) {
    struct Where {
        const char* name;
        // Fills in the release point, in the form's client coordinates, once the board exists.
        std::function<void(Board&, QPoint& point)> place;
    };
    const Where places[] = {
        {"palette strip",
         [](Board&, QPoint& p) {
             // y = 28 lies in the palette strip, above the map's top edge at 40.
             p = {300, 28};
         }},
        {"status bar",
         [](Board& b, QPoint& p) {
             p = {100, b.window->StatusBar->Top() + 5};
         }},
        {"window beside the map",
         [](Board&, QPoint& p) {
             // x = 450 lies right of the map, which ends at client x = 307.
             p = {450, 100};
         }},
        {"window below the map",
         [](Board&, QPoint& p) {
             // y = 244 lies below the map, which ends at client y = 239.
             p = {100, 244};
         }},
        {"outside the window",
         [](Board&, QPoint& p) {
             // A negative x lies outside the window, to its left.
             p = {-30, 100};
         }},
        {"another token",
         [](Board& b, QPoint& p) {
             // Item 1 is the selected label placed at (150, 90).
             p = CentreOf(static_cast<TControl*>(b.window->FItems->Items(1)));
         }},
    };
    struct Source {
        const char* name;
        bool placed;
    };
    // Every combination runs: 2 sources times 6 places times 2 (with and without Esc) makes 24
    // runs.
    for (const Source source : {Source{"palette token", false}, Source{"placed token", true}}) {
        for (const Where& where : places) {
            for (const bool escape : {false, true}) {
                SCOPED_TRACE(std::string(source.name) + " over " + where.name +
                             (escape ? " after Esc" : ""));
                Board board;
                auto* placed = board.Place(board.window->CSPlayer1, 50, 60, false);
                board.Place(board.window->CSBomspot1, 150, 90, true);
                // Status and flag are reset after placing, so any change by the release shows.
                board.window->SetStatus("clean");
                board.window->FModified = false;
                const auto items = Items(board.Form());
                const auto bounds = Bounds(board.Form());
                TControl* token = source.placed ? static_cast<TControl*>(placed)
                                                : static_cast<TControl*>(board.window->CSGrenade1);
                QPoint release;
                where.place(board, release);
                QWidget* from = SurfaceOf(token);
                QTest::mousePress(from, Qt::LeftButton, {}, CentreOf(token));
                MoveThrough(from, CentreOf(token), board.Client(), release);
                // The cursor is forbidden at the release point before the button comes up.
                EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
                if (escape) {
                    // Esc ends the drag where it accepted: over the map.
                    QTest::mouseMove(board.Client(), MapPoint(250, 150));
                    // Over the map the drag would be accepted. Esc then clears the cursor, and the
                    // release that follows over the map drops nothing.
                    EXPECT_EQ(OverrideShape(), Qt::DragMoveCursor);
                    QTest::keyClick(board.Client(), Qt::Key_Escape);
                    EXPECT_EQ(OverrideShape(), std::nullopt);
                    release = MapPoint(250, 150);
                }
                QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, release);
                // The items and their rectangles are as before, whichever token was dragged.
                EXPECT_EQ(Items(board.Form()), items);
                EXPECT_EQ(Bounds(board.Form()), bounds);
                EXPECT_FALSE(board.window->FModified);
                EXPECT_EQ(board.window.Panel(0), "clean");
                EXPECT_EQ(OverrideShape(), std::nullopt);
            }
        }
    }
}

// While a placed token is dragged, the cursor shows a drag over the token itself and over the map,
// and forbidden over other tokens, the palette and the status bar.
TEST(BoardMouse, TheCursorTellsWhereTheTokenWouldBeTaken) {
    Board board;
    auto* placed = board.Place(board.window->CSPlayer1, 50, 60, false);
    auto* other = board.Place(board.window->CSGrenade1, 150, 90, false);
    QTest::mousePress(board.Client(), Qt::LeftButton, {}, CentreOf(placed));
    struct Step {
        const char* name;
        QWidget* widget;
        QPoint point;
        Qt::CursorShape shape;
    };
    const Step steps[] = {
        {"itself", board.Client(), CentreOf(placed), Qt::DragMoveCursor},
        {"the map", board.Client(), MapPoint(250, 180), Qt::DragMoveCursor},
        {"another token", board.Client(), CentreOf(other), Qt::ForbiddenCursor},
        {"a palette token", board.Palette(), CentreOf(board.window->CSPlayer3),
         Qt::ForbiddenCursor},
        {"the status bar",
         board.Client(),
         {30, board.window->StatusBar->Top() + 3},
         Qt::ForbiddenCursor},
        {"back on the map", board.Client(), MapPoint(0, 0), Qt::DragMoveCursor},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::mouseMove(step.widget, step.point);
        EXPECT_EQ(OverrideShape(), step.shape);
    }
    QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, MapPoint(0, 0));
    // The release at map (0, 0), client (8, 40), centres the 20 x 20 player at (-2, 30).
    EXPECT_EQ(QPoint(placed->Left(), placed->Top()), QPoint(-2, 30));
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

// ---- Selecting

TEST(BoardMouse, CtrlWithTheLeftButtonTogglesSelectionOnly) {
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
    };
    // Ctrl with Shift or Alt still counts as Ctrl.
    const Case cases[] = {
        {"Ctrl", Qt::ControlModifier},
        {"Ctrl Shift", Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl Alt", Qt::ControlModifier | Qt::AltModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        auto* token = board.Place(board.window->CSBomspot2, 50, 60, false);
        auto* other = board.Place(board.window->CSPlayer1, 150, 60, true);
        board.window->SetStatus("clean");
        const auto bounds = Bounds(board.Form());
        // The press toggles; moving and releasing over the map afterwards carries nothing.
        DragToken(token, {5, 5}, board.Client(), MapPoint(200, 150), c.modifiers);
        EXPECT_TRUE(token->Selected());
        // The other token's selection is left as it was.
        EXPECT_TRUE(other->Selected());
        EXPECT_EQ(Bounds(board.Form()), bounds);
        EXPECT_FALSE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "clean");
        EXPECT_EQ(OverrideShape(), std::nullopt);
        // A second Ctrl click toggles the token back off, still without marking the board
        // modified.
        QTest::mouseClick(board.Client(), Qt::LeftButton, c.modifiers, CentreOf(token));
        EXPECT_FALSE(token->Selected());
        EXPECT_FALSE(board.window->FModified);
    }
}

TEST(BoardMouse, CtrlDoubleClickTogglesTwice) {
    Board board;
    auto* token = board.Place(board.window->CSGrenade1, 50, 60, false);
    const QPoint at = CentreOf(token);
    // The events of a double click: press, release, double click, release.
    QTest::mousePress(board.Client(), Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseRelease(board.Client(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_TRUE(token->Selected());
    // The test expects the double-click event to toggle again, as a press does, so the token ends
    // up unselected.
    QTest::mouseDClick(board.Client(), Qt::LeftButton, Qt::ControlModifier, at);
    QTest::mouseRelease(board.Client(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_FALSE(token->Selected());
    EXPECT_FALSE(board.window->FModified);
}

// Ctrl on a palette token does not select it. The drag still places an unselected copy.
TEST(BoardMouse, CtrlOnAPaletteTokenStillDrags) {
    Board board;
    DragToken(board.window->CSPlayer5, {10, 10}, board.Client(), MapPoint(100, 50),
              Qt::ControlModifier);
    ASSERT_EQ(board.window->FItems->Count(), 1);
    EXPECT_FALSE(IsSelectedToken(board.window->FItems->Items(0)));
    EXPECT_TRUE(board.window->FModified);
    EXPECT_FALSE(board.window->CSPlayer5->Selected());
}

TEST(BoardMouse, RightOnThePaletteAndMiddleAnywhereOnlyRecordThePressPoint) {
    struct Case {
        const char* name;
        bool placed;
        Qt::MouseButton button;
    };
    const Case cases[] = {
        {"right on a palette token", false, Qt::RightButton},
        {"middle on a palette token", false, Qt::MiddleButton},
        {"middle on a placed token", true, Qt::MiddleButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        auto* placed = board.Place(board.window->CSPlayer1, 50, 60, true);
        board.window->SetStatus("clean");
        const auto bounds = Bounds(board.Form());
        TControl* token = c.placed ? static_cast<TControl*>(placed)
                                   : static_cast<TControl*>(board.window->CSBomspot4);
        QWidget* surface = SurfaceOf(token);
        // The press only records the point inside the token, (6, 9). No drag starts, so there is
        // no override cursor.
        QTest::mousePress(surface, c.button, {}, PointOf(token, 6, 9));
        EXPECT_EQ(OverrideShape(), std::nullopt);
        EXPECT_EQ(board.window->FDownX, 6);
        EXPECT_EQ(board.window->FDownY, 9);
        // Moving and releasing elsewhere changes no position or selection and opens no dialog.
        QTest::mouseMove(surface, PointOf(token, 40, 30));
        QTest::mouseRelease(surface, c.button, {}, PointOf(token, 40, 30));
        EXPECT_EQ(Bounds(board.Form()), bounds);
        EXPECT_TRUE(placed->Selected());
        EXPECT_FALSE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "clean");
        EXPECT_TRUE(board.window.Script().ModalCaptions.empty());
    }
}

// ---- Editing hints and texts

TEST(BoardMouse, RightButtonEditsAHintOrALabelsText) {
    struct Case {
        const char* name;
        TControl* (*place)(Board&);
        AnsiString before; // hint, or the label's text
        DialogScript answer;
        const char* caption;
        AnsiString shownText;
        AnsiString after;
        bool showHint;
    };
    // All three place their token at (50, 60). The grenade's template is CSGrenade3 and the
    // label's is CSBomspot3.
    auto player = [](Board& b) -> TControl* { return b.Place(b.window->CSPlayer1, 50, 60); };
    auto grenade = [](Board& b) -> TControl* { return b.Place(b.window->CSGrenade3, 50, 60); };
    auto label = [](Board& b) -> TControl* { return b.Place(b.window->CSBomspot3, 50, 60); };
    // For labels the dialog shows and returns the text as lines, so the result ends in "\r\n", and
    // an emptied label holds just "\r\n". An empty hint switches ShowHint off; a cancelled hint
    // edit leaves it on.
    const Case cases[] = {
        {"player hint entered", player, "", TypeAndOk("go long"), "Hint", "", "go long", true},
        {"player hint of lines", player, "a", TypeAndOk("x\r\ny"), "Hint", "a", "x\r\ny", true},
        {"grenade hint changed", grenade, "old", TypeAndOk("new"), "Hint", "old", "new", true},
        {"hint cleared", player, "old", TypeAndOk(""), "Hint", "old", "", false},
        {"hint edit cancelled", grenade, "old", TypeAndCancel("new"), "Hint", "old", "old", true},
        {"label text", label, "CT spawn\r\n", TypeAndOk("A\r\nBB"), "Text", "CT spawn\r\n",
         "A\r\nBB\r\n", false},
        {"label text cancelled", label, "CT spawn\r\n", TypeAndCancel("zzz"), "Text",
         "CT spawn\r\n", "CT spawn\r\n", false},
        {"label emptied", label, "CT spawn\r\n", TypeAndOk(""), "Text", "CT spawn\r\n", "\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        TControl* token = c.place(board);
        auto* bomspot = dynamic_cast<TCSBomspot*>(token);
        // Only non-labels get the starting hint, switched on exactly when it is non-empty. Labels
        // are edited through their text.
        if (!bomspot) {
            token->Hint = c.before;
            token->SetShowHint(!c.before.empty());
        }
        const QPoint place(token->Left(), token->Top());
        board.window->SetStatus("clean");
        DialogSeen seen;
        ScriptDialog(board.window.Script(), seen, c.answer);
        // A right click at (3, 4) inside the token opens the edit. The press point is also
        // recorded in FDownX and FDownY.
        QTest::mouseClick(board.Client(), Qt::RightButton, {}, PointOf(token, 3, 4));

        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.caption, c.caption);
        EXPECT_EQ(seen.text, c.shownText);
        if (bomspot) {
            // A label's hint stays empty whatever its text edit does.
            EXPECT_EQ(bomspot->GetTextLines()->Text(), c.after);
            EXPECT_EQ(token->Hint, "");
        } else {
            EXPECT_EQ(token->Hint, c.after);
        }
        EXPECT_EQ(token->ShowHint(), c.showHint);
        EXPECT_EQ(QPoint(token->Left(), token->Top()), place);
        // Also a cancelled edit counts as a change.
        EXPECT_TRUE(board.window->FModified);
        EXPECT_EQ(board.window.Panel(0), "Zol Modified");
        EXPECT_EQ(CountDialogs(board.Form()), 0);
        EXPECT_EQ(board.window->FDownX, 3);
        EXPECT_EQ(board.window->FDownY, 4);
        EXPECT_EQ(OverrideShape(), std::nullopt);
    }
}

TEST(BoardMouse, EditedLabelFitsItsNewText) {
    Board board;
    auto* label = board.Place(board.window->CSBomspot3, 50, 60);
    DialogSeen seen;
    // Three lines for the CT spawn label, which starts 53 wide.
    ScriptDialog(board.window.Script(), seen, TypeAndOk("a\r\nb\r\nc"));
    QTest::mouseClick(board.Client(), Qt::RightButton, {}, CentreOf(label));
    TCanvas canvas;
    canvas.Font.Assign(label->Font());
    // Three lines are three steps high; the width only ever grows.
    EXPECT_EQ(label->Height(), 3 * (canvas.TextHeight("X") + 2) + 2);
    EXPECT_EQ(label->Width(), 53);
}

// Ctrl held with the right button still opens the hint edit and does not select the token.
TEST(BoardMouse, CtrlWithTheRightButtonEditsRatherThanSelects) {
    Board board;
    auto* token = board.Place(board.window->CSPlayer1, 50, 60);
    DialogSeen seen;
    ScriptDialog(board.window.Script(), seen, TypeAndOk("hold"));
    QTest::mouseClick(board.Client(), Qt::RightButton, Qt::ControlModifier, CentreOf(token));
    EXPECT_TRUE(seen.opened);
    // The token stays unselected, so Ctrl was not read as a selection toggle.
    EXPECT_FALSE(token->Selected());
    EXPECT_EQ(token->Hint, "hold");
}

TEST(BoardMouse, AHintShowsWhileTheMouseRestsOnTheTokenExactlyWhenSwitchedOn) {
    struct Case {
        const char* name;
        TControl* (*place)(Board&);
        AnsiString hintBefore;
        std::optional<AnsiString> edit; // what the right-button edit confirms, if any
        std::optional<QString> tooltip;
    };
    auto player = [](Board& b) -> TControl* { return b.Place(b.window->CSPlayer1, 50, 60); };
    auto grenade = [](Board& b) -> TControl* { return b.Place(b.window->CSGrenade2, 50, 60); };
    auto label = [](Board& b) -> TControl* { return b.Place(b.window->CSBomspot1, 50, 60); };
    // The tooltip shows the hint as typed, "\r\n" as a line break, and markup as literal text. A
    // cleared hint, a missing hint and a label show no tooltip.
    const Case cases[] = {
        {"player with a hint", player, "", AnsiString("rush B"), QString("rush B")},
        {"grenade with a hint", grenade, "", AnsiString("one-way smoke"), QString("one-way smoke")},
        {"hint of two lines", player, "", AnsiString("a\r\nb"), QString("a\nb")},
        {"8-bit text", player, "", AnsiString("caf\xE9 \x80"),
         QString::fromUtf8("caf\u00E9 \u20AC")},
        {"markup shows as typed", grenade, "", AnsiString("<b>B</b> & go"),
         QString("<b>B</b> & go")},
        {"no hint", player, "", std::nullopt, std::nullopt},
        {"hint cleared", player, "was", AnsiString(""), std::nullopt},
        {"hint kept by a cancel", player, "kept", std::nullopt, QString("kept")},
        {"label after an edit", label, "", AnsiString("site"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        TControl* token = c.place(board);
        token->Hint = c.hintBefore;
        token->SetShowHint(!c.hintBefore.empty());
        // With a starting hint and no edit, a cancelled edit runs first, to show that cancelling
        // leaves the hint showing.
        if (!c.edit && !c.hintBefore.empty()) {
            DialogSeen seen;
            ScriptDialog(board.window.Script(), seen, TypeAndCancel("changed"));
            QTest::mouseClick(board.Client(), Qt::RightButton, {}, CentreOf(token));
            ASSERT_TRUE(seen.opened);
        }
        if (c.edit) {
            DialogSeen seen;
            ScriptDialog(board.window.Script(), seen, TypeAndOk(*c.edit));
            QTest::mouseClick(board.Client(), Qt::RightButton, {}, CentreOf(token));
            ASSERT_TRUE(seen.opened);
        }
        // Hides any earlier tooltip, so the visibility checked next comes only from RestMouse.
        HideToolTip();
        RestMouse(board.Client(), CentreOf(token));
        EXPECT_EQ(QToolTip::isVisible(), c.tooltip.has_value());
        if (c.tooltip) {
            EXPECT_EQ(ShownToolTip().toStdString(), c.tooltip->toStdString());
            // Beside the token the hint goes away.
            RestMouse(board.Client(), MapPoint(250, 150));
            EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        }
        HideToolTip();
    }
}

TEST(BoardMouse, AHintIsNotShownWhereTheTokenLiesUnderThePaletteOrTheStatusBar) {
    Board board;
    // Between two palette tokens, under the bare strip.
    auto* underPalette = board.Place(board.window->CSPlayer1, 140, 5);
    underPalette->Hint = "hidden";
    underPalette->SetShowHint(true);
    // Top equals the status bar's Top, so the token's centre lies under the status bar.
    auto* underStatus = board.Place(board.window->CSPlayer2, 300, board.window->StatusBar->Top());
    underStatus->Hint = "hidden too";
    underStatus->SetShowHint(true);
    HideToolTip();
    RestMouse(board.Palette(), CentreOf(underPalette));
    EXPECT_FALSE(QToolTip::isVisible());
    // The token's centre is mapped from client coordinates into the status bar's widget, where the
    // help event is sent.
    const QPoint inStatus =
        board.window->StatusBar->ClientWidget()->mapFrom(board.Client(), CentreOf(underStatus));
    RestMouse(board.window->StatusBar->ClientWidget(), inStatus);
    EXPECT_FALSE(QToolTip::isVisible());
    // Where the token shows, its hint does.
    underPalette->SetTop(40);
    // Top 40 is the map's top edge, so the token now shows and its hint is displayed.
    RestMouse(board.Client(), CentreOf(underPalette));
    EXPECT_TRUE(QToolTip::isVisible());
    HideToolTip();
}

// ---- The drag between controls, on a bare window

namespace {

struct DragLog {
    // Events in the order they happened, so each test compares the whole sequence at once.
    std::vector<std::string> events;
    void Add(const std::string& event) { events.push_back(event); }
};

// Names the three drag states. Any other value gives "?".
std::string StateName(TDragState state) {
    switch (state) {
    case dsDragEnter:
        return "enter";
    case dsDragLeave:
        return "leave";
    case dsDragMove:
        return "move";
    }
    return "?";
}

// A window with a source at (10, 10) and two targets that accept, at (100, 10) and (150, 10),
// each 40 x 40; a plain control at (10, 100) accepts nothing.
struct DragWindow {
    std::unique_ptr<TForm> form;
    TGraphicControl* source;
    TGraphicControl* first;
    TGraphicControl* second;
    TGraphicControl* plain;
    DragLog log;
    // A threshold of -1 with immediate set to true starts the drag at the press. Tests change both
    // before pressing.
    int threshold = -1;
    bool immediate = true;

    DragWindow() : form(std::make_unique<TForm>(nullptr)) {
        form->SetClientSize(240, 160);
        source = Make("source", 10, 10);
        first = Make("first", 100, 10);
        second = Make("second", 150, 10);
        plain = Make("plain", 10, 100);
        // Each press on the source begins a drag with whatever immediate and threshold hold at
        // that moment.
        source->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            source->BeginDrag(immediate, threshold);
        };
        source->OnClick = [this](TObject*) { log.Add("click"); };
        // Logs the target's name, or "none" when no control took the drop, together with the
        // point.
        source->OnEndDrag = [this](TObject*, TObject* target, int x, int y) {
            log.Add("end " + Name(target) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        plain->OnMouseMove = [this](TObject*, TShiftState, int x, int y) {
            log.Add("plain mouse " + std::to_string(x) + "," + std::to_string(y));
        };
        source->OnMouseMove = [this](TObject*, TShiftState, int, int) { log.Add("source mouse"); };
        for (TGraphicControl* target : {first, second}) {
            // Points are in the target's own coordinates. For example, client (110, 15) over first
            // at (100, 10) is logged as 10,5. Only a drag from the source is accepted.
            target->OnDragOver = [this, target](TObject*, TObject* from, int x, int y,
                                                TDragState state, bool& accept) {
                log.Add(target->Name + " " + StateName(state) + " " + std::to_string(x) + "," +
                        std::to_string(y));
                accept = from == source;
            };
            // The drop appends " dragging" if the manager still has a source and " cursor" if an
            // override cursor is set. The logs expected here contain neither.
            target->OnDragDrop = [this, target](TObject*, TObject*, int x, int y) {
                // The drag is over when the drop runs.
                log.Add(target->Name + " drop " + std::to_string(x) + "," + std::to_string(y) +
                        (Application->DragManager().Source() ? " dragging" : "") +
                        (QGuiApplication::overrideCursor() ? " cursor" : ""));
            };
        }
        form->Show();
    }

    // Each control is owned by the form and parented to it, 40 x 40 at the given place.
    TGraphicControl* Make(const char* name, int left, int top) {
        auto* control = new TGraphicControl(form.get());
        control->Name = name;
        control->SetParent(form.get());
        control->SetBounds(left, top, 40, 40);
        return control;
    }

    // "none" for a null pointer or an object that is not a control.
    std::string Name(TObject* object) const {
        auto* control = dynamic_cast<TControl*>(object);
        return control ? control->Name : "none";
    }

    QWidget* Client() const { return form->ClientWidget(); }
};

} // namespace

TEST(DragManager, ADelayedDragStartsOnceTheMouseHasMovedFarEnoughOnEitherAxis) {
    DragWindow w;
    w.immediate = false;
    w.threshold = 8;
    // The press sets the source at once, but the drag is not active until the mouse has moved 8
    // pixels.
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(Application->DragManager().Source(), w.source);
    EXPECT_FALSE(Application->DragManager().Active());
    // (27, 27) is 7 pixels away on each axis, below the threshold.
    QTest::mouseMove(w.Client(), {27, 27});
    EXPECT_FALSE(Application->DragManager().Active());
    EXPECT_EQ(OverrideShape(), std::nullopt);
    // (20, 28) is 8 pixels away on y alone, which is enough to start the drag.
    QTest::mouseMove(w.Client(), {20, 28});
    EXPECT_TRUE(Application->DragManager().Active());
    EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
    QTest::mouseMove(w.Client(), {110, 15});
    EXPECT_EQ(OverrideShape(), Qt::DragMoveCursor);
    EXPECT_EQ(Application->DragManager().Target(), w.first);
    QTest::mouseMove(w.Client(), {112, 16});
    QTest::mouseMove(w.Client(), {160, 40});
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {161, 41});
    // The move to (160, 40) makes first hear leave at its last point, 12,6. The release at (161,
    // 41) gives second one more move, then the drop and the end.
    EXPECT_EQ(w.log.events,
              (std::vector<std::string>{"first enter 10,5", "first move 12,6", "first leave 12,6",
                                        "second enter 10,30", "second move 11,31",
                                        "second drop 11,31", "end second 11,31"}));
    EXPECT_EQ(Application->DragManager().Source(), nullptr);
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

// Released before the mouse moved 8 pixels, the press counts as a click and no drag end is logged.
TEST(DragManager, ADelayedDragReleasedEarlyIsAPlainClick) {
    DragWindow w;
    w.immediate = false;
    w.threshold = 8;
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(w.Client(), {25, 20});
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {25, 20});
    EXPECT_EQ(w.log.events, (std::vector<std::string>{"click"}));
    EXPECT_EQ(Application->DragManager().Source(), nullptr);
}

// Esc ends the drag: the target hears leave at its last point, and the end reports no target at
// 0,0. The later release drops nothing.
TEST(DragManager, EscCancelsAndTheTargetHearsTheDragLeave) {
    DragWindow w;
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(w.Client(), {120, 20});
    QTest::keyClick(w.Client(), Qt::Key_Escape);
    EXPECT_EQ(Application->DragManager().Source(), nullptr);
    EXPECT_EQ(OverrideShape(), std::nullopt);
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {120, 20});
    EXPECT_EQ(w.log.events,
              (std::vector<std::string>{"first enter 20,10", "first leave 20,10", "end none 0,0"}));
}

// The plain control has no drag-over handler and refuses. The cursor is forbidden and the end
// reports no target.
TEST(DragManager, ReleaseOverARefusingControlDropsNothing) {
    DragWindow w;
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(w.Client(), {20, 120});
    EXPECT_EQ(OverrideShape(), Qt::ForbiddenCursor);
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {20, 120});
    EXPECT_EQ(w.log.events, (std::vector<std::string>{"end none 0,0"}));
    EXPECT_EQ(OverrideShape(), std::nullopt);
}

// The mouse last moved over the refusing control, but the release over first at (105, 12) drops
// there, at 5,2.
TEST(DragManager, TheReleasePointDecidesEvenWithoutAMoveThere) {
    DragWindow w;
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(w.Client(), {20, 120});
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {105, 12});
    EXPECT_EQ(w.log.events,
              (std::vector<std::string>{"first enter 5,2", "first drop 5,2", "end first 5,2"}));
}

TEST(DragManager, AfterADropTheMouseGoesToTheControlUnderThePointerAgain) {
    DragWindow w;
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(w.Client(), {110, 20});
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {110, 20});
    w.log.events.clear();
    // The release went to the drag: the pressed control no longer holds the mouse.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 110), w.Client()->mapToGlobal(QPointF(25, 110)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.Client(), &move);
    EXPECT_EQ(w.log.events, (std::vector<std::string>{"plain mouse 15,10"}));
}

// Deleting the source ends the drag at once. Later moves and the release log nothing, not even a
// leave or an end.
TEST(DragManager, ASourceFreedDuringTheDragEndsItQuietly) {
    DragWindow w;
    QTest::mousePress(w.Client(), Qt::LeftButton, {}, {20, 20});
    QTest::mouseMove(w.Client(), {110, 20});
    delete w.source;
    EXPECT_EQ(Application->DragManager().Source(), nullptr);
    EXPECT_EQ(OverrideShape(), std::nullopt);
    QTest::mouseMove(w.Client(), {160, 20});
    QTest::mouseRelease(w.Client(), Qt::LeftButton, {}, {160, 20});
    EXPECT_EQ(w.log.events, (std::vector<std::string>{"first enter 10,10"}));
}

TEST(DragManager, MenuShortcutsWaitWhileADragRuns) {
    Board board;
    board.Place(board.window->CSPlayer1, 50, 60);
    auto* other = board.Place(board.window->CSPlayer2, 150, 60);
    board.Client()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board.window->Handle()));
    // Pressing a placed token starts a drag at the press.
    QTest::mousePress(board.Client(), Qt::LeftButton, {}, CentreOf(other));
    // Ctrl+A during the drag selects nothing. After the release, the same shortcut works.
    QTest::keyClick(board.Client(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(IsSelectedToken(board.window->FItems->Items(0)));
    QTest::mouseRelease(board.Client(), Qt::LeftButton, {}, CentreOf(other));
    QTest::keyClick(board.Client(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(IsSelectedToken(board.window->FItems->Items(0)));
}
