#include "io/snapshotstore.h"

#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/inputfile.h"
#include "io/safefile.h"
#include "io/savejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSnapshotSuffix = QStringLiteral(".snapshot");
const QString kLockSuffix = QStringLiteral(".lock");

// The lock is held on an open file that is still the one under its name: a lock file that another
// instance removed meanwhile would protect nothing.
int LockOpenFile(const QString& path, bool createNew) {
    const QByteArray native = QFile::encodeName(path);
    const int flags = O_RDWR | O_CLOEXEC | O_CREAT | (createNew ? O_EXCL : 0);
    const int fd = ::open(native.constData(), flags, 0600);
    if (fd < 0)
        return -1;
    struct stat opened {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
        ::stat(native.constData(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void SyncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The largest snapshot this program writes: its fixed parts, two paths the system can open, a map
// name a file can have, and the largest board that is read. Reading stops there, so a snapshot
// that is huge, sparse or endless costs no more than a board could.
constexpr std::int64_t kMaxSnapshotSize = 4096 + 2 * PATH_MAX + NAME_MAX + zol::kMaxFileSize;

// Only a regular file of its own is read: the recovery folder is the program's, and a link or a
// named pipe there was put by someone else.
std::string ReadFile(const QString& path, bool& ok) {
    TInputFile file(path, TInputFile::Links::Refuse);
    std::string bytes;
    ok = file.ReadAll(bytes, kMaxSnapshotSize);
    return bytes;
}

} // namespace

QString SnapshotFolder() { return StateFolder() + QStringLiteral("/recovery"); }

TSnapshotLock::TSnapshotLock(QString folder, QString id, int fd)
    : FFolder(std::move(folder)), FId(std::move(id)), FFd(fd) {}

TSnapshotLock::~TSnapshotLock() { ::close(FFd); }

QString TSnapshotLock::SnapshotPath() const { return FFolder + "/" + FId + kSnapshotSuffix; }

QString TSnapshotLock::LockPath() const { return FFolder + "/" + FId + kLockSuffix; }

std::unique_ptr<TSnapshotLock> TSnapshotLock::CreateNew(const QString& folder) {
    if (!QDir().mkpath(folder))
        throw EFCreateError("Cannot create folder \"" + FromNativePath(folder) + "\"");
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString id = QStringLiteral("%1-%2")
                               .arg(::getpid())
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        const int fd = LockOpenFile(folder + "/" + id + kLockSuffix, true);
        if (fd >= 0)
            return std::unique_ptr<TSnapshotLock>(new TSnapshotLock(folder, id, fd));
        if (errno != EEXIST)
            throw EFCreateError("Cannot create file \"" + FromNativePath(folder + "/" + id) +
                                kLockSuffix.toStdString() + "\". " + std::strerror(errno));
    }
    throw EFCreateError("Cannot create a lock file in \"" + FromNativePath(folder) + "\"");
}

std::unique_ptr<TSnapshotLock> TSnapshotLock::TryTake(const QString& folder, const QString& id) {
    const int fd = LockOpenFile(folder + "/" + id + kLockSuffix, false);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<TSnapshotLock>(new TSnapshotLock(folder, id, fd));
}

void TSnapshotLock::RemoveFiles() {
    QFile::remove(SnapshotPath());
    // A writer killed between naming its temporary file and renaming it leaves that file beside
    // the snapshot, hidden, under the snapshot's name.
    const QDir dir(FFolder);
    const QStringList leftovers{FId + kSnapshotSuffix + ".*", "." + FId + kSnapshotSuffix + ".*"};
    for (const QString& leftover : dir.entryList(leftovers, QDir::Files | QDir::Hidden))
        QFile::remove(FFolder + "/" + leftover);
    QFile::remove(LockPath());
}

std::vector<TAbandonedSnapshot> TakeAbandonedSnapshots(const QString& folder) {
    std::vector<TAbandonedSnapshot> found;
    const QDir dir(folder);
    if (!dir.exists())
        return found;
    QSet<QString> ids;
    // Named pipes and devices too: one named as a snapshot is set aside and reported like any
    // other snapshot that cannot be read.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.endsWith(kLockSuffix))
            ids.insert(name.chopped(kLockSuffix.size()));
        else if (name.endsWith(kSnapshotSuffix))
            ids.insert(name.chopped(kSnapshotSuffix.size()));
    }
    for (const QString& id : ids) {
        std::unique_ptr<TSnapshotLock> lock = TSnapshotLock::TryTake(folder, id);
        if (!lock)
            continue;
        if (!QFileInfo::exists(lock->SnapshotPath())) {
            // Its instance ended with nothing to keep.
            lock->RemoveFiles();
            continue;
        }
        TAbandonedSnapshot entry;
        bool read = false;
        const std::string bytes = ReadFile(lock->SnapshotPath(), read);
        snapshot::Snapshot content;
        if (read && snapshot::Decode(bytes, content))
            entry.Content = std::move(content);
        entry.Lock = std::move(lock);
        found.push_back(std::move(entry));
    }
    return found;
}

QString KeepAside(TSnapshotLock& lock) {
    const QString aside = lock.SnapshotPath().chopped(kSnapshotSuffix.size()) + ".unreadable";
    QFile::remove(aside);
    if (!QFile::rename(lock.SnapshotPath(), aside))
        return lock.SnapshotPath();
    return aside;
}

void WriteSnapshotFile(const QString& path, std::string_view bytes) {
    // The one atomic writer of the program; the rename is made durable by syncing the folder.
    WriteWholeFile(FromNativePath(path), bytes);
    SyncFolder(QFileInfo(path).absolutePath());
}

TSnapshotWriter::TSnapshotWriter(std::function<void(const std::string&)> done)
    : FDone(std::move(done)) {}

TSnapshotWriter::~TSnapshotWriter() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TSnapshotWriter::Write(const QString& path, snapshot::Snapshot content) {
    {
        std::lock_guard lock(FMutex);
        FPending = Job{false, path, std::move(content)};
        // The thread starts with the first write: a window that is only looked at needs none.
        if (!FThread.joinable())
            FThread = std::thread([this] { Run(); });
    }
    FWake.notify_all();
}

void TSnapshotWriter::Remove(const QString& path) {
    {
        std::lock_guard lock(FMutex);
        FPending.reset();
        QFile::remove(path);
        // A write under way would put the file back when it ends.
        if (FBusy)
            FPending = Job{true, path, {}};
    }
    FWake.notify_all();
}

void TSnapshotWriter::WaitIdle() {
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return !FBusy && !FPending; });
}

void TSnapshotWriter::Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || FPending; });
        if (!FPending) {
            if (FStopping)
                return;
            continue;
        }
        Job job = std::move(*FPending);
        FPending.reset();
        FBusy = true;
        lock.unlock();
        std::string failure;
        if (job.Remove) {
            QFile::remove(job.Path);
        } else {
            try {
                WriteSnapshotFile(job.Path, snapshot::Encode(job.Content));
            } catch (const std::exception& error) {
                failure = error.what();
                if (failure.empty())
                    failure = "Unknown error";
            }
        }
        if (!job.Remove && FDone)
            FDone(failure);
        lock.lock();
        FBusy = false;
        if (!FPending)
            FIdle.notify_all();
    }
}
