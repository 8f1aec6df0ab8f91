// A form's board scrolling: when the window is smaller than the client size the program asked for
// (a map larger than the screen), the area between the top and bottom strips scrolls with scroll
// bars, the wheel and drags near its edges; the strips stay where they are.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class TForm;
class QScrollBar;
class QWidget;

class TFormScroller {
public:
    explicit TFormScroller(TForm* form);
    ~TFormScroller();
    TFormScroller(const TFormScroller&) = delete;
    TFormScroller& operator=(const TFormScroller&) = delete;

    // The client size the program asked for: what the board would need to show whole. A new
    // content starts at the top left.
    void SetContent(QSize content);
    QSize Content() const { return FContent; }
    // Follows the window's size: shows, hides and sizes the bars and keeps the position in range.
    void Update();

    bool Wheel(QPoint angleDelta, bool horizontal);
    // Scrolls as near to a position as the bars reach.
    void ScrollTo(QPoint position);
    bool DragToward(QPoint point);

    QScrollBar* HorizontalBar() const { return FHorizontal; }
    QScrollBar* VerticalBar() const { return FVertical; }

    // The largest window (frame included) that fits the available area: the wanted size where it
    // fits, else each side cut to the area, and a side that still has room grows by the scroll
    // bar the cut side brings.
    static QSize FitWindow(QSize wanted, QSize available, QMargins frame, int barExtent);

private:
    void Scrolled();

    TForm* FForm;
    QScrollBar* FHorizontal;
    QScrollBar* FVertical;
    QSize FContent;
    bool FUpdating = false;
};
