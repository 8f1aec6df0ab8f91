#include "io/safefile.h"

#include "io/ansi.h"

#include <QFile>
#include <QSaveFile>

namespace {

AnsiString Quoted(const AnsiString& fileName) { return "\"" + fileName + "\""; }

AnsiString Reason(const QFileDevice& file) { return DisplayFromQString(file.errorString()); }

} // namespace

std::string ReadWholeFile(const AnsiString& fileName) {
    QFile file(ToNativePath(fileName));
    // Unbuffered: the bytes go straight into the string, with no second copy in Qt's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EFOpenError("Cannot open file " + Quoted(fileName) + ". " + Reason(file));

    const qint64 size = file.size();
    std::string content(static_cast<std::size_t>(size), '\0');
    qint64 done = 0;
    // The system may hand out a large file in pieces; only an error or an early end is a failure.
    while (done < size) {
        const qint64 got = file.read(content.data() + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    if (done < size) {
        const AnsiString reason = file.error() != QFileDevice::NoError
                                      ? Reason(file)
                                      : "Only " + std::to_string(done) + " of " +
                                            std::to_string(size) + " bytes could be read";
        throw EReadError("Cannot read file " + Quoted(fileName) + ". " + reason);
    }
    return content;
}

void WriteWholeFile(const AnsiString& fileName, std::string_view bytes) {
    QSaveFile file(ToNativePath(fileName));
    // Writing in place would lose the old content on failure, which is what this function exists
    // to prevent; a folder that does not allow new files is a failure instead.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create file " + Quoted(fileName) + ". " + Reason(file));

    qint64 done = 0;
    const auto size = static_cast<qint64>(bytes.size());
    while (done < size) {
        const qint64 put = file.write(bytes.data() + done, size - done);
        if (put <= 0)
            break;
        done += put;
    }
    if (done < size) {
        const AnsiString reason = Reason(file);
        // Dropping the save file without commit removes the temporary file.
        file.cancelWriting();
        throw EWriteError("Cannot write file " + Quoted(fileName) + ". " + reason);
    }
    // commit() does not notice when writing out the last buffered bytes fails: flush first.
    if (!file.flush()) {
        const AnsiString reason = Reason(file);
        file.cancelWriting();
        throw EWriteError("Cannot write file " + Quoted(fileName) + ". " + reason);
    }
    if (!file.commit())
        throw EWriteError("Cannot write file " + Quoted(fileName) + ". " + Reason(file));
}
