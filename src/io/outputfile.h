// The one way pictures reach the disk: the bytes go to a temporary file beside the target, which
// takes the target's place only once everything was written and flushed. Until Commit, the old
// file at that path stays as it was; an output dropped without Commit leaves nothing behind.
#pragma once

#include "base/types.h"

#include <cstddef>
#include <memory>

class QIODevice;
class QSaveFile;

class OutputFile {
public:
    // Throws EFCreateError "Cannot create file <name>".
    explicit OutputFile(const AnsiString& fileName);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Throws EWriteError "Cannot write file <name>".
    void Write(const void* data, std::size_t size);
    // False instead of throwing, for writers called back from C code that must not unwind.
    bool TryWrite(const void* data, std::size_t size) noexcept;
    // For writers that take a device; their failures are found at Commit or by the caller.
    QIODevice& Device();
    // Throws EWriteError.
    void Commit();
    [[noreturn]] void WriteFailed() const;
    const AnsiString& FileName() const { return FFileName; }

private:
    AnsiString FFileName;
    std::unique_ptr<QSaveFile> FFile;
};
