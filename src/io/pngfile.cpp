#include "io/pngfile.h"

#include "io/outputfile.h"

#include <QImageWriter>

void WritePngFile(const QImage& image, const AnsiString& fileName) {
    OutputFile file(fileName);
    // Three channels of 8 bits, whatever the picture held: the same pixels a bitmap file gets.
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    QImageWriter writer(&file.Device(), "png");
    if (!writer.write(rgb))
        file.WriteFailed();
    file.Commit();
}
