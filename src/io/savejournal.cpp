#include "io/savejournal.h"

#include "format/journalformat.h"
#include "io/ansi.h"
#include "io/rawfile.h"
#include "io/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const std::string kJournalSuffix = ".journal";

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Like mkdir -p, but the reason for a failure stays in errno. The user's own state, for the user
// alone.
bool MakeFolders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::vector<std::string> JournalNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (EndsWith(name, kJournalSuffix))
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Content that is about to be overwritten, or that belongs to no file any more, is kept under the
// protected file's name, so that the user recognises it.
QString KeepAside(const std::string& protectedPath, std::string_view bytes) {
    const QString folder = InterruptedFolder();
    if (!QDir().mkpath(folder))
        return {};
    const QFileInfo name(QFile::decodeName(QByteArray::fromStdString(BaseNameOf(protectedPath))));
    const QString stem =
        name.completeBaseName().isEmpty() ? name.fileName() : name.completeBaseName();
    const QString suffix = name.completeBaseName().isEmpty() || name.suffix().isEmpty()
                               ? QString()
                               : QStringLiteral(".") + name.suffix();
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = folder + QStringLiteral("/") + stem +
                                  QStringLiteral("-interrupted") +
                                  (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix;
        if (QFileInfo::exists(candidate))
            continue;
        try {
            TSafeFileWriter file(candidate, FromNativePath(candidate));
            file.Write(bytes);
            file.Commit();
            return candidate;
        } catch (const Exception&) {
            return {};
        }
    }
    return {};
}

bool SameFile(const struct stat& info, const journal::Journal& entry) {
    return S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_dev) == entry.Device &&
           static_cast<std::uint64_t>(info.st_ino) == entry.Inode;
}

// The protected file, opened for writing back, under its journalled name or under the name the user
// opens it by; -1 when neither is that file any more.
int OpenProtected(const journal::Journal& entry, const std::string& alsoTry, int& error) {
    error = 0;
    for (const std::string& path : {entry.Path, alsoTry}) {
        if (path.empty())
            continue;
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP && error == 0)
                error = errno;
            continue;
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && SameFile(info, entry)) {
            error = 0;
            return fd;
        }
        close(fd);
    }
    return -1;
}

// True when the journal has done its work and may go.
bool RollBack(const journal::Journal& entry, const std::string& alsoTry, TInterruptedSave& save) {
    using TOutcome = TInterruptedSave::TOutcome;
    int error = 0;
    const int fd = OpenProtected(entry, alsoTry, error);
    if (fd < 0) {
        save.Outcome = error == 0 ? TOutcome::FileGone : TOutcome::NotRestored;
        save.Reason = error == 0 ? std::string() : std::strerror(error);
        save.KeptAside = KeepAside(entry.Path, entry.OldContent);
        // Once the old content is safe elsewhere, the journal has nothing left to do.
        return !save.KeptAside.isEmpty();
    }
    struct stat info {};
    std::string current;
    if (fstat(fd, &info) != 0 || !ReadAllAt(fd, current, static_cast<std::size_t>(info.st_size))) {
        save.Outcome = TOutcome::NotRestored;
        save.Reason = std::strerror(errno);
        close(fd);
        return false;
    }
    if (current == entry.OldContent) {
        // Killed before the first byte changed, or put back already.
        close(fd);
        save.Outcome = TOutcome::Restored;
        save.Path.clear();
        return true;
    }
    save.Outcome = TOutcome::Restored;
    save.KeptAside = KeepAside(entry.Path, current);
    if (!WriteAllAt(fd, entry.OldContent.data(), entry.OldContent.size(), 0) ||
        ftruncate(fd, static_cast<off_t>(entry.OldContent.size())) != 0 || !SyncDescriptor(fd)) {
        save.Outcome = TOutcome::NotRestored;
        save.Reason = std::strerror(errno);
        close(fd);
        return false;
    }
    close(fd);
    return true;
}

} // namespace

QString StateFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/kelvoran");
}

QString JournalFolder() { return StateFolder() + QStringLiteral("/journal"); }

QString InterruptedFolder() { return StateFolder() + QStringLiteral("/interrupted"); }

TSaveJournal::TSaveJournal(std::string path, std::string folder, int fd)
    : FPath(std::move(path)), FFolder(std::move(folder)), FFd(fd) {}

TSaveJournal::~TSaveJournal() {
    if (FFd >= 0)
        close(FFd);
}

std::unique_ptr<TSaveJournal> TSaveJournal::Create(const QString& folder, const std::string& target,
                                                   const struct stat& identity,
                                                   std::string_view oldContent) {
    if (!MakeFolders(Native(folder)))
        return nullptr;
    journal::Journal entry;
    entry.Device = static_cast<std::uint64_t>(identity.st_dev);
    entry.Inode = static_cast<std::uint64_t>(identity.st_ino);
    entry.Path = target;
    entry.OldContent.assign(oldContent);
    const std::string bytes = journal::Encode(entry);
    entry.OldContent.clear();

    const std::string native = Native(folder);
    std::string path;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        path = native + "/" + std::to_string(getpid()) + "-" +
               QString::number(QRandomGenerator::global()->generate(), 16).toStdString() +
               kJournalSuffix;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return nullptr;
    }
    if (fd < 0)
        return nullptr;
    // Nobody else can hold the lock of a file made a moment ago.
    flock(fd, LOCK_EX);
    if (!WriteAllAt(fd, bytes.data(), bytes.size(), 0) || !SyncDescriptor(fd) ||
        !SyncFolderOf(native)) {
        const int error = errno;
        unlink(path.c_str());
        close(fd);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<TSaveJournal>(new TSaveJournal(path, native, fd));
}

void TSaveJournal::Remove() noexcept {
    unlink(FPath.c_str());
    // A journal that came back after a power cut would undo a save that had finished.
    SyncFolderOf(FFolder);
    close(FFd);
    FFd = -1;
}

std::vector<TInterruptedSave> RollBackInterruptedSaves(const QString& folder, const QString& only) {
    std::vector<TInterruptedSave> found;
    struct stat wanted {};
    const std::string onlyPath = only.isEmpty() ? std::string() : Native(only);
    // A file that cannot be looked at is left to the reader, which says why.
    if (!onlyPath.empty() && stat(onlyPath.c_str(), &wanted) != 0)
        return found;
    const std::string native = Native(folder);
    for (const std::string& name : JournalNames(native)) {
        const std::string path = native + "/" + name;
        const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // A save under way holds its journal's lock; a journal removed meanwhile has no links.
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
            fstat(fd, &info) != 0 || info.st_nlink == 0) {
            close(fd);
            continue;
        }
        std::string bytes;
        journal::Journal entry;
        if (!ReadAllAt(fd, bytes, static_cast<std::size_t>(info.st_size))) {
            close(fd);
            continue;
        }
        if (!journal::Decode(bytes, entry)) {
            // Cut short before it was on disk: the file was not touched yet.
            unlink(path.c_str());
            close(fd);
            continue;
        }
        bytes.clear();
        if (!onlyPath.empty() && (entry.Device != static_cast<std::uint64_t>(wanted.st_dev) ||
                                  entry.Inode != static_cast<std::uint64_t>(wanted.st_ino))) {
            close(fd);
            continue;
        }
        TInterruptedSave save;
        save.Path = entry.Path;
        if (RollBack(entry, onlyPath, save)) {
            unlink(path.c_str());
            SyncFolderOf(native);
        }
        close(fd);
        if (!save.Path.empty())
            found.push_back(std::move(save));
    }
    return found;
}
