// Whole-file reading and writing for documents, with 8-bit file names.
#pragma once

#include "base/types.h"

#include <string>
#include <string_view>

// Reads the whole file in one go. EFOpenError when the file cannot be opened (a folder is no
// file); EReadError when fewer bytes arrive than the file's size. Both texts name the file.
std::string ReadWholeFile(const AnsiString& fileName);

// Replaces the file with `bytes` as a whole or not at all: the content goes to a temporary file in
// the same folder, which takes the file's place only once everything was written and flushed to
// disk. EFCreateError when the temporary file cannot be made; EWriteError when writing, flushing
// or the replacement fails. Both texts name the file. After a failure the old file is as it was
// and no temporary file is left behind.
void WriteWholeFile(const AnsiString& fileName, std::string_view bytes);
