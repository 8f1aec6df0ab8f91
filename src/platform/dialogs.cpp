#include "dialogs.h"

#include "forms.h"
#include "sysutils.h"

bool TFileDialog::Execute() {
    if (!Application->Interaction().ExecuteFileDialog(*this))
        return false;
    if (!DefaultExt.empty() && ExtractFileExt(FileName).empty())
        FileName += "." + DefaultExt;
    return true;
}
