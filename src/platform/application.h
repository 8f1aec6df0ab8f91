// The application object: the message loop, the title, hint timing, the seam for blocking
// interactions, the drag manager, and the one boundary where exceptions from event handlers end.
#pragma once

#include "platform/dragdrop.h"
#include "platform/forms.h"
#include "platform/interaction.h"

#include <memory>
#include <vector>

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
