// The one way the program writes a file (boards, pictures, the registry store, desktop entries),
// and whole-file reading for documents.
#pragma once

#include "base/types.h"

#include <QString>
#include <string>
#include <string_view>
#include <sys/stat.h>

// Reads a whole tactics file in one go. EFOpenError when the file cannot be opened, or is no
// regular file (a folder, a named pipe, a device); EReadError when it is larger than a board can
// be (zol::kMaxFileSize) or fewer bytes arrive than its size. Both texts name the file.
std::string ReadWholeFile(const AnsiString& fileName);

// Replaces the file with `bytes` as a whole or not at all, as TSafeFileWriter does.
void WriteWholeFile(const AnsiString& fileName, std::string_view bytes);

// How failures name the file: documents and the program's own files quote the name and add the
// system's reason; pictures name it bare, as picture files have always been reported.
enum class TFileNaming { QuotedWithReason, Bare };

// Writes one file, streamed in pieces, so that it ends up either completely written and on disk,
// or exactly as it was before.
//
// The file keeps its identity: when the file exists, the new content goes to a temporary file in
// the same folder that takes over the file's owner, group and mode and replaces it by a rename,
// but only where all of that can be carried over. A file with a second hard link, one whose
// owner or group this user cannot give to a new file, or one in a folder this user cannot write
// is written in place instead; its old bytes are kept in memory and written back on any failure.
// A symbolic link is followed and stays a link. A file that exists but may not be written is
// refused, as is a folder.
//
// Commit flushes every byte, syncs the file and, after a rename, its folder; only then does it
// return. EFCreateError when the file cannot be opened or made; EWriteError when a write, the
// sync or the replacement fails. After any failure, and when the writer is dropped without
// Commit, the old file is as it was and no temporary file is left.
class TSafeFileWriter {
public:
    // `path` is the system's own name; `nameInMessages` is how failures name the file.
    TSafeFileWriter(const QString& path, const AnsiString& nameInMessages,
                    TFileNaming naming = TFileNaming::QuotedWithReason);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    void Commit();
    // Drops what was written; the old file stays. Never fails.
    void Abort() noexcept;

private:
    void OpenReplacement(const struct stat* existing);
    void OpenInPlace(const struct stat& existing);
    void RestoreOldBytes() noexcept;
    [[noreturn]] void CreateFailed(int error) const;
    [[noreturn]] void WriteFailed(int error);

    AnsiString FName;
    TFileNaming FNaming;
    std::string FTarget;    // the file itself, symbolic links followed
    std::string FTemporary; // the replacement while it is written; empty when in place
    int FFd = -1;
    bool FInPlace = false;
    bool FDone = false;
    std::string FOldBytes;    // in place: the content before the first write
    std::size_t FOffset = 0;  // where the next byte goes
    std::size_t FTouched = 0; // in place: how far the old bytes may have been overwritten
};
