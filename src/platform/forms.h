// Forms: top-level windows with a menu, a client area, closing rules and modal runs.
#pragma once

#include "platform/controls.h"
#include "platform/interaction.h"

#include <functional>
#include <memory>
#include <vector>

class TMainMenu;
class TFormScroller;
class QMenuBar;

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsSizeable, bsDialog };
using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
// Key is a Qt key code; a handler that takes the key sets it to 0.
using TKeyEvent = TEvent<void(TObject* Sender, int& Key, TShiftState Shift)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    // A sizeable window that would not fit the available area of its screen takes the largest
    // size that does, and its board scrolls; the board starts again at the top left.
    void SetClientSize(int width, int height);
    // The client size last asked for; the board scrolls where the window shows less.
    QSize ContentSize() const;
    TFormScroller* Scroller() const { return FScroller.get(); }
    bool WheelScroll(QPoint angleDelta, bool horizontal) override;
    bool DragScrollToward(QPoint point) override;
    // Shows the board at percent, the board's pixel under a point of the window staying there as
    // far as scrolling lets it. The board zooms around its top-left corner below the top strips.
    void ZoomAround(int percent, QPoint windowPoint);
    bool WheelZoom(QPoint angleDelta, QPoint point) override;
    // Ctrl and the wheel over the board: Delta as the wheel gives it (120 a notch, up is
    // positive), Point in the window's coordinates.
    TEvent<void(TObject* Sender, int Delta, QPoint Point)> OnWheelZoom;
    TPosition Position = poDesigned;
    void SetBorderStyle(TFormBorderStyle style);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderIcons(TBorderIcons icons);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);
    QMenuBar* MenuBar() const { return FMenuBar; }
    TFont Font;
    bool KeyPreview = false;

    int ModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }
    bool Modal() const { return FModal; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    // With KeyPreview, the keys that no menu shortcut and no control took.
    TKeyEvent OnKeyDown;
    // Whether the key OnKeyDown is handling is the keyboard's own repeat of a held key.
    bool KeyRepeating() const { return FKeyRepeating; }
    // True when the key was taken.
    bool KeyDown(int key, TShiftState shift, bool autoRepeat);

    void Show();
    void Hide();
    bool Showing() const;
    // Asks the close query; a modal form ends with mrCancel instead.
    void Close();
    virtual bool CloseQuery();
    int ShowModal();
    // Runs the form modally until its ModalResult is set; the real interaction calls this.
    int RunModalLoop();

    // Runs OnCreate at the end of construction, inside the error boundary.
    void AfterConstruction();
    // Runs OnDestroy once, before the form's parts go away.
    void DoDestroy();

    // Keys the window gets when no control takes them: Esc presses the Cancel button, Return the
    // default one.
    void DialogKey(int key);

    // The window changed its size or screen: the scroll bars follow, and a window larger than
    // its new screen shrinks to fit it.
    void WindowResized();
    void WindowScreenChanged();

private:
    void PlaceOnScreen();
    // Cuts the window to the available area of its screen and keeps it inside that area.
    void FitOnScreen(QSize wanted);
    std::unique_ptr<TFormScroller> FScroller;

    AnsiString FCaption;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TMainMenu* FMenu = nullptr;
    QMenuBar* FMenuBar = nullptr;
    int FModalResult = mrNone;
    bool FModal = false;
    bool FPlaced = false;
    bool FDestroyed = false;
    bool FKeyRepeating = false;
};
