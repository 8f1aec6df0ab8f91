#include "io/safefile.h"

#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/inputfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

AnsiString Quoted(const AnsiString& fileName) { return "\"" + fileName + "\""; }

AnsiString SystemReason(int error) {
    return DisplayFromQString(QString::fromLocal8Bit(std::strerror(error)));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

bool WriteAll(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t put = pwrite(fd, data, size, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
        offset += put;
    }
    return true;
}

bool ReadAll(int fd, std::string& content, std::size_t size) {
    content.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, content.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    return true;
}

bool SyncFile(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// A rename is on disk only once the folder that holds the name is. File systems that cannot sync
// a folder say so with EINVAL; they keep names by other means.
bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES;
    const bool synced = SyncFile(fd) || errno == EINVAL || errno == EROFS;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

bool CloseChecked(int& fd) {
    const int result = close(fd);
    fd = -1;
    // After EINTR the descriptor is gone on this system; the data were synced before.
    return result == 0 || errno == EINTR;
}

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
    const std::string base = "." + BaseNameOf(FTarget) + ".";
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate =
            folder + "/" + base + std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
        // The mode a new file gets from the user's umask; an existing file's is set below.
        FFd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd >= 0) {
            FTemporary = candidate;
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
        unlink(FTemporary.c_str());
        FTemporary.clear();
    }
}

void TSafeFileWriter::OpenInPlace(const struct stat& existing) {
    FInPlace = true;
    FFd = open(FTarget.c_str(), O_RDWR | O_CLOEXEC);
    if (FFd < 0)
        CreateFailed(errno);
    if (!ReadAll(FFd, FOldBytes, static_cast<std::size_t>(existing.st_size))) {
        const int error = errno;
        close(FFd);
        FFd = -1;
        CreateFailed(error);
    }
}

void TSafeFileWriter::Write(const void* data, std::size_t size) {
    if (FFd < 0 || FDone)
        WriteFailed(EBADF);
    if (FInPlace)
        FTouched = std::max(FTouched, FOffset + size);
    if (!WriteAll(FFd, static_cast<const char*>(data), size, static_cast<off_t>(FOffset)))
        WriteFailed(errno);
    FOffset += size;
}

void TSafeFileWriter::Commit() {
    if (FFd < 0 || FDone)
        WriteFailed(EBADF);
    if (FInPlace) {
        if (FOffset < FOldBytes.size()) {
            FTouched = FOldBytes.size();
            if (ftruncate(FFd, static_cast<off_t>(FOffset)) != 0)
                WriteFailed(errno);
        }
        if (!SyncFile(FFd))
            WriteFailed(errno);
        if (!CloseChecked(FFd))
            WriteFailed(errno);
        FDone = true;
        return;
    }
    if (!SyncFile(FFd) || !CloseChecked(FFd))
        WriteFailed(errno);
    if (rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        WriteFailed(errno);
    FTemporary.clear();
    FDone = true;
    if (!SyncFolder(FolderOf(FTarget)))
        WriteFailed(errno);
}

void TSafeFileWriter::Abort() noexcept {
    if (FDone)
        return;
    FDone = true;
    if (FInPlace) {
        RestoreOldBytes();
    } else if (!FTemporary.empty()) {
        unlink(FTemporary.c_str());
        FTemporary.clear();
    }
    if (FFd >= 0) {
        close(FFd);
        FFd = -1;
    }
}

void TSafeFileWriter::RestoreOldBytes() noexcept {
    if (FTouched == 0)
        return;
    int fd = FFd;
    if (fd < 0)
        fd = open(FTarget.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::size_t back = std::min(FTouched, FOldBytes.size());
    if (WriteAll(fd, FOldBytes.data(), back, 0) &&
        ftruncate(fd, static_cast<off_t>(FOldBytes.size())) == 0)
        SyncFile(fd);
    if (fd != FFd)
        close(fd);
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
