/*
 * Forwards writing and committing to an underlying file, keeping the name for messages.
 */
#include "io/outputfile.h"

#include "io/ansi.h"

OutputFile::OutputFile(const AnsiString& fileName)
    : FFileName(fileName), FFile(ToNativePath(fileName), fileName, TFileNaming::Bare) {}

// Any exception becomes false, so callers can check failure without unwinding.
bool OutputFile::TryWrite(const void* data, std::size_t size) noexcept {
    try {
        FFile.Write(data, size);
        return true;
    } catch (...) {
        return false;
    }
}

void OutputFile::Write(const void* data, std::size_t size) { FFile.Write(data, size); }

void OutputFile::Write(const iovec* pieces, std::size_t count) { FFile.Write(pieces, count); }

void OutputFile::Commit() { FFile.Commit(); }

// Always throws, naming the file.
void OutputFile::WriteFailed() const { throw EWriteError("Cannot write file " + FFileName); }
