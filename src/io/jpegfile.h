// JPEG files written through libjpeg: baseline, three colour components, quality 90.
#pragma once

#include "base/types.h"

#include <QImage>

// A null image gives an empty file. The old file at that path is replaced only once the new one is
// complete. Throws EFCreateError when the file cannot be created, EJPEG ("JPEG error #<code>", the
// library's message code) when the encoder refuses the picture, and EWriteError when writing fails.
void WriteJpegFile(const QImage& image, const AnsiString& fileName);
