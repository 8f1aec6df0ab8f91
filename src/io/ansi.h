// The three kinds of 8-bit strings the program holds, and where each becomes a QString:
// - text (tokens, hints, the fields of a tactics file): Windows-1252, every byte one character;
// - paths: the system's own names, kept as the bytes the file system uses (UTF-8), so that every
//   Unicode file name reaches the file system unchanged; a path never passes through Windows-1252;
// - display text (message boxes and the status bar): UTF-8, because these show paths, and a path
//   may hold characters that no 8-bit code page has. Text from a file enters it through
//   AnsiToDisplay; a path enters it as it is.
#pragma once

#include "base/types.h"

#include <QString>
#include <string_view>

// Every byte maps to one character and back: the five bytes that Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
QString ToQString(std::string_view text);

// Characters that Windows-1252 cannot hold become "?".
AnsiString FromQString(const QString& text);

// True when every character can be held by Windows-1252, so that FromQString loses nothing.
bool FitsWindows1252(const QString& text);

// A path's bytes as Qt's file classes and dialogs take them, and back. Lossless for every name
// that is valid UTF-8.
QString ToNativePath(std::string_view path);
AnsiString FromNativePath(const QString& path);

// Display text as Qt shows it. Bytes that do not form valid UTF-8 (text that reached a message
// without AnsiToDisplay, or a file name in an older 8-bit encoding) show as Windows-1252 instead
// of as replacement characters.
QString DisplayToQString(std::string_view display);
AnsiString DisplayFromQString(const QString& text);
// Windows-1252 text as display text: the same characters, in UTF-8.
AnsiString AnsiToDisplay(std::string_view text);
