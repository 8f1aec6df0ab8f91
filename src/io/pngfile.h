// PNG files through Qt's PNG writer: 8 bits per colour channel, no alpha.
#pragma once

#include "base/types.h"

#include <QImage>

// The old file at that path is replaced only once the new one is complete. Throws EFCreateError
// when the file cannot be created and EWriteError when encoding or writing fails.
void WritePngFile(const QImage& image, const AnsiString& fileName);
