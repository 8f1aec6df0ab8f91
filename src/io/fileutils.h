// The file system's questions the program asks of a path.
#pragma once

#include "base/types.h"

bool FileExists(const AnsiString& fileName);
bool DirectoryExists(const AnsiString& dirName);

// The name as an absolute path: a relative one is taken in the current folder, byte for byte,
// without its leading "./". A name given on the command line is relative to where the program was
// started, but the board keeps it, and dialogs take names in their own folders; the current folder
// may also change. Unchanged when it is absolute or empty, or when the current folder is gone.
AnsiString ExpandFileName(const AnsiString& fileName);
