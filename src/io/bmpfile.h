// Windows bitmap files: maps are read from them and composed boards are written to them.
#pragma once

#include "base/types.h"

#include <QIODevice>
#include <QImage>
#include <cstdint>
#include <memory>

// Larger bitmaps are refused before any pixel memory is taken: no side longer than MaxBitmapSide,
// and no more pixels than MaxBitmapArea, which a square of MaxBitmapAreaSide holds.
constexpr int MaxBitmapSide = 16384;
constexpr int MaxBitmapAreaSide = 8192;
constexpr std::int64_t MaxBitmapArea = std::int64_t{MaxBitmapAreaSide} * MaxBitmapAreaSide;

// Throws EInvalidGraphic, with the size in its text, for a picture size outside the limits above
// or one without pixels. A negative height (rows stored top first) counts as its absolute value.
void CheckPictureSize(std::int64_t width, std::int64_t height);
// Lets Qt's image readers take a picture as large as the limits allow; only ever raises their
// allocation limit, so a larger one set elsewhere stays.
void AllowLargestPicture();

// Returns the picture in QImage::Format_RGB32. Throws EFOpenError naming the file when it cannot be
// opened, and EInvalidGraphic when it is no bitmap this program can show. The header is checked
// against the file's real size before any pixel memory is taken, so a damaged or hostile file
// cannot make the reader allocate for pixels that are not there. Run-length compressed bitmaps
// are read too; a few bytes of them may claim any size, so only the size limits above bound the
// memory they take: at most about one picture beyond the file.
//
// Also read: the 52- and 56-byte info headers (bit masks inside the header) that paint programs
// write, and uncompressed files whose last row lacks its padding bytes.
// A named pipe, a device or anything else that is no regular file is refused with EFOpenError
// before any byte is read.
QImage ReadBitmapFile(const AnsiString& fileName);

// The same reader on bytes from anywhere: `source` is open for reading, can seek, and knows its
// size. Throws EInvalidGraphic.
QImage ReadBitmap(QIODevice& source);

// Writes an uncompressed bitmap, 32 bits per pixel, of a picture handed over a band of rows at a
// time, bottom band first, as the file stores the bottom row first; the picture is never needed
// whole. Throws EFCreateError when the file cannot be created, EInvalidGraphic when the picture is
// too large for the format, and EWriteError when writing fails. The old file at that path is
// replaced only by Finish, once the new one is complete.
class BmpWriter {
public:
    BmpWriter(const AnsiString& fileName, int width, int height);
    ~BmpWriter();
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;

    // The rows just above those written before (the picture's last rows first), as wide as the
    // picture, top row of the band first, in QImage::Format_RGB32 (others are converted).
    void WriteRows(const QImage& rows);
    void Finish();

private:
    struct State;
    std::unique_ptr<State> FState;
};

// Writes an uncompressed bitmap, 32 bits per pixel, bottom row first; a null image gives an empty
// file. The old file at that path is replaced only once the new one is complete. Throws
// EFCreateError when the file cannot be created and EWriteError when writing it fails.
void WriteBitmapFile(const QImage& image, const AnsiString& fileName);
