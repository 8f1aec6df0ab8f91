#include "io/inputfile.h"

#include "io/ansi.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AnsiString SystemReason(int error) {
    return DisplayFromQString(QString::fromLocal8Bit(std::strerror(error)));
}

// What a name is when it is no regular file, in the words a user knows.
AnsiString NotAFile(mode_t mode) {
    if (S_ISDIR(mode))
        return SystemReason(EISDIR);
    if (S_ISFIFO(mode))
        return "It is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "It is a device, not a file";
    if (S_ISSOCK(mode))
        return "It is a socket, not a file";
    if (S_ISLNK(mode))
        return "It is a symbolic link, not a file";
    return "It is not a file";
}

} // namespace

TInputFile::TInputFile(const QString& path, Links links) {
    const QByteArray native = QFile::encodeName(path);
    const bool follow = links == Links::Follow;
    // Asked of the name first, so that not even opening a device can have an effect of its own.
    struct stat named {};
    if ((follow ? ::stat(native.constData(), &named) : ::lstat(native.constData(), &named)) != 0) {
        FMissing = errno == ENOENT || errno == ENOTDIR;
        FFailure = SystemReason(errno);
        return;
    }
    if (!S_ISREG(named.st_mode)) {
        FFolder = S_ISDIR(named.st_mode);
        FFailure = NotAFile(named.st_mode);
        return;
    }
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    int fd = -1;
    do
        fd = ::open(native.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        FMissing = errno == ENOENT || errno == ENOTDIR;
        FFailure = !follow && errno == ELOOP ? NotAFile(S_IFLNK) : SystemReason(errno);
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        FFailure = SystemReason(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(opened.st_mode)) {
        FFolder = S_ISDIR(opened.st_mode);
        FFailure = NotAFile(opened.st_mode);
        ::close(fd);
        return;
    }
    // Reads of a regular file never wait anyway; blocking mode spares readers a retry loop.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FFd = fd;
    FSize = opened.st_size;
}

TInputFile::~TInputFile() {
    if (FFd >= 0)
        ::close(FFd);
}

int TInputFile::Release() {
    const int fd = FFd;
    FFd = -1;
    return fd;
}

bool TInputFile::ReadAll(std::string& bytes, std::int64_t maxSize) {
    bytes.clear();
    if (FFd < 0)
        return false;
    if (FSize > maxSize) {
        FFailure = "It is too large (" + std::to_string(FSize) + " bytes; at most " +
                   std::to_string(maxSize) + ")";
        return false;
    }
    const auto size = static_cast<std::size_t>(FSize);
    bytes.assign(size, '\0');
    std::size_t done = 0;
    // The system may hand out a large file in pieces; only an error or an early end is a failure.
    while (done < size) {
        const ssize_t got =
            ::pread(FFd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            FFailure = SystemReason(errno);
            bytes.clear();
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (done < size) {
        FFailure =
            "Only " + std::to_string(done) + " of " + std::to_string(size) + " bytes could be read";
        bytes.clear();
        return false;
    }
    return true;
}
