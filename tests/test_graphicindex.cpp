// Finding a window's graphic children by place: hit-testing and painting look only at the children
// near a point or an exposed area, in exact stacking order, also on a scrolled board.
#include "testsupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace {

// A windowless control that fills its box and counts its paints.
class TCountedBox : public TGraphicControl {
public:
    TCountedBox(TComponent* owner, TColor color) : TGraphicControl(owner), FColor(color) {}
    void Paint() override {
        ++Paints;
        Canvas()->Brush.Color = FColor;
        Canvas()->FillRect({0, 0, Width(), Height()});
    }
    int Paints = 0;

private:
    TColor FColor;
};

std::unique_ptr<TForm> ShownForm(int width, int height) {
    auto form = std::make_unique<TForm>(Application);
    form->Color = clWhite;
    form->SetClientSize(width, height);
    form->Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form->Handle()));
    QApplication::processEvents();
    return form;
}

// What the window has in its own list, topmost first: the answer without any index.
TGraphicControl* BruteForceAt(const TForm& form, QPoint board) {
    for (int i = form.ControlCount() - 1; i >= 0; --i) {
        TControl* control = form.Controls(i);
        if (control->IsWindowed() || !control->Visible())
            continue;
        const std::int64_t x = board.x() - std::int64_t{control->Left()};
        const std::int64_t y = board.y() - std::int64_t{control->Top()};
        if (x >= 0 && y >= 0 && x < control->Width() && y < control->Height())
            return static_cast<TGraphicControl*>(control);
    }
    return nullptr;
}

std::vector<TGraphicControl*> BruteForceIn(const TForm& form, const QRect& area) {
    std::vector<TGraphicControl*> found;
    for (int i = 0; i < form.ControlCount(); ++i) {
        TControl* control = form.Controls(i);
        if (control->IsWindowed() || !control->Visible())
            continue;
        // An empty box meets nothing (QRect::intersects would say otherwise for a zero width).
        const QRect bounds =
            SafeRect(control->Left(), control->Top(), control->Width(), control->Height());
        if (!bounds.isEmpty() && bounds.intersects(area))
            found.push_back(static_cast<TGraphicControl*>(control));
    }
    return found;
}

int PaintsOf(const std::vector<TCountedBox*>& boxes) {
    int paints = 0;
    for (const TCountedBox* box : boxes)
        paints += box->Paints;
    return paints;
}

} // namespace

TEST(GraphicIndex, FindsWhatTheStackingOrderSaysThroughMovesRestacksAndRemovals) {
    auto form = ShownForm(200, 150);
    std::mt19937 random(1234);
    auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<TCountedBox*> boxes;
    for (int i = 0; i < 400; ++i) {
        auto* box = new TCountedBox(form.get(), clRed);
        box->SetParent(form.get());
        // Mostly small boxes near each other, some large ones, some far out or empty.
        const int kind = between(0, 9);
        const int size = kind == 0 ? between(300, 3000) : kind == 1 ? 0 : between(1, 60);
        const int reach = kind == 2 ? 1 << 29 : 1500;
        box->SetBounds(between(-reach, reach), between(-reach, reach), size, between(0, 70));
        boxes.push_back(box);
    }
    for (int round = 0; round < 2000; ++round) {
        TCountedBox* box = boxes[static_cast<std::size_t>(between(0, 399))];
        switch (between(0, 5)) {
        case 0:
            box->SetBounds(box->Left() + between(-200, 200), box->Top() + between(-200, 200),
                           box->Width(), box->Height());
            break;
        case 1:
            box->SetBounds(box->Left(), box->Top(), between(0, 400), between(0, 400));
            break;
        case 2:
            box->BringToFront();
            break;
        case 3:
            box->SendToBack();
            break;
        case 4:
            box->SetVisible(!box->Visible());
            break;
        default: {
            // Taken off and put back on: it comes back on top.
            box->SetParent(nullptr);
            box->SetParent(form.get());
            break;
        }
        }
        const QPoint point(between(-1600, 1600), between(-1600, 1600));
        ASSERT_EQ(form->GraphicControlAt(point), BruteForceAt(*form, point)) << round;
        const QRect area(between(-1600, 1600), between(-1600, 1600), between(1, 700),
                         between(1, 700));
        ASSERT_EQ(form->GraphicControlsIn(area), BruteForceIn(*form, area)) << round;
    }
}

TEST(GraphicIndex, MovingOneTokenRepaintsOnlyTheTokensAtItsOldAndNewPlace) {
    auto form = ShownForm(620, 420);
    std::vector<TCountedBox*> boxes;
    // Ten by ten boxes of 20 x 20, 40 apart.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column) {
            auto* box = new TCountedBox(form.get(), clBlue);
            box->SetParent(form.get());
            box->SetBounds(10 + column * 40, 10 + row * 40, 20, 20);
            boxes.push_back(box);
        }
    QApplication::processEvents();
    for (TCountedBox* box : boxes)
        box->Paints = 0;

    // The first box moves onto the last one's right half.
    TCountedBox* moved = boxes.front();
    moved->SetBounds(10 + 9 * 40 + 10, 10 + 9 * 40, 20, 20);
    QApplication::processEvents();
    EXPECT_EQ(moved->Paints, 1);
    EXPECT_EQ(boxes.back()->Paints, 1);
    EXPECT_EQ(PaintsOf(boxes), 2);

    // On screen: the moved box lies on top, the place it left is empty.
    const QImage shown = GrabClient(*form);
    EXPECT_EQ(QColor(shown.pixel(15, 15)), QColor(Qt::white));
    EXPECT_EQ(QColor(shown.pixel(10 + 9 * 40 + 25, 375)), QColor(Qt::blue));
}

TEST(GraphicIndex, ATokenAcrossBothChangedPlacesPaintsOnce) {
    auto form = ShownForm(300, 200);
    auto* under = new TCountedBox(form.get(), clGreen);
    under->SetParent(form.get());
    under->SetBounds(20, 20, 200, 40);
    auto* moved = new TCountedBox(form.get(), clRed);
    moved->SetParent(form.get());
    moved->SetBounds(30, 30, 20, 20);
    QApplication::processEvents();
    under->Paints = 0;
    moved->Paints = 0;
    // The old and the new place are apart, and the box below reaches into both.
    moved->SetLeft(150);
    QApplication::processEvents();
    EXPECT_EQ(under->Paints, 1);
    EXPECT_EQ(moved->Paints, 1);
}

TEST(GraphicIndex, ScrolledBoardShowsAndHitsChildrenAtTheirPlaceMinusTheScroll) {
    auto form = ShownForm(200, 150);
    auto* box = new TCountedBox(form.get(), clRed);
    box->SetParent(form.get());
    box->SetBounds(500, 400, 30, 20);
    form->SetViewport(QRect(0, 20, 180, 110));
    form->SetScrollPos(QPoint(450, 370));
    QApplication::processEvents();
    const QImage shown = GrabClient(*form);
    EXPECT_EQ(QColor(shown.pixel(50, 30)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(79, 49)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(80, 30)), QColor(Qt::white));
    EXPECT_EQ(form->GraphicControlAt(QPoint(60, 40)), box);
    // Client coordinates stay board coordinates.
    const TPoint screen = box->ClientToScreen({0, 0});
    EXPECT_EQ(form->ClientWidget()->mapFromGlobal(QPoint(screen.X, screen.Y)), QPoint(50, 30));
    EXPECT_EQ(form->ScreenToClient(screen), (TPoint{500, 400}));

    // Outside the viewport nothing of the board shows or is hit.
    form->SetScrollPos(QPoint(490, 390));
    QApplication::processEvents();
    EXPECT_EQ(form->GraphicControlAt(QPoint(15, 15)), nullptr);
    EXPECT_EQ(QColor(GrabClient(*form).pixel(15, 15)), QColor(Qt::white));
    EXPECT_EQ(QColor(GrabClient(*form).pixel(15, 25)), QColor(Qt::red));
}

TEST(GraphicIndex, AScrollStepPaintsOnlyWhatComesIntoView) {
    auto form = ShownForm(300, 200);
    form->SetViewport(QRect(0, 20, 280, 160));
    auto* stays = new TCountedBox(form.get(), clBlue);
    stays->SetParent(form.get());
    stays->SetBounds(100, 100, 20, 20);
    auto* arrives = new TCountedBox(form.get(), clRed);
    arrives->SetParent(form.get());
    arrives->SetBounds(100, 185, 20, 20);
    QApplication::processEvents();
    stays->Paints = 0;
    arrives->Paints = 0;
    form->SetScrollPos(QPoint(0, 30));
    QApplication::processEvents();
    // What stayed in view moved on the screen without being painted again.
    EXPECT_EQ(stays->Paints, 0);
    EXPECT_EQ(arrives->Paints, 1);
    const QImage shown = GrabClient(*form);
    EXPECT_EQ(QColor(shown.pixel(110, 75)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shown.pixel(110, 160)), QColor(Qt::red));
}
