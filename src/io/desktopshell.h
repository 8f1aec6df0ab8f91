// The desktop side of the file type registration on Linux desktops. File managers know nothing of
// the registry store, so its ".zol" and ".zlp" keys are mirrored into freedesktop entries in the
// user's data folder ($XDG_DATA_HOME, or ~/.local/share), the only place written:
//
// - mime/packages/kelvoran.xml: a MIME type with its glob for each extension that names our type;
// - applications/kelvoran-files.desktop: the entry that opens those MIME types with the program,
//   hidden from the menus; its id differs from the installed entry's (kelvoran.desktop), which a
//   desktop would otherwise hide behind it;
// - applications/kelvoran-zlp.desktop: only while ".zlp" opens with another command than ".zol".
//
// An extension is mirrored only while its default value names our type ("Kelvoran.zol" for ".zol",
// "Kelvoran.zlp" for ".zlp", in any letter case) and that type's key exists. The entry's Exec line
// comes from the type's Shell\Open\Command, which the registration writes as "<program>" "%1"; a
// command of any other form is not taken apart: the running program's own path is used instead.
// Entries that no longer match the registry are removed, and so is a kelvoran.desktop that an
// earlier version wrote in the data folder.
#pragma once

#include "base/types.h"
#include "io/registry.h"

#include <QString>
#include <QStringList>

struct TDesktopEntriesUpdate {
    // Some entry was written or removed; unchanged entries are not rewritten.
    bool Changed = false;
    // The desktop database tools that were started, by name.
    QStringList ToolsRun;
};

// Reads the type keys through the given wrapper (its root key is set to HKEY_CLASSES_ROOT and its
// current key is closed afterwards), writes the entries atomically and then, when something changed
// or a database is missing, runs update-mime-database and update-desktop-database on the data
// folder if they are installed. The tools' failures and timeouts are ignored: the entries are in
// place anyway. Raises EFCreateError or EWriteError when an entry cannot be written.
TDesktopEntriesUpdate UpdateDesktopEntries(TRegistry& registry, const AnsiString& programPath,
                                           int toolTimeoutMs = 20000);

// The Exec value of a desktop entry that opens one file with the given program, exactly as it is
// written in the entry: the path, quoted by the desktop entry rules when it holds a character they
// reserve, then %f.
QString DesktopEntryExec(const QString& programPath);

// Throws Exception when the program's path cannot be written into an open command: when it is
// empty (the system could not tell it as text) or not valid UTF-8. A registration then writes
// nothing rather than a command that opens nothing.
void CheckProgramPath(const AnsiString& programPath);

// Invitation links to live boards ("kelvoran:ws://..."): an entry in the user's data folder,
// applications/kelvoran-live.desktop, that opens x-scheme-handler/kelvoran with the program, the
// link being its only argument; and the program as the scheme's default in the user's
// mimeapps.list, set only where no application is named for the scheme yet. update-desktop-database
// runs as for the file types. True when something was written. Raises as UpdateDesktopEntries.
bool RegisterInvitationLinks(const AnsiString& programPath, int toolTimeoutMs = 20000);
