#include "io/safefile.h"

#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/inputfile.h"
#include "io/rawfile.h"
#include "io/savejournal.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

AnsiString Quoted(const AnsiString& fileName) { return "\"" + fileName + "\""; }

AnsiString SystemReason(int error) {
    return DisplayFromQString(QString::fromLocal8Bit(std::strerror(error)));
}

// Saving through a link must change what the link points to, never replace the link itself.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0)
            return path;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path; // a loop: opening it reports the system's own error
}

bool CloseChecked(int& fd) {
    const int result = close(fd);
    fd = -1;
    // After EINTR the descriptor is gone on this system; the data were synced before.
    return result == 0 || errno == EINTR;
}

// Temporary names carry the writer's process id, so that a later writer can tell which of them
// were left by a process that is gone.
const std::string kTemporarySuffix = ".tmp";

std::string TemporaryName(const std::string& target) {
    // Room for what the name gets around it within the system's 255 bytes.
    const std::string base = BaseNameOf(target).substr(0, 200);
    char unique[32];
    std::snprintf(unique, sizeof unique, "%ld-%08x", static_cast<long>(getpid()),
                  QRandomGenerator::global()->generate());
    return FolderOf(target) + "/." + base + "." + unique + kTemporarySuffix;
}

// The process that made a temporary of ours under this name, or 0 when the name is none of ours.
pid_t WriterOf(const std::string& name) {
    if (name.size() < 2 + kTemporarySuffix.size() || name.front() != '.' ||
        name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                     kTemporarySuffix) != 0)
        return 0;
    const std::string stem = name.substr(0, name.size() - kTemporarySuffix.size());
    const std::size_t dot = stem.rfind('.');
    const std::size_t dash = stem.rfind('-');
    if (dot == 0 || dot == std::string::npos || dash == std::string::npos || dash < dot + 2 ||
        stem.size() - dash - 1 != 8)
        return 0;
    const std::string pid = stem.substr(dot + 1, dash - dot - 1);
    const std::string unique = stem.substr(dash + 1);
    if (pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos ||
        unique.find_first_not_of("0123456789abcdef") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::stol(pid));
}

// A writer killed before its commit may leave a named temporary behind. Ours are removed once
// their process is gone and nobody holds their lock (as a writer in another process namespace,
// under the same number, would).
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const pid_t writer = WriterOf(entry->d_name);
        if (writer <= 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirFd, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// A large file's bytes are sent on to the disk while the rest is still being made, a piece of this
// size at a time, so that the sync at the commit finds little left to write; it still waits for
// every byte. Pieces this large keep the file in few extents.
constexpr std::size_t kWritebackPiece = std::size_t{1} << 20;

// A file made without a name gets one at commit through /proc.
bool NamelessFilesCanBeLinked() { return access("/proc/self/fd", X_OK) == 0; }

} // namespace

std::string ReadWholeFile(const AnsiString& fileName) {
    TInputFile file(ToNativePath(fileName));
    if (!file.IsOpen())
        throw EFOpenError("Cannot open file " + Quoted(fileName) + ". " + file.Failure());
    std::string content;
    if (!file.ReadAll(content, zol::kMaxFileSize))
        throw EReadError("Cannot read file " + Quoted(fileName) + ". " + file.Failure());
    return content;
}

void WriteWholeFile(const AnsiString& fileName, std::string_view bytes) {
    TSafeFileWriter file(ToNativePath(fileName), fileName);
    file.Write(bytes);
    file.Commit();
}

TSafeFileWriter::TSafeFileWriter(const QString& path, const AnsiString& nameInMessages,
                                 TFileNaming naming)
    : FName(nameInMessages), FNaming(naming),
      FTarget(FollowLinks(QFile::encodeName(path).toStdString())) {
    struct stat existing {};
    if (stat(FTarget.c_str(), &existing) != 0) {
        if (errno != ENOENT)
            CreateFailed(errno);
        OpenReplacement(nullptr);
        return;
    }
    if (S_ISDIR(existing.st_mode))
        CreateFailed(EISDIR);
    if (!S_ISREG(existing.st_mode))
        CreateFailed(EINVAL);
    // A file the user may not write stays as it is, even where the folder would allow replacing it.
    if (faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0)
        CreateFailed(errno);
    if (existing.st_nlink == 1) {
        OpenReplacement(&existing);
        if (FFd >= 0)
            return;
    }
    OpenInPlace(existing);
}

TSafeFileWriter::~TSafeFileWriter() { Abort(); }

void TSafeFileWriter::OpenReplacement(const struct stat* existing) {
    const std::string folder = FolderOf(FTarget);
    RemoveStaleTemporaries(folder);
    // Without a name, a killed process leaves nothing behind.
    if (NamelessFilesCanBeLinked()) {
        // The mode a new file gets from the user's umask; an existing file's is set below.
        FFd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        FNameless = FFd >= 0;
    }
    // The lock tells a later writer that this one is still at work, once the file has a name.
    if (FFd >= 0)
        flock(FFd, LOCK_EX | LOCK_NB);
    int error = 0;
    for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
        const std::string candidate = TemporaryName(FTarget);
        FFd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd >= 0) {
            FTemporary = candidate;
            flock(FFd, LOCK_EX | LOCK_NB);
            break;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    if (FFd < 0) {
        // An existing file in a folder that takes no new files is written where it is.
        if (existing != nullptr)
            return;
        CreateFailed(error);
    }
    if (existing == nullptr)
        return;
    // Owner and group first: changing them clears the set-user and set-group bits.
    if (fchown(FFd, existing->st_uid, existing->st_gid) != 0 ||
        fchmod(FFd, existing->st_mode & 07777) != 0) {
        close(FFd);
        FFd = -1;
        FNameless = false;
        if (!FTemporary.empty())
            unlink(FTemporary.c_str());
        FTemporary.clear();
    }
}

void TSafeFileWriter::OpenInPlace(const struct stat& existing) {
    FInPlace = true;
    FIdentity = existing;
    FFd = open(FTarget.c_str(), O_RDWR | O_CLOEXEC);
    if (FFd < 0)
        CreateFailed(errno);
    if (!ReadAllAt(FFd, FOldBytes, static_cast<std::size_t>(existing.st_size))) {
        const int error = errno;
        close(FFd);
        FFd = -1;
        CreateFailed(error);
    }
}

void TSafeFileWriter::KeepOldBytes() {
    if (FJournal)
        return;
    FJournal = TSaveJournal::Create(JournalFolder(), FTarget, FIdentity, FOldBytes);
    if (!FJournal) {
        const int error = errno;
        Abort();
        if (FNaming == TFileNaming::Bare)
            throw EWriteError("Cannot write file " + FName);
        throw EWriteError(
            "Cannot write file " + Quoted(FName) + ". Its old content could not be kept in " +
            Quoted(FromNativePath(JournalFolder())) + " first: " + SystemReason(error));
    }
    Step("journal");
}

void TSafeFileWriter::Step(std::string_view step) {
    if (FStepHook)
        FStepHook(step);
}

void TSafeFileWriter::Write(const void* data, std::size_t size) {
    if (FFd < 0 || FDone)
        WriteFailed(EBADF);
    if (FInPlace) {
        KeepOldBytes();
        FTouched = std::max(FTouched, FOffset + size);
    }
    if (!WriteAllAt(FFd, static_cast<const char*>(data), size, static_cast<off_t>(FOffset)))
        WriteFailed(errno);
    FOffset += size;
    if (FOffset - FWrittenBack >= kWritebackPiece)
        StartWriteback();
}

void TSafeFileWriter::Write(const iovec* pieces, std::size_t count) {
    if (FFd < 0 || FDone)
        WriteFailed(EBADF);
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
        size += pieces[i].iov_len;
    if (FInPlace) {
        KeepOldBytes();
        FTouched = std::max(FTouched, FOffset + size);
    }
    if (!WriteAllAt(FFd, pieces, count, static_cast<off_t>(FOffset)))
        WriteFailed(errno);
    FOffset += size;
    if (FOffset - FWrittenBack >= kWritebackPiece)
        StartWriteback();
}

void TSafeFileWriter::StartWriteback() {
    // Only a start: whether it fails or not, Commit syncs the whole file and reports a failure.
    sync_file_range(FFd, static_cast<off_t>(FWrittenBack),
                    static_cast<off_t>(FOffset - FWrittenBack), SYNC_FILE_RANGE_WRITE);
    FWrittenBack = FOffset;
}

void TSafeFileWriter::Commit() {
    if (FFd < 0 || FDone)
        WriteFailed(EBADF);
    if (FInPlace) {
        if (FOffset < FOldBytes.size()) {
            KeepOldBytes();
            FTouched = FOldBytes.size();
            if (ftruncate(FFd, static_cast<off_t>(FOffset)) != 0)
                WriteFailed(errno);
        }
        if (!SyncDescriptor(FFd))
            WriteFailed(errno);
        Step("synced");
        if (!CloseChecked(FFd))
            WriteFailed(errno);
        FDone = true;
        if (FJournal)
            FJournal->Remove();
        return;
    }
    if (!SyncDescriptor(FFd))
        WriteFailed(errno);
    if (FNameless)
        LinkNameless();
    if (!CloseChecked(FFd))
        WriteFailed(errno);
    Step("named");
    if (rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        WriteFailed(errno);
    FTemporary.clear();
    FDone = true;
    if (!SyncFolderOf(FolderOf(FTarget)))
        WriteFailed(errno);
}

// A name cannot be linked over an existing one: the file gets a fresh name of its own, and the
// rename puts it in place at once, as for a named temporary.
void TSafeFileWriter::LinkNameless() {
    const std::string self = "/proc/self/fd/" + std::to_string(FFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TemporaryName(FTarget);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FTemporary = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    WriteFailed(errno);
}

void TSafeFileWriter::Abort() noexcept {
    if (FDone)
        return;
    FDone = true;
    if (FInPlace) {
        // Where the old bytes could not be put back, the journal stays for the next start.
        if (RestoreOldBytes() && FJournal)
            FJournal->Remove();
    } else if (!FTemporary.empty()) {
        unlink(FTemporary.c_str());
        FTemporary.clear();
    }
    if (FFd >= 0) {
        close(FFd);
        FFd = -1;
    }
}

bool TSafeFileWriter::RestoreOldBytes() noexcept {
    if (FTouched == 0)
        return true;
    int fd = FFd;
    if (fd < 0)
        fd = open(FTarget.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t back = std::min(FTouched, FOldBytes.size());
    const bool restored = WriteAllAt(fd, FOldBytes.data(), back, 0) &&
                          ftruncate(fd, static_cast<off_t>(FOldBytes.size())) == 0 &&
                          SyncDescriptor(fd);
    if (fd != FFd)
        close(fd);
    return restored;
}

void TSafeFileWriter::CreateFailed(int error) const {
    if (FNaming == TFileNaming::Bare)
        throw EFCreateError("Cannot create file " + FName);
    throw EFCreateError("Cannot create file " + Quoted(FName) + ". " + SystemReason(error));
}

void TSafeFileWriter::WriteFailed(int error) {
    Abort();
    // Qt's picture writers never gave a reason; the board's messages always did.
    if (FNaming == TFileNaming::Bare)
        throw EWriteError("Cannot write file " + FName);
    throw EWriteError("Cannot write file " + Quoted(FName) + ". " + SystemReason(error));
}
