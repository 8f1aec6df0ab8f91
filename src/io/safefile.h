// The one way the program writes a file (boards, pictures, the registry store, desktop entries),
// and whole-file reading for documents.
#pragma once

#include "base/types.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/uio.h>

// Reads a whole tactics file in one go. EFOpenError when the file cannot be opened, or is no
// regular file (a folder, a named pipe, a device); EReadError when it is larger than a board can
// be (zol::kMaxFileSize) or fewer bytes arrive than its size. Both texts name the file.
std::string ReadWholeFile(const AnsiString& fileName);

// Replaces the file with `bytes` as a whole or not at all, as TSafeFileWriter does.
void WriteWholeFile(const AnsiString& fileName, std::string_view bytes);

class TSaveJournal;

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
// is written in place instead. Before its first byte changes, its old bytes go to a journal in the
// user's state folder (see io/savejournal.h), so that even a killed process leaves either the old
// or the new content; they are also kept in memory and written back on any failure. A symbolic
// link is followed and stays a link. A file that exists but may not be written is refused, as is
// a folder.
//
// The temporary file has no name while it is written, where the file system allows that; it gets
// one just before the rename. Where it needs a name from the start, the name carries the process
// id, and a later writer in the same folder removes those whose process is gone.
//
// Commit flushes every byte, syncs the file and, after a rename, its folder; only then does it
// return. EFCreateError when the file cannot be opened or made; EWriteError when a write, the
// journal, the sync or the replacement fails. After any failure, and when the writer is dropped
// without Commit, the old file is as it was and no temporary file is left.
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
    // The pieces one after the other, as one write.
    void Write(const iovec* pieces, std::size_t count);
    void Commit();
    // Drops what was written; the old file stays. Never fails.
    void Abort() noexcept;

    // Called at the points where a crash test stops the process. In place: "journal" (the old
    // bytes are on disk, the file not touched yet) and "synced" (the new content is on disk, the
    // journal still there); by a rename: "named" (the replacement is whole under its temporary
    // name, just before the rename).
    void SetStepHook(std::function<void(std::string_view step)> hook) {
        FStepHook = std::move(hook);
    }

private:
    void OpenReplacement(const struct stat* existing);
    void OpenInPlace(const struct stat& existing);
    void KeepOldBytes();
    void LinkNameless();
    void Step(std::string_view step);
    void StartWriteback();
    bool RestoreOldBytes() noexcept;
    [[noreturn]] void CreateFailed(int error) const;
    [[noreturn]] void WriteFailed(int error);

    AnsiString FName;
    TFileNaming FNaming;
    std::string FTarget;    // the file itself, symbolic links followed
    std::string FTemporary; // the replacement's name; empty in place and while it has none
    int FFd = -1;
    bool FNameless = false; // the replacement has no name yet
    bool FInPlace = false;
    bool FDone = false;
    std::string FOldBytes;        // in place: the content before the first write
    std::size_t FOffset = 0;      // where the next byte goes
    std::size_t FWrittenBack = 0; // bytes before this are on their way to the disk already
    std::size_t FTouched = 0;     // in place: how far the old bytes may have been overwritten
    struct stat FIdentity {};     // in place: the file as found
    std::unique_ptr<TSaveJournal> FJournal;
    std::function<void(std::string_view)> FStepHook;
};
