// JPEG files written through libjpeg: baseline, three colour components, quality 90.
#pragma once

#include "base/types.h"

#include <QImage>
#include <memory>

// Writes a picture handed over a band of rows at a time, top row first; the picture is never
// needed whole. Throws EFCreateError when the file cannot be created, EJPEG ("JPEG error #<code>",
// the library's message code) when the encoder refuses the picture, and EWriteError when writing
// fails. The old file at that path is replaced only by Finish, once the new one is complete.
class JpegWriter {
public:
    JpegWriter(const AnsiString& fileName, int width, int height);
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // The next rows of the picture, in QImage::Format_RGB32 (or any format, converted row by
    // row), as wide as the picture.
    void WriteRows(const QImage& rows);
    void Finish();

private:
    struct State;
    std::unique_ptr<State> FState;
};

// A null image gives an empty file.
void WriteJpegFile(const QImage& image, const AnsiString& fileName);
