#include "io/mapcopy.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 1 << 20;

AnsiString Quoted(const AnsiString& path) { return "\"" + path + "\""; }

AnsiString Reason(const QFileDevice& file) { return DisplayFromQString(file.errorString()); }

// Opened as every outside file is: a named pipe or a device is refused, never waited on.
bool OpenInput(QFile& file, const AnsiString& path, AnsiString& failure) {
    TInputFile input(ToNativePath(path));
    if (!input.IsOpen()) {
        failure = input.Failure();
        return false;
    }
    if (!file.open(input.Handle(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        failure = Reason(file);
        return false;
    }
    input.Release();
    return true;
}

bool SameBytes(const AnsiString& a, const AnsiString& b) {
    QFile first;
    QFile second;
    AnsiString failure;
    if (!OpenInput(first, a, failure) || !OpenInput(second, b, failure) ||
        first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        const QByteArray one = first.read(kChunk);
        if (one.isEmpty() || one != second.read(kChunk))
            return false;
    }
    return true;
}

// Moves the finished copy to its name unless that name is taken, in one step.
bool PlaceWithoutReplacing(const QByteArray& from, const QByteArray& to, int& error) {
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
    // File systems without that kind of rename still refuse a link to a name that exists.
    if (link(from.constData(), to.constData()) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

bool SameMapFile(const AnsiString& a, const AnsiString& b) {
    const QString first = QFileInfo(ToNativePath(a)).canonicalFilePath();
    if (!first.isEmpty() && first == QFileInfo(ToNativePath(b)).canonicalFilePath())
        return true;
    return SameBytes(a, b);
}

AnsiString CopyFileInto(const AnsiString& source, const AnsiString& folder) {
    const AnsiString target = IncludeTrailingPathDelimiter(folder) + ExtractFileName(source);
    const AnsiString failed = "Cannot copy " + Quoted(source) + " to " + Quoted(target) + ". ";
    if (!QDir().mkpath(ToNativePath(folder)))
        throw EFCreateError(failed + "The folder cannot be created");

    QFile input;
    AnsiString failure;
    if (!OpenInput(input, source, failure))
        throw EFCreateError(failed + failure);
    QTemporaryFile output(ToNativePath(IncludeTrailingPathDelimiter(folder)) +
                          QStringLiteral(".kelvoran-copy-XXXXXX"));
    if (!output.open())
        throw EFCreateError(failed + Reason(output));
    while (!input.atEnd()) {
        const QByteArray chunk = input.read(kChunk);
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            throw EWriteError(failed + Reason(input));
        if (output.write(chunk) != chunk.size())
            throw EWriteError(failed + Reason(output));
    }
    if (!output.flush() || fsync(output.handle()) != 0)
        throw EWriteError(failed + Reason(output));
    // A temporary file is private to its owner; the copy is an ordinary file like its neighbours.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(output.handle(), 0666 & ~mask);

    int error = 0;
    if (!PlaceWithoutReplacing(QFile::encodeName(output.fileName()),
                               QByteArray(target.data(), static_cast<qsizetype>(target.size())),
                               error))
        throw EWriteError(failed + (error == EEXIST ? AnsiString("A file of that name exists")
                                                    : AnsiString(std::strerror(error))));
    // After a link the temporary name still exists; the object removes it as it goes.
    return target;
}
