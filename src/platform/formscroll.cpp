/*
 * Keeps a form's board scrollable with two Qt scroll bars on the client surface, hidden until the
 * zoomed board outgrows the space between the top and bottom strips. SetContent records the
 * unzoomed size and returns to the top left; Update, called by the form after resizes, screen
 * changes and zooms, picks the bars, their ranges and the form's viewport. Wheel, ScrollTo and
 * DragToward only change bar values, which reach the form through Scrolled.
 */
#include "platform/formscroll.h"

#include "platform/forms.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace {

// How far one wheel line and one drag step move the board.
constexpr int kLineStep = 20;
// A drag this close to an edge of the visible board scrolls it.
constexpr int kDragEdge = 24;
constexpr int kDragStep = 16;

QScrollBar* MakeBar(Qt::Orientation orientation, QWidget* parent) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setSingleStep(kLineStep);
    bar->hide();
    return bar;
}

} // namespace

TFormScroller::TFormScroller(TForm* form)
    : FForm(form), FHorizontal(MakeBar(Qt::Horizontal, form->ClientWidget())),
      FVertical(MakeBar(Qt::Vertical, form->ClientWidget())) {
    QObject::connect(FHorizontal, &QScrollBar::valueChanged, [this] { Scrolled(); });
    QObject::connect(FVertical, &QScrollBar::valueChanged, [this] { Scrolled(); });
}

TFormScroller::~TFormScroller() = default;

// With room 1904 by 1001 after the frame and a 17 pixel bar, a wanted 2500 by 800 becomes 1904 by
// 817: cut to the width, and given height for the horizontal bar it now needs.
QSize TFormScroller::FitWindow(QSize wanted, QSize available, QMargins frame, int barExtent) {
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    if (wanted.width() <= roomWidth && wanted.height() <= roomHeight)
        return wanted;
    QSize size(std::min(wanted.width(), roomWidth), std::min(wanted.height(), roomHeight));
    if (wanted.width() > roomWidth && size.height() < roomHeight)
        size.setHeight(std::min(roomHeight, wanted.height() + barExtent));
    if (wanted.height() > roomHeight && size.width() < roomWidth)
        size.setWidth(std::min(roomWidth, wanted.width() + barExtent));
    return size.expandedTo(QSize(1, 1));
}

void TFormScroller::SetContent(QSize content) {
    FContent = content;
    // The resets raise valueChanged, which Scrolled ignores while FUpdating is set; Update then
    // pushes the final position once.
    FUpdating = true;
    FHorizontal->setValue(0);
    FVertical->setValue(0);
    FUpdating = false;
    Update();
}

void TFormScroller::Update() {
    if (FUpdating)
        return;
    FUpdating = true;
    QWidget* client = FForm->ClientWidget();
    // The strips aligned to the top and the bottom stay; the board is what lies between them.
    int top = 0;
    int bottom = 0;
    for (int i = 0; i < FForm->ControlCount(); ++i) {
        const TControl* control = FForm->Controls(i);
        if (!control->Visible())
            continue;
        if (control->Align() == alTop)
            top += control->Height();
        else if (control->Align() == alBottom)
            bottom += control->Height();
    }
    const int extent = client->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, client);
    // A zoomed board takes its zoomed size.
    const auto zoomed = [&](int size) {
        // Rounded up, in 64 bits: 101 pixels at 150 percent give (15150 + 99) / 100 = 152.
        return static_cast<int>((static_cast<long long>(size) * FForm->Zoom() + 99) / 100);
    };
    const int contentWidth = zoomed(FContent.width());
    // The requested content height includes the strips, which do not scroll, so they are taken off
    // before zooming.
    const int contentHeight = zoomed(FContent.height() - top - bottom);
    int width = client->width();
    int height = std::max(0, client->height() - top - bottom);
    bool horizontal = false;
    bool vertical = false;
    // A bar of one kind takes room from the other direction and may bring the other bar.
    for (int pass = 0; pass < 2; ++pass) {
        horizontal = contentWidth > width;
        vertical = contentHeight > height;
        width = client->width() - (vertical ? extent : 0);
        height = std::max(0, client->height() - top - bottom - (horizontal ? extent : 0));
    }
    width = std::max(0, width);
    FHorizontal->setVisible(horizontal);
    FVertical->setVisible(vertical);
    // The range is the hidden overflow and the page step the visible span, at least 1.
    FHorizontal->setRange(0, horizontal ? contentWidth - width : 0);
    FHorizontal->setPageStep(std::max(1, width));
    FVertical->setRange(0, vertical ? contentHeight - height : 0);
    FVertical->setPageStep(std::max(1, height));
    if (horizontal)
        FHorizontal->setGeometry(0, top + height, width, extent);
    if (vertical)
        FVertical->setGeometry(width, top, extent, height);
    FForm->SetViewport(horizontal || vertical ? QRect(0, top, width, height) : QRect());
    FUpdating = false;
    // Called once the flag is down, so the form gets the values as the new ranges left them.
    Scrolled();
}

void TFormScroller::Scrolled() {
    if (FUpdating)
        return;
    FForm->SetScrollPos(QPoint(FHorizontal->value(), FVertical->value()));
}

void TFormScroller::ScrollTo(QPoint position) {
    FHorizontal->setValue(std::clamp(position.x(), FHorizontal->minimum(), FHorizontal->maximum()));
    FVertical->setValue(std::clamp(position.y(), FVertical->minimum(), FVertical->maximum()));
}

bool TFormScroller::Wheel(QPoint angleDelta, bool horizontal) {
    int delta = angleDelta.y();
    if (delta == 0) {
        // A sideways wheel or swipe scrolls sideways by itself.
        delta = angleDelta.x();
        horizontal = true;
    }
    QScrollBar* bar = horizontal ? FHorizontal : FVertical;
    if (!bar->isVisible() || delta == 0)
        return false;
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // One notch of 120 with three wheel lines and a step of 20 moves 60 pixels; a positive delta,
    // the wheel turned up, scrolls toward the start.
    const long long step = static_cast<long long>(delta) * lines * bar->singleStep() / 120;
    bar->setValue(static_cast<int>(
        std::clamp<long long>(bar->value() - step, bar->minimum(), bar->maximum())));
    return true;
}

bool TFormScroller::DragToward(QPoint point) {
    const QRect viewport = FForm->Viewport();
    // Outside the viewport, or with no bar showing, nothing scrolls, and false stops the drag
    // manager's scroll timer.
    if (!viewport.isValid() || !viewport.contains(point))
        return false;
    int dx = 0;
    int dy = 0;
    // Within 24 pixels of an edge the board moves 16 toward it; right() and bottom() are the last
    // pixels inside.
    if (point.x() < viewport.left() + kDragEdge)
        dx = -kDragStep;
    else if (point.x() > viewport.right() - kDragEdge)
        dx = kDragStep;
    if (point.y() < viewport.top() + kDragEdge)
        dy = -kDragStep;
    else if (point.y() > viewport.bottom() - kDragEdge)
        dy = kDragStep;
    const QPoint before(FHorizontal->value(), FVertical->value());
    if (dx && FHorizontal->isVisible())
        FHorizontal->setValue(FHorizontal->value() + dx);
    if (dy && FVertical->isVisible())
        FVertical->setValue(FVertical->value() + dy);
    // True only when a value moved: a bar at its range's end or a hidden bar reports no scroll.
    return QPoint(FHorizontal->value(), FVertical->value()) != before;
}
