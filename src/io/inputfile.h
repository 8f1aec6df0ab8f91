// Opening a file the program reads from outside: boards, map pictures, recovery snapshots, the
// registry store, desktop entries, maps to copy. A name may turn out to be a named pipe, a device,
// a folder or a socket; opening one of those must neither wait for a writer that never comes nor
// read an endless stream, so only a regular file is ever opened for reading: it is checked before
// the open, opened without waiting, and checked again on the open file, since the name may have
// been replaced in between.
#pragma once

#include "base/types.h"

#include <QString>
#include <cstdint>
#include <string>

class TInputFile {
public:
    enum class Links { Follow, Refuse };

    // `path` is the system's own name. With Links::Refuse a symbolic link is not followed but
    // refused: for files in the program's own folders, where nobody should have put one.
    explicit TInputFile(const QString& path, Links links = Links::Follow);
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    // Nothing of that name (or a file where its folder should be), or a folder: what callers that
    // report those in their own words ask.
    bool Missing() const { return FMissing; }
    bool IsFolder() const { return FFolder; }
    // Why the file is not open or could not be read whole, as display text: the system's reason,
    // or what the name is instead of a file.
    const AnsiString& Failure() const { return FFailure; }

    int Handle() const { return FFd; }
    // The size when it was opened.
    std::int64_t Size() const { return FSize; }
    // Hands the open descriptor over to the caller, who closes it.
    int Release();

    // Reads the whole file into `bytes` when it holds at most `maxSize` bytes, never more than it
    // held when it was opened. False, with Failure() telling why, when it is larger, a read fails
    // or fewer bytes arrive.
    bool ReadAll(std::string& bytes, std::int64_t maxSize);

private:
    int FFd = -1;
    std::int64_t FSize = 0;
    bool FMissing = false;
    bool FFolder = false;
    AnsiString FFailure;
};
