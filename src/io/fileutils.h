// The file system's questions the program asks of a path.
#pragma once

#include "base/types.h"

bool FileExists(const AnsiString& fileName);
bool DirectoryExists(const AnsiString& dirName);
