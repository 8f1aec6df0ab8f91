#include "io/outputfile.h"

#include "io/ansi.h"

#include <QSaveFile>

OutputFile::OutputFile(const AnsiString& fileName)
    : FFileName(fileName), FFile(std::make_unique<QSaveFile>(ToNativePath(fileName))) {
    // Writing in place would lose the old file on failure.
    FFile->setDirectWriteFallback(false);
    if (!FFile->open(QIODevice::WriteOnly))
        throw EFCreateError("Cannot create file " + fileName);
}

OutputFile::~OutputFile() {
    if (FFile->isOpen())
        FFile->cancelWriting();
}

bool OutputFile::TryWrite(const void* data, std::size_t size) noexcept {
    try {
        const auto* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            const qint64 put = FFile->write(bytes + done, static_cast<qint64>(size - done));
            if (put <= 0)
                return false;
            done += static_cast<std::size_t>(put);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (!TryWrite(data, size))
        WriteFailed();
}

QIODevice& OutputFile::Device() { return *FFile; }

void OutputFile::Commit() {
    // commit() does not notice when the last buffered bytes fail to go out, and would then put
    // the incomplete file in place of the old one.
    if (!FFile->flush() || !FFile->commit())
        WriteFailed();
}

// Qt's own error text for a failed write is mostly "Unknown error", so it is not passed on.
void OutputFile::WriteFailed() const { throw EWriteError("Cannot write file " + FFileName); }
