// File type registration: at every start ".zol" and ".zlp" are made to open with this program.
#include "app/main.h"

#include "base/sysutils.h"
#include "io/desktopshell.h"
#include "io/fileutils.h"
#include "io/registry.h"

namespace {

// The program an open command starts. The registration writes "<program>" "%1", and a program's
// path may hold quotes itself, so that form is told by its two ends; any other command names the
// text between its first two quotes, or its first word.
AnsiString ProgramOfCommand(const AnsiString& Command) {
    const AnsiString Tail = "\" \"%1\"";
    if (Command.size() > Tail.size() + 1 && Command[0] == '"' &&
        Command.compare(Command.size() - Tail.size(), Tail.size(), Tail) == 0)
        return Command.substr(1, Command.size() - Tail.size() - 1);
    if (!Command.empty() && Command[0] == '"') {
        const std::size_t close = Command.find('"', 1);
        return Command.substr(1, close == AnsiString::npos ? AnsiString::npos : close - 1);
    }
    return Command.substr(0, Command.find(' '));
}

// A type key whose open command names a program that is gone opens nothing at all, every time.
// A key that names another program that exists was pointed there on purpose and stays.
bool TypeKeyIsStale(TRegistry& Reg, const AnsiString& TypeName) {
    if (!Reg.OpenKey("\\" + TypeName + "\\Shell\\Open\\Command", false))
        return false;
    // A command that is not text names no program; the key is someone's own and stays.
    AnsiString Command;
    try {
        Command = Reg.ReadString("");
    } catch (const ERegistryException&) {
        return false;
    }
    const AnsiString Program = ProgramOfCommand(Command);
    return !Program.empty() && !FileExists(Program);
}

void FillTypeKey(TRegistry& Reg, const AnsiString& TypeName, const AnsiString& ExeName) {
    if (Reg.KeyExists("\\" + TypeName) && !TypeKeyIsStale(Reg, TypeName))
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
    const AnsiString ExeName = Application->ExeName();
    // Nothing is registered rather than "" "%1", which would open nothing, every time.
    CheckProgramPath(ExeName);
    // Invitation links to live boards open with the program too; they are the desktop's alone.
    try {
        RegisterInvitationLinks(ExeName);
    } catch (const std::exception&) {
    }
    TRegistry Reg;
    Reg.RootKey = HKEY_CLASSES_ROOT;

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
