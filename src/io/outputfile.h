// The one way pictures reach the disk: the program's safe writer, with the short messages that
// picture files always had ("Cannot create file <name>", "Cannot write file <name>"). Until
// Commit, the old file at that path stays as it was; an output dropped without Commit leaves
// nothing behind.
#pragma once

#include "base/types.h"
#include "io/safefile.h"

#include <cstddef>

class OutputFile {
public:
    // Throws EFCreateError "Cannot create file <name>".
    explicit OutputFile(const AnsiString& fileName);

    // Throws EWriteError "Cannot write file <name>".
    void Write(const void* data, std::size_t size);
    void Write(const iovec* pieces, std::size_t count);
    // False instead of throwing, for writers called back from C code that must not unwind.
    bool TryWrite(const void* data, std::size_t size) noexcept;
    // Throws EWriteError.
    void Commit();
    [[noreturn]] void WriteFailed() const;
    const AnsiString& FileName() const { return FFileName; }

private:
    AnsiString FFileName;
    TSafeFileWriter FFile;
};
