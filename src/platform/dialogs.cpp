#include "platform/dialogs.h"

#include "base/sysutils.h"
#include "platform/application.h"

bool TFileDialog::Execute() {
    if (!Application->Interaction().ExecuteFileDialog(*this))
        return false;
    if (!DefaultExt.empty() && ExtractFileExt(FileName).empty())
        FileName += "." + DefaultExt;
    return true;
}
