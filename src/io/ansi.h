// Windows-1252 text at the edges where Qt shows or takes it.
#pragma once

#include "base/types.h"

#include <QString>
#include <string_view>

// Every byte maps to one character and back: the five bytes that Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
QString ToQString(std::string_view text);

// Characters that Windows-1252 cannot hold become "?".
AnsiString FromQString(const QString& text);

// File names on this system are UTF-8 bytes; these convert an 8-bit name for the file system.
QString ToNativePath(const AnsiString& fileName);
AnsiString FromNativePath(const QString& path);
