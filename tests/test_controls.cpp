// Owned components and owning lists, the error boundary for event handlers, and how a window shows
// its controls: graphic controls in stacking order on the window's surface, windowed ones above.
#include "testsupport.h"

#include "base/sysutils.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Records its name in the shared log when destroyed, so a test reads the order of frees straight
// from the log; the log is held by reference and must outlive every tracked object.
class TrackedObject : public TObject {
public:
    TrackedObject(Log& log, std::string name) : FLog(log), FName(std::move(name)) {}
    ~TrackedObject() override { FLog.push_back(FName); }

private:
    Log& FLog;
    std::string FName;
};

class TrackedComponent : public TComponent {
public:
    // Name is set after the TComponent base has run with the owner, so the component is already in
    // its owner's list when it gets its name.
    TrackedComponent(TComponent* owner, Log& log, std::string name) : TComponent(owner), FLog(log) {
        Name = name;
    }
    // This body runs before the TComponent base destructor frees this component's own components,
    // so a component's name is logged ahead of everything it owns.
    ~TrackedComponent() override { FLog.push_back(Name); }

private:
    Log& FLog;
};

// A windowless control that fills far more than its bounds: what the window shows of it is what
// the platform lets through.
class TSquare : public TGraphicControl {
public:
    TSquare(TComponent* owner, TColor color) : TGraphicControl(owner), FColor(color) {}
    // The rectangle reaches from -5,-5 to 1000,1000, so on any control smaller than that the black
    // outline lies outside the bounds and only the brush colour can show through clipping.
    void Paint() override {
        Canvas()->Pen.Color = clBlack;
        Canvas()->Brush.Color = FColor;
        Canvas()->Rectangle(-5, -5, 1000, 1000);
    }

private:
    TColor FColor;
};

// Reads the low byte as red, the next as green and the third as blue: a colour value 0x00FF0000
// gives qRgb(0, 0, 255).
QRgb Rgb(TColor color) {
    const auto bits = static_cast<std::uint32_t>(color);
    return qRgb(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

// Forces the alpha to opaque so a grabbed pixel compares equal to a qRgb value whatever alpha the
// grabbed image holds.
QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

// A plain shown form with a white client area of the given size.
std::unique_ptr<TForm> WhiteForm(int width, int height) {
    // Owned by Application and by the unique_ptr; deleting through the pointer relies on a freed
    // component leaving its owner, as the Ownership tests check.
    auto form = std::make_unique<TForm>(Application);
    form->Color = clWhite;
    form->SetClientSize(width, height);
    // Shown so the client area has a surface that GrabClient can read.
    form->Show();
    return form;
}

} // namespace

// ---- Ownership

TEST(Ownership, ObjectListDeleteFreesTheEntryAndClearFreesFromLastToFirst) {
    Log log;
    {
        // Built without an argument, the list owns its entries, unlike the list built with false
        // below.
        TObjectList list;
        auto* a = new TrackedObject(log, "a");
        auto* b = new TrackedObject(log, "b");
        auto* c = new TrackedObject(log, "c");
        auto* d = new TrackedObject(log, "d");
        // Add returns the index the entry got, counting from 0.
        EXPECT_EQ(list.Add(a), 0);
        EXPECT_EQ(list.Add(b), 1);
        EXPECT_EQ(list.Add(c), 2);
        EXPECT_EQ(list.Add(d), 3);
        EXPECT_EQ(list.IndexOf(c), 2);

        // Delete frees b at once and moves c and d down one place, so the indexes checked next are
        // 0, 1 and 2.
        list.Delete(1);
        EXPECT_EQ(log, (Log{"b"}));
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(list[0], a);
        EXPECT_EQ(list[1], c);
        EXPECT_EQ(list[2], d);
        EXPECT_EQ(list.IndexOf(b), -1);

        // The list now holds a, c, d; Clear frees from the end, so the log gains d, then c, then
        // a.
        list.Clear();
        EXPECT_EQ(log, (Log{"b", "d", "c", "a"}));
        EXPECT_EQ(list.Count(), 0);

        // The list is usable again after Clear; these two are left for the list's end to free.
        list.Add(new TrackedObject(log, "e"));
        list.Add(new TrackedObject(log, "f"));
    }
    // The list's end frees what it still holds, last first.
    EXPECT_EQ(log, (Log{"b", "d", "c", "a", "f", "e"}));
}

TEST(Ownership, ObjectListThatDoesNotOwnFreesNothing) {
    Log log;
    // Declared after log, so at the test's end they are destroyed before it and their destructors
    // still write into a live log.
    TrackedObject a(log, "a");
    TrackedObject b(log, "b");
    {
        // false makes the list not own its entries: Delete, Clear and the list's end only drop
        // pointers.
        TObjectList list(false);
        list.Add(&a);
        list.Add(&b);
        list.Delete(0);
        EXPECT_EQ(list.Count(), 1);
        // The same pointer can be added again after it was deleted from the list.
        list.Add(&a);
        list.Clear();
        list.Add(&b);
    }
    EXPECT_TRUE(log.empty());
}

TEST(Ownership, OwnerFreesItsComponentsLastFirstAndAFreedComponentLeavesItsOwner) {
    Log log;
    auto* owner = new TrackedComponent(nullptr, log, "owner");
    auto* a = new TrackedComponent(owner, log, "a");
    auto* b = new TrackedComponent(owner, log, "b");
    auto* c = new TrackedComponent(owner, log, "c");
    // a1 is owned by a, not by owner, so owner still counts 3 components.
    new TrackedComponent(a, log, "a1");
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(2), c);
    EXPECT_EQ(b->Owner(), owner);

    // Deleting b by hand takes it out of owner's list, which is why owner's end does not free it a
    // second time.
    delete b;
    EXPECT_EQ(log, (Log{"b"}));
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), c);

    // owner's body logs "owner" first, then its base frees c, then a; a logs itself before its own
    // base frees a1.
    delete owner;
    // Each component is freed once: b is not freed again, a's own component goes with a.
    EXPECT_EQ(log, (Log{"b", "owner", "c", "a", "a1"}));
}

TEST(Ownership, ControlFreedLeavesItsParentAndOwner) {
    auto form = WhiteForm(40, 30);
    auto* first = new TSquare(form.get(), clRed);
    auto* second = new TSquare(form.get(), clBlue);
    // Parenting is separate from owning: ControlCount counts parented controls, ComponentCount
    // counts owned components.
    first->SetParent(form.get());
    second->SetParent(form.get());
    ASSERT_EQ(form->ControlCount(), 2);
    // The count is read rather than assumed to be 2, since a form may own other components.
    const int owned = form->ComponentCount();

    // One delete takes the control out of both its parent's controls and its owner's components.
    delete first;
    ASSERT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(form->Controls(0), second);
    EXPECT_EQ(form->ComponentCount(), owned - 1);
    EXPECT_EQ(second->Parent(), form.get());
}

// ---- The error boundary

TEST(ErrorBoundary, ShowExceptionAddsAFullStopWhenTheLastByteSortsAfterIt) {
    struct Case {
        AnsiString message;
        AnsiString shown;
    };
    // The rule traced: a full stop is added only when the last byte, read as unsigned, is above
    // 0x2E; "a/" ends in 0x2F and gains one, "x'" ends in 0x27 and keeps its text, and the empty
    // string stays empty.
    const Case cases[] = {
        {"x", "x."},
        {"x'", "x'"},
        {"x.", "x."},
        {"Failed to set data for ''", "Failed to set data for ''"},
        {"Range check error", "Range check error."},
        {"Abort!", "Abort!"}, // "!" is 0x21
        {"(none)", "(none)"}, // ")" is 0x29
        {"a-", "a-"},         // "-" is 0x2D, just before "."
        {"a/", "a/."},        // "/" is 0x2F, just after "."
        {"line 42", "line 42."},
        {"caf\xE9", "caf\xE9."}, // bytes above 0x7F sort after "." too
        {"end\r\n", "end\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh scope per case, so Boxes holds only the box this case showed.
        ScriptedScope script;
        Application->ShowException(c.message);
        ASSERT_EQ(script->Boxes.size(), 1u);
        EXPECT_EQ(script->Boxes[0].Kind, "MessageBox");
        EXPECT_EQ(script->Boxes[0].Text, c.shown);
        EXPECT_EQ(script->Boxes[0].Caption, "Kelvoran");
        EXPECT_EQ(script->Boxes[0].Flags, MB_OK | MB_ICONERROR);
    }
}

TEST(ErrorBoundary, DispatchEndsTheHandlerAndShowsTheError) {
    struct Case {
        std::function<void()> raise;
        AnsiString shown;
    };
    // The EFOpenError text ends in a double quote, 0x22, so no stop is added; a std::runtime_error
    // is caught as well and its what() text gets the stop.
    const Case cases[] = {
        {[] { throw Exception("Map does not exist"); }, "Map does not exist."},
        {[] { throw EReadError("Stream read error"); }, "Stream read error."},
        {[] { throw EFOpenError("Cannot open file \"x.zol\""); }, "Cannot open file \"x.zol\""},
        {[] { throw std::runtime_error("bad"); }, "bad."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ScriptedScope script;
        bool rest = false;
        // Dispatch runs the handler, catches what it throws and shows it as a box; the throw
        // leaves the lambda, so rest stays false.
        Application->Dispatch([&] {
            c.raise();
            rest = true;
        });
        EXPECT_FALSE(rest);
        ASSERT_EQ(script->Boxes.size(), 1u);
        EXPECT_EQ(script->Boxes[0].Text, c.shown);
        EXPECT_EQ(script->Boxes[0].Caption, "Kelvoran");
        EXPECT_EQ(script->Boxes[0].Flags, MB_OK | MB_ICONERROR);
    }
}

TEST(ErrorBoundary, AnErrorInAMouseHandlerIsShownAndTheWindowGoesOn) {
    ScriptedScope script;
    auto form = WhiteForm(60, 40);
    auto* square = new TSquare(form.get(), clRed);
    square->SetParent(form.get());
    square->SetBounds(10, 10, 20, 20);
    int presses = 0;
    // The handler throws on every press; counting presses shows the second click still reaches it
    // after the first error.
    square->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        ++presses;
        throw Exception("Pressed at " + IntToStr(x) + "," + IntToStr(y));
    };
    // The square sits at 10,10, so the client point 13,14 reaches the handler as 3,4; 29,29 gives
    // 19,19, the last pixel inside the 20 by 20 square.
    QTest::mouseClick(form->ClientWidget(), Qt::LeftButton, {}, QPoint(13, 14));
    QTest::mouseClick(form->ClientWidget(), Qt::LeftButton, {}, QPoint(29, 29));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(script->Texts(), (std::vector<AnsiString>{"Pressed at 3,4.", "Pressed at 19,19."}));
}

TEST(ErrorBoundary, AnErrorInOnCreateSkipsTheRestAndTheFormStillOpens) {
    ScriptedScope script;
    TForm form(Application);
    bool rest = false;
    form.OnCreate = [&](TObject*) {
        // The text ends in a quote byte, below the full stop, so it is shown without a stop added.
        throw ERegistryException("Failed to set data for ''");
        rest = true;
    };
    // Called by hand to fire OnCreate; the error is shown, not passed on, since the call returns
    // and the next lines run.
    form.AfterConstruction();
    EXPECT_FALSE(rest);
    EXPECT_EQ(script->Texts(), (std::vector<AnsiString>{"Failed to set data for ''"}));
    form.Show();
    // The form still opens after its OnCreate failed.
    EXPECT_TRUE(form.Showing());
}

// ---- How a window shows its controls

TEST(WindowSurface, GraphicControlDrawsAtItsPlaceAndOnlyInsideItsBounds) {
    auto form = WhiteForm(60, 40);
    auto* square = new TSquare(form.get(), clRed);
    square->SetParent(form.get());
    // Bounds 10,8 with size 20 by 12 cover x 10 to 29 and y 8 to 19, the same range the loop below
    // counts as inside.
    square->SetBounds(10, 8, 20, 12);
    const QImage image = GrabClient(*form);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // Its rectangle's outline lies outside the bounds; only the brush shows.
            const bool inside = x >= 10 && x < 30 && y >= 8 && y < 20;
            // ASSERT stops at the first wrong pixel instead of reporting up to 2400 failures.
            ASSERT_EQ(At(image, x, y), inside ? Rgb(clRed) : Rgb(clWhite)) << x << "," << y;
        }
}

TEST(WindowSurface, GraphicControlsStackInOrderAndBringToFrontPutsOneOnTop) {
    auto form = WhiteForm(60, 40);
    auto* red = new TSquare(form.get(), clRed);
    auto* blue = new TSquare(form.get(), clBlue);
    auto* hidden = new TSquare(form.get(), clGreen);
    // Parented in this order, so blue stacks above red and hidden above both.
    for (TSquare* square : {red, blue, hidden})
        square->SetParent(form.get());
    red->SetBounds(5, 5, 20, 20);
    blue->SetBounds(15, 15, 20, 20);
    // hidden covers the whole client area but is made invisible, so it neither paints nor is found
    // by GraphicControlAt.
    hidden->SetBounds(0, 0, 60, 40);
    hidden->SetVisible(false);

    QImage image = GrabClient(*form);
    // 20,20 lies in red (x and y 5 to 24) and in blue (15 to 34); blue was parented later, so it
    // is on top.
    EXPECT_EQ(At(image, 20, 20), Rgb(clBlue));
    EXPECT_EQ(At(image, 6, 6), Rgb(clRed));
    // 40,38 is covered only by hidden; white here and nullptr below show an invisible control is
    // skipped.
    EXPECT_EQ(At(image, 40, 38), Rgb(clWhite));
    EXPECT_EQ(form->GraphicControlAt(QPoint(20, 20)), blue);
    EXPECT_EQ(form->GraphicControlAt(QPoint(40, 38)), nullptr);

    // BringToFront moves red above blue; 30,30 is covered only by blue, so it stays blue.
    red->BringToFront();
    image = GrabClient(*form);
    EXPECT_EQ(At(image, 20, 20), Rgb(clRed));
    EXPECT_EQ(At(image, 30, 30), Rgb(clBlue));
    EXPECT_EQ(form->GraphicControlAt(QPoint(20, 20)), red);
}

TEST(WindowSurface, PaletteAndStatusBarStayAboveTokensBroughtToFront) {
    MainWindowFixture window;
    TDlgKelvoran& form = window.Form();
    const QImage before = GrabClient(form);
    const QRect panel(window->Panel1->Left(), window->Panel1->Top(), window->Panel1->Width(),
                      window->Panel1->Height());
    const QRect statusBar(window->StatusBar->Left(), window->StatusBar->Top(),
                          window->StatusBar->Width(), window->StatusBar->Height());
    // A 33 pixel strip across the top and a 19 pixel strip across the bottom, both windowed
    // controls.
    ASSERT_EQ(panel, QRect(0, 0, form.ClientWidth(), 33));
    ASSERT_EQ(statusBar, QRect(0, form.ClientHeight() - 19, form.ClientWidth(), 19));

    // Two green boxes: one reaching up into the palette strip, one down into the status bar.
    const QRect boxes[] = {QRect(150, 10, 100, 60), QRect(300, statusBar.top() - 30, 120, 45)};
    // The first box spans y 10 to 69 and overlaps panel rows 10 to 32; the second starts 30 above
    // the status bar and is 45 high, so it ends 14 rows inside the bar.
    for (const QRect& box : boxes) {
        PlaceToken(form, window->CSBomspot1, box.left(), box.top(), [&](board::Token& token) {
            // No text, a green background and the box's size, so every pixel the token shows is
            // plain green.
            token.Text.clear();
            token.Background = clGreen;
            token.Width = box.width();
            token.Height = box.height();
        });
    }
    const QImage after = GrabClient(form);
    for (const QRect& box : boxes) {
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                // Wherever a box runs under the palette or the status bar, the grabbed pixel must
                // be what was there before the tokens were placed.
                if (panel.contains(x, y) || statusBar.contains(x, y)) {
                    ASSERT_EQ(At(after, x, y), At(before, x, y)) << x << "," << y;
                }
            }
        }
        // Between the two windows the box is in plain view.
        const int freeY = box.top() <= panel.bottom() ? panel.bottom() + 5 : statusBar.top() - 3;
        // QRect::bottom is top plus height minus 1, so panel.bottom() is 32; the first box is
        // checked at y 37, the second at 3 rows above the status bar, both still inside their
        // boxes.
        EXPECT_EQ(At(after, box.left() + 20, freeY), Rgb(clGreen));
    }
}

TEST(WindowSurface, RepaintIsCountedEveryTimeItIsAsked) {
    auto form = WhiteForm(40, 30);
    auto* square = new TSquare(form.get(), clRed);
    square->SetParent(form.get());
    EXPECT_EQ(square->RepaintCount(), 0);
    // Each call to Repaint adds one to the count.
    square->Repaint();
    square->Repaint();
    EXPECT_EQ(square->RepaintCount(), 2);
    // Moving and invalidating are not repaints asked for.
    square->SetBounds(1, 2, 3, 4);
    // SetBounds and Invalidate may cause painting but are not counted.
    square->Invalidate();
    EXPECT_EQ(square->RepaintCount(), 2);
    // Read first, since showing the form may already have repainted it.
    const int formRepaints = form->RepaintCount();
    form->Repaint();
    EXPECT_EQ(form->RepaintCount(), formRepaints + 1);
}
