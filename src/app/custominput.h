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
