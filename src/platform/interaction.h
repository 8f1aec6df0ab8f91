// Every blocking interaction with the user passes through one seam owned by the application
// object: message boxes, file dialogs and modal forms. The default shows real Qt dialogs; a test
// installs a scripted one that answers in order and records what was asked.
#pragma once

#include "base/types.h"

class TForm;
class TFileDialog;

constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

class TInteraction {
public:
    virtual ~TInteraction() = default;
    // Returns IDOK, IDCANCEL, IDYES or IDNO. Texts and captions are display text (io/ansi.h), as
    // messages name files.
    virtual int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) = 0;
    // A notice with an OK button, titled with the application's title.
    virtual void ShowMessage(const AnsiString& text) = 0;
    // True when the user chose a file; its name is then in the dialog's FileName.
    virtual bool ExecuteFileDialog(TFileDialog& dialog) = 0;
    // Runs the form modally and returns its modal result.
    virtual int ShowModal(TForm& form) = 0;
};

// Real dialogs on the screen.
class TQtInteraction : public TInteraction {
public:
    int MessageBox(const AnsiString& text, const AnsiString& caption, int flags) override;
    void ShowMessage(const AnsiString& text) override;
    bool ExecuteFileDialog(TFileDialog& dialog) override;
    int ShowModal(TForm& form) override;
};
