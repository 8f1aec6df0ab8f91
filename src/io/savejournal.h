// The rollback journal of saves that overwrite a file in place. Before the first byte of such a
// file changes, its old content goes to a journal in the user's state folder, synced; the journal
// is removed once the new content is on disk. A journal still there at the next start, or when the
// file is next opened, belongs to a save that was cut short: the file is put back as it was, and
// what the interrupted save had written is kept aside. Paths are the system's own bytes.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

// $XDG_STATE_HOME/kelvoran, or ~/.local/state/kelvoran without it.
QString StateFolder();
// Where journals live: <state>/journal.
QString JournalFolder();
// Where content that an interrupted save left, or that had nowhere else to go, is kept:
// <state>/interrupted.
QString InterruptedFolder();

// One journal, held by the save it protects for as long as that save runs. The lock on it tells a
// second instance that the save is still under way; the system drops it when the process ends.
class TSaveJournal {
public:
    // Writes the journal of `target` (links followed, `identity` its stat) holding `oldContent`,
    // synced together with its folder entry, creating the folder when needed. Returns nullptr with
    // errno set when it cannot.
    static std::unique_ptr<TSaveJournal> Create(const QString& folder, const std::string& target,
                                                const struct stat& identity,
                                                std::string_view oldContent);
    // Closes the journal; the file stays unless Remove ran.
    ~TSaveJournal();
    TSaveJournal(const TSaveJournal&) = delete;
    TSaveJournal& operator=(const TSaveJournal&) = delete;

    // The protected file holds whole content again: the journal goes, and its folder is synced.
    void Remove() noexcept;

private:
    TSaveJournal(std::string path, std::string folder, int fd);
    std::string FPath;
    std::string FFolder;
    int FFd;
};

// What was found of one save that was cut short.
struct TInterruptedSave {
    enum class TOutcome {
        // The file holds its old content again; KeptAside holds what the save had written.
        Restored,
        // The file is gone or is another file now; KeptAside holds its old content.
        FileGone,
        // The old content could not be written back; Reason says why. The journal stays, and the
        // next start tries again.
        NotRestored,
    };
    TOutcome Outcome = TOutcome::Restored;
    std::string Path; // the protected file
    // Where the set-aside content went; empty when it could not be kept.
    QString KeptAside;
    std::string Reason;
};

// Rolls back every interrupted save whose journal lies in `folder` and whose process is gone.
// With `only`, just the saves of that file (by identity: any of its names finds them). Journals
// that were cut short themselves protect nothing and are removed without a word; a save whose
// file still holds its old content is dropped without a word too.
std::vector<TInterruptedSave> RollBackInterruptedSaves(const QString& folder,
                                                       const QString& only = QString());
