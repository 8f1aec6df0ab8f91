/*
 * Checks, before a command line writes a picture or an animation, whether its name and the disk
 * allow it, and returns the reason in words or an empty string. RefusedPicture and
 * RefusedAnimation judge the extension first, then RefusedTarget stats the file through links and
 * compares device and inode with each board, so a board reached by another path is caught.
 * OutputProblem and NearestFolderProblem read the folder with stat and faccessat. MakeFolder is
 * the only function here that changes the disk, and it explains a failure in the same terms.
 */
#include "app/picturetarget.h"

#include "io/ansi.h"
#include "render/boardexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The suffix is the text after the last dot and is compared case-insensitively, so "PLAN.ZOL" and
// "a.tar.zlp" both count.
bool IsTacticsFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(QLatin1String("zol"), Qt::CaseInsensitive) == 0 ||
           suffix.compare(QLatin1String("zlp"), Qt::CaseInsensitive) == 0;
}

// A file's status, links followed, or the error that stat gave.
struct FileStatus {
    int Error = 0;
    struct stat Info {};
    // True when stat succeeded; Info holds real fields only then, so read it through -> only after
    // this test.
    explicit operator bool() const { return Error == 0; }
    const struct stat* operator->() const { return &Info; }
};

FileStatus StatOf(const QString& path) {
    // stat takes bytes, so the path is encoded for the file system; errno is read right after the
    // failed call, before anything else can change it.
    const QByteArray name = QFile::encodeName(path);
    FileStatus status;
    if (stat(name.constData(), &status.Info) != 0)
        status.Error = errno;
    return status;
}

// The error of a write check for the user that runs the program, or 0.
int WriteRefusal(const QString& path, int mode) {
    const QByteArray name = QFile::encodeName(path);
    // AT_EACCESS checks with the effective user and group IDs, the ones an open by this process
    // would be judged by.
    return faccessat(AT_FDCWD, name.constData(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

QString FolderOf(const QString& path) {
    // A relative path is resolved against the current directory and cleaned, so "out/../a.png"
    // gives the current directory itself.
    return QFileInfo(QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path)))
        .absolutePath();
}

// EACCES and EPERM both read as refusal; any other error falls back to the system's message.
QString WhyNotWritable(int error, const QString& folder) {
    if (error == EROFS)
        return QStringLiteral("the folder %1 is on a read-only file system").arg(folder);
    if (error == EACCES || error == EPERM)
        return QStringLiteral("permission to write in the folder %1 is refused").arg(folder);
    return QStringLiteral("the folder %1 cannot be written: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

// The nearest folder above `path` (or `path` itself) that exists, and why nothing can be made in
// it, or empty.
QString NearestFolderProblem(const QString& path) {
    // Climbs toward the root while stat fails, e.g. for /data/new/a/b with only /data present it
    // stats b, a, new, then /data. EACCES stops the climb, since an unreachable folder hides what
    // lies below it; at the root the parent equals the path and the loop ends.
    QString existing = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    FileStatus status = StatOf(existing);
    while (!status && status.Error != EACCES) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        existing = parent;
        status = StatOf(existing);
    }
    // A failure here is EACCES, or the root itself could not be stat'd.
    if (!status)
        return QStringLiteral("permission to reach the folder %1 is refused").arg(existing);
    if (!S_ISDIR(status->st_mode))
        return QStringLiteral("%1 is not a folder").arg(existing);
    // Making an entry needs both write and search permission on the folder.
    if (const int error = WriteRefusal(existing, W_OK | X_OK))
        return WhyNotWritable(error, existing);
    return {};
}

// A file named like a picture may be, through a link or another path, a board.
QString RefusedTarget(const QString& output, const QStringList& boards) {
    const FileStatus target = StatOf(output);
    if (!target)
        return {};
    // The target exists here, so canonicalFilePath resolves its links; a picture name that is a
    // link to plan.zol is refused by the real file's extension.
    const QString canonical = QFileInfo(output).canonicalFilePath();
    if (IsTacticsFileName(canonical))
        return QStringLiteral("it is the tactics file %1").arg(canonical);
    for (const QString& board : boards) {
        // Equal device and inode mean the same file, whatever path or hard link names it; a board
        // that cannot be stat'd is skipped.
        const FileStatus read = StatOf(board);
        if (read && read->st_dev == target->st_dev && read->st_ino == target->st_ino)
            return QStringLiteral("it is the board %1").arg(board);
    }
    return {};
}

} // namespace

QString RefusedPicture(const QString& output, const QStringList& boards) {
    if (IsTacticsFileName(output))
        return QStringLiteral("it has a tactics file's extension");
    // The name is judged before the disk is touched.
    if (!NamedImageFormat(FromNativePath(output))) {
        const QString suffix = QFileInfo(output).suffix();
        const QString formats = ToQString(NamedImageFormats());
        if (suffix.isEmpty())
            return QStringLiteral("it has no extension to name a format; use %1").arg(formats);
        return QStringLiteral("its extension .%1 names no format that Kelvoran writes; use %2")
            .arg(suffix, formats);
    }
    return RefusedTarget(output, boards);
}

QString RefusedAnimation(const QString& output, const QStringList& boards) {
    if (QFileInfo(output).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("its name does not end in .gif");
    return RefusedTarget(output, boards);
}

QString OutputProblem(const QString& output) {
    const QString folder = FolderOf(output);
    const FileStatus place = StatOf(folder);
    if (!place) {
        if (place.Error == ENOENT)
            return QStringLiteral("the folder %1 does not exist").arg(folder);
        if (place.Error == EACCES)
            return QStringLiteral("permission to reach the folder %1 is refused").arg(folder);
        // Other stat errors, such as a file in place of a folder higher up, are explained from the
        // nearest existing folder above.
        return NearestFolderProblem(folder);
    }
    if (!S_ISDIR(place->st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (const FileStatus existing = StatOf(output)) {
        if (S_ISDIR(existing->st_mode))
            return QStringLiteral("it is a folder");
        // An existing file is written where it is when its folder is closed.
        if (const int error = WriteRefusal(output, W_OK)) {
            if (error == EROFS)
                return QStringLiteral("it is on a read-only file system");
            if (error == EACCES || error == EPERM)
                return QStringLiteral("permission to write the file is refused");
        }
        return {};
    }
    // A new file needs write and search permission on its folder.
    if (const int error = WriteRefusal(folder, W_OK | X_OK))
        return WhyNotWritable(error, folder);
    return {};
}

QString MakeFolder(const QString& folder) {
    std::error_code error;
    // The error_code overload reports failure instead of throwing; the reason is then sought on
    // the disk, and the library's message is used only when that finds nothing.
    std::filesystem::create_directories(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (!error)
        return {};
    const QString problem = NearestFolderProblem(folder);
    return problem.isEmpty() ? QString::fromStdString(error.message()) : problem;
}
