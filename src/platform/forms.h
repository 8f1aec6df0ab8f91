// Forms and the application object: the message loop, the title, hint timing, the seam for
// blocking interactions, and the one boundary where exceptions from event handlers end.
#pragma once

#include "controls.h"
#include "dragdrop.h"
#include "interaction.h"

#include <functional>
#include <memory>
#include <vector>

class TMainMenu;
class QMenuBar;

enum TPosition { poDesigned, poScreenCenter };
enum TFormBorderStyle { bsSizeable, bsDialog };
using TBorderIcons = unsigned;
constexpr TBorderIcons biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    void SetClientSize(int width, int height);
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

private:
    void PlaceOnScreen();

    AnsiString FCaption;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TMainMenu* FMenu = nullptr;
    QMenuBar* FMenuBar = nullptr;
    int FModalResult = mrNone;
    bool FModal = false;
    bool FPlaced = false;
    bool FDestroyed = false;
};

class TApplication : public TComponent {
public:
    // A QApplication must exist; the object becomes the one Application.
    TApplication(int argc, char** argv);
    ~TApplication() override;

    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& title);
    // Milliseconds during which a hint stays shown.
    int HintHidePause = 2500;

    void Initialize() {}
    template <class T> void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        if (!FMainForm)
            FMainForm = form;
        form->AfterConstruction();
    }
    TForm* MainForm() const { return FMainForm; }
    // Shows the main form and runs the message loop until the main form has closed.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();

    // The boundary for event handlers: an exception ends the handler and is shown in an error box.
    template <class Handler> void Dispatch(Handler&& handler) noexcept {
        try {
            handler();
        } catch (const Exception& error) {
            ShowException(error.Message);
        } catch (const std::exception& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException("Unknown error");
        }
    }
    // The error box: titled with the application title; a full stop is added to a message whose
    // last character sorts after ".".
    void ShowException(const AnsiString& message);

    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags);
    TInteraction& Interaction() { return *FInteraction; }
    // Returns the interaction that was in place.
    std::unique_ptr<TInteraction> SetInteraction(std::unique_ptr<TInteraction> interaction);
    TDragManager& DragManager() { return FDragManager; }

    AnsiString ExeName() const;
    void SetExeName(const AnsiString& exeName) { FExeName = exeName; }
    int ParamCount() const { return static_cast<int>(FParams.size()); }
    AnsiString ParamStr(int index) const;
    void SetParams(std::vector<AnsiString> params) { FParams = std::move(params); }

private:
    AnsiString FTitle;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    std::unique_ptr<TInteraction> FInteraction;
    TDragManager FDragManager;
    AnsiString FExeName;
    std::vector<AnsiString> FParams;
};

// The application object, the program's one global.
extern TApplication* Application;

void ShowMessage(const AnsiString& text);
