// Drawing on the board: the layer that shows the drawings between the map and the tokens and takes
// the mouse there, the tools (Arrow, Route, Pen) and the style they draw with, and which drawings
// are selected. The window's selection is its selected token controls plus the ids kept here.
#pragma once

#include "board/boarddocument.h"
#include "platform/controls.h"

#include <optional>
#include <vector>

class TDlgKelvoran;
class TMenuItem;
class TDrawingTools;

enum class TDrawTool { Tokens, Arrow, Route, Pen };

// Lies over the map, below every token; clicks on tokens never reach it.
class TDrawingLayer : public TGraphicControl {
public:
    TDrawingLayer(TComponent* owner, TDrawingTools& tools);
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TDrawingTools& FTools;
};

class TDrawingTools {
public:
    explicit TDrawingTools(TDlgKelvoran& form);
    ~TDrawingTools();

    // The Draw menu, appended to the main menu; its check marks show once the menu is built.
    void CreateMenu(TMenuItem* root);
    void ShowChecks();

    TDrawTool Tool() const { return FTool; }
    void SetTool(TDrawTool tool);
    const board::DrawingStyle& Style() const { return FStyle; }
    void SetStyle(const board::DrawingStyle& style);

    // The layer takes the map's place and size.
    void FollowMap();
    TDrawingLayer* Layer() const { return FLayer; }

    const std::vector<board::DrawingId>& Selected() const { return FSelected; }
    bool IsSelected(board::DrawingId id) const;
    void Select(board::DrawingId id, bool value);
    void SelectAll(bool value);
    void ReverseSelection();
    // A rubber band over the map (map coordinates) selects the drawings it touches, or adds them.
    void SelectTouched(const QRect& area, bool add);
    // Inside an open step of the history: removes the selected drawings, or every one; returns
    // how many went.
    int DeleteSelected();
    int DeleteAll();
    // Inside an open step: moves every selected drawing by (dx, dy).
    void MoveSelectedBy(int dx, int dy);
    // The document changed: the layer shows it, and drawings gone leave the selection.
    void DocumentChanged();

    // What the layer gets, in map coordinates.
    void Press(TMouseButton button, TShiftState shift, QPoint at);
    void Drag(TShiftState shift, QPoint at);
    void Release(TMouseButton button, TShiftState shift, QPoint at);
    // Return ends a route; Esc cancels one, or goes back to the tokens.
    void FinishRoute();
    void Escape();
    // What is drawn but not yet on the board (a drawing being made, moved or reshaped).
    const std::optional<board::Drawing>& Pending() const { return FPending; }
    const std::vector<board::Drawing>& Moving() const { return FMoving; }

private:
    void Commit(const char* stepName);
    void LoadStyle();
    void SaveStyle() const;
    std::optional<board::DrawingId> DrawingAt(QPoint at) const;

    TDlgKelvoran& FForm;
    TDrawingLayer* FLayer = nullptr;
    TDrawTool FTool = TDrawTool::Tokens;
    board::DrawingStyle FStyle;
    std::vector<board::DrawingId> FSelected;

    // A drawing being made with a tool.
    std::optional<board::Drawing> FPending;
    bool FPressed = false;
    // Dragging selected drawings (FHandle < 0) or one handle of one drawing.
    bool FDragging = false;
    // A press on bare map in the tokens' mode belongs to the window's rubber band.
    bool FBanding = false;
    QPoint FDragFrom;
    QPoint FDragTo;
    int FHandle = -1;
    board::DrawingId FHandleOf{};
    std::vector<board::Drawing> FMoving;

    struct MenuItems {
        TMenuItem* Tools[4] = {};
        TMenuItem* Colors[5] = {};
        TMenuItem* Widths[2] = {};
        TMenuItem* Dashes[2] = {};
        TMenuItem* Ends[3] = {};
    } FMenu;
};

// Drops points of a freehand line that lie within tolerance of the line through their neighbours
// (Douglas-Peucker); the first and the last point stay.
std::vector<board::DrawingPoint> SimplifyLine(const std::vector<board::DrawingPoint>& points,
                                              double tolerance);
