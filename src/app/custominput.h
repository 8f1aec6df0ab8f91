// The small modal dialog in which the user types or edits a free text of one or more lines.
#pragma once

#include "platform/forms.h"
#include "platform/stdctrls.h"

class TDlgCustomInput : public TForm {
public:
    explicit TDlgCustomInput(TComponent* AOwner);
    ~TDlgCustomInput() override;

    TRichEdit* ed_Custom;
    TButton* but_Ok;
    TButton* but_Cancel;
};

// The edit's text as typed, in UTF-8, when Windows-1252 cannot hold all of it; else empty.
std::string TypedUnicode(const TRichEdit& edit);
