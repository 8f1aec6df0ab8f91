// Keeping a map picked from anywhere reachable: a copy in a maps folder that never replaces a file.
#pragma once

#include "base/types.h"

// True when both names reach the same file, or two files with the same bytes: either way a board
// shows the same picture.
bool SameMapFile(const AnsiString& a, const AnsiString& b);

// Copies the file into the folder under its own name and returns the copy's path. The folder is
// made when missing. A file of that name already there is never replaced: the copy appears
// complete under its name or not at all. EFCreateError or EWriteError, naming both files, when
// the copy cannot be made.
AnsiString CopyFileInto(const AnsiString& source, const AnsiString& folder);
