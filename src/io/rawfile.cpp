/*
 * Wraps the positioned read and write calls and fsync in loops that retry on EINTR and carry on
 * after short transfers, so each caller gets all or failure, with errno giving the cause. The
 * positioned calls leave the descriptor's file offset alone.
 */
#include "io/rawfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// A write of zero bytes becomes EIO, so the loop cannot spin on a call that makes no progress.
bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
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

// The pieces are copied because a partial write advances them in place; each call sends at most
// IOV_MAX of them.
bool WriteAllAt(int fd, const iovec* pieces, std::size_t count, off_t offset) {
    std::vector<iovec> left(pieces, pieces + count);
    std::size_t first = 0;
    while (first < left.size()) {
        const int batch = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t put = pwritev(fd, left.data() + first, batch, offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        offset += put;
        // Past the pieces written whole, and into the one written in part.
        auto done = static_cast<std::size_t>(put);
        // Pieces of 4 and 6 bytes with 7 written: the first is passed whole, leaving done at 3,
        // and the second shrinks to its last 3 bytes.
        while (first < left.size() && done >= left[first].iov_len)
            done -= left[first++].iov_len;
        if (done > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
            left[first].iov_len -= done;
        }
    }
    return true;
}

// End of file stops early: a 10-byte file read with size 16 gives 10 bytes and true.
bool ReadAllAt(int fd, std::string& content, std::size_t size) {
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

bool SyncDescriptor(int fd) {
    while (fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// A folder that cannot be opened for lack of permission, or that refuses fsync with EINVAL or
// EROFS, counts as synced; errno is kept across close for the caller.
bool SyncFolderOf(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES;
    const bool synced = SyncDescriptor(fd) || errno == EINVAL || errno == EROFS;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

// "a" gives ".", "/a" gives "/", and "a/b/c" gives "a/b".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// "a/b" gives "b"; "a/" gives an empty name.
std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
