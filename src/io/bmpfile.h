// Windows bitmap files: maps are read from them and composed boards are written to them.
#pragma once

#include "base/types.h"

#include <QImage>
#include <cstdint>

// Larger bitmaps are refused before any pixel memory is taken: no side longer than MaxBitmapSide,
// and no more pixels than MaxBitmapArea, which a square of MaxBitmapAreaSide holds.
constexpr int MaxBitmapSide = 16384;
constexpr int MaxBitmapAreaSide = 8192;
constexpr std::int64_t MaxBitmapArea = std::int64_t{MaxBitmapAreaSide} * MaxBitmapAreaSide;

// Returns the picture in QImage::Format_RGB32. Throws EFOpenError naming the file when it cannot be
// opened, and EInvalidGraphic when it is no bitmap this program can show. The header is checked
// against the file's real size before any pixel memory is taken, so a damaged or hostile file
// cannot make the reader allocate for pixels that are not there. Run-length compressed bitmaps
// are read too; a few bytes of them may claim any size, so only the size limits above bound the
// memory they take: at most about one picture beyond the file.
//
// Also read: the 52- and 56-byte info headers (bit masks inside the header) that paint programs
// write, and uncompressed files whose last row lacks its padding bytes.
QImage ReadBitmapFile(const AnsiString& fileName);

// Writes an uncompressed bitmap, 32 bits per pixel, bottom row first; a null image gives an empty
// file. The old file at that path is replaced only once the new one is complete. Throws
// EFCreateError when the file cannot be created and EWriteError when writing it fails.
void WriteBitmapFile(const QImage& image, const AnsiString& fileName);
