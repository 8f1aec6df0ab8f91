// Editing one string, a hint or a label's text, in the text input dialog.
#include "app/main.h"

#include "app/custominput.h"
#include "io/ansi.h"

#include <memory>

void TDlgKelvoran::EditString(const AnsiString& Caption, AnsiString& Value) {
    // A fresh dialog every time: nothing typed in one edit may show up in the next.
    auto dialog = std::make_unique<TDlgCustomInput>(this);
    dialog->SetCaption(Caption);
    dialog->ed_Custom->SetText(Value);
    if (dialog->ShowModal() == mrOk)
        Value = dialog->ed_Custom->Text();
}

std::string TypedUnicode(const TRichEdit& edit) {
    const std::string typed = edit.TextUtf8();
    return FitsWindows1252(QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())))
               ? std::string()
               : typed;
}

void TDlgKelvoran::EditString(const AnsiString& Caption, AnsiString& Value, std::string& Unicode) {
    auto dialog = std::make_unique<TDlgCustomInput>(this);
    dialog->SetCaption(Caption);
    if (Unicode.empty())
        dialog->ed_Custom->SetText(Value);
    else
        dialog->ed_Custom->SetTextUtf8(Unicode);
    if (dialog->ShowModal() == mrOk) {
        Value = dialog->ed_Custom->Text();
        Unicode = TypedUnicode(*dialog->ed_Custom);
    }
}
