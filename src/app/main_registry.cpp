// File type registration: at every start ".zol" and ".zlp" are made to open with this program.
#include "app/main.h"

#include "base/sysutils.h"
#include "io/desktopshell.h"
#include "io/registry.h"

namespace {

// A type key that exists already is left as it is, even when it names an older place of the
// program: the user may have pointed it elsewhere on purpose.
void FillTypeKey(TRegistry& Reg, const AnsiString& TypeName, const AnsiString& ExeName) {
    if (Reg.KeyExists("\\" + TypeName))
        return;
    Reg.OpenKey("\\" + TypeName, true);
    Reg.WriteString("", "Kelvoran tactics file");
    Reg.OpenKey("\\" + TypeName + "\\DefaultIcon", true);
    Reg.WriteString("", ExeName);
    Reg.OpenKey("\\" + TypeName + "\\Shell\\Open", true);
    Reg.WriteString("", "Open tactics file with Kelvoran");
    Reg.OpenKey("\\" + TypeName + "\\Shell\\Open\\Command", true);
    Reg.WriteString("", "\"" + ExeName + "\" \"%1\"");
}

} // namespace

void TDlgKelvoran::RegisterFileTypes() {
    TRegistry Reg;
    Reg.RootKey = HKEY_CLASSES_ROOT;
    const AnsiString ExeName = Application->ExeName();

    Reg.OpenKey("\\.zol", true);
    const AnsiString Current = Reg.ReadString("");
    if (!Current.empty() && !SameText(Current, "Kelvoran.zol") &&
        Application->MessageBox("Kelvoran zol files (.zol) are currently associated with another "
                                "application. Restore association?",
                                "File Association", MB_YESNO) != IDYES)
        return;
    Reg.WriteString("", "Kelvoran.zol");
    FillTypeKey(Reg, "Kelvoran.zol", ExeName);

    Reg.OpenKey("\\.zlp", true);
    Reg.WriteString("", "Kelvoran.zlp");
    FillTypeKey(Reg, "Kelvoran.zlp", ExeName);

    // File managers on this system read freedesktop entries, not the registry. They are a mirror
    // of what was just registered; a start must not fail over them.
    try {
        UpdateDesktopEntries(Reg, ExeName);
    } catch (const std::exception&) {
    }
}
