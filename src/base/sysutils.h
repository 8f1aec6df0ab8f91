// The run-time string and file-name functions the program calls, with their 8-bit semantics.
#pragma once

#include "base/types.h"

#include <cstdint>
#include <string_view>

AnsiString IntToStr(std::int32_t value);

// Reads a whole string as a 32-bit integer the way the run-time's StrToIntDef does: leading blanks,
// an optional sign, decimal digits or a "$"/"0x" hexadecimal number; anything else, or a value
// outside the 32-bit range, gives Default.
std::int32_t StrToIntDef(std::string_view text, std::int32_t Default);

// ASCII letters only; every other byte stays as it is.
AnsiString UpperCase(std::string_view text);
AnsiString LowerCase(std::string_view text);
// Compares ignoring the case of A to Z; <0, 0, >0 like strcmp on the upper-cased bytes.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// File names are the system's own names, kept as the bytes the file system holds (UTF-8 for every
// Unicode name). Only "/" separates folders here: ":" and "\" are characters of a name like any
// other, so "de:dust.bmp" and "a\b.bmp" are names, not paths.
bool IsPathDelimiter(char c);
AnsiString ExtractFilePath(std::string_view fileName); // up to and including the last separator
AnsiString ExtractFileName(std::string_view fileName); // after the last separator
AnsiString ExtractFileExt(std::string_view fileName);  // from the last "." after the last separator
AnsiString ChangeFileExt(std::string_view fileName, std::string_view extension);
AnsiString IncludeTrailingPathDelimiter(std::string_view path);
