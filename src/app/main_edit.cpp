// Editing one string, a hint or a label's text, in the text input dialog.
#include "app/main.h"

#include "app/custominput.h"

#include <memory>

void TDlgKelvoran::EditString(const AnsiString& Caption, AnsiString& Value) {
    // A fresh dialog every time: nothing typed in one edit may show up in the next.
    auto dialog = std::make_unique<TDlgCustomInput>(this);
    dialog->SetCaption(Caption);
    dialog->ed_Custom->SetText(Value);
    if (dialog->ShowModal() == mrOk)
        Value = dialog->ed_Custom->Text();
}
