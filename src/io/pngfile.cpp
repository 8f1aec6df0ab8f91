#include "io/pngfile.h"

#include "io/outputfile.h"

#include <QBuffer>
#include <QImageWriter>

void WritePngFile(const QImage& image, const AnsiString& fileName) {
    OutputFile file(fileName);
    // Three channels of 8 bits, whatever the picture held: the same pixels a bitmap file gets.
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    // Qt's writer wants a device; the encoded bytes then go through the safe writer in one piece.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "png");
    if (!writer.write(rgb))
        file.WriteFailed();
    file.Write(encoded.data().constData(), static_cast<std::size_t>(encoded.data().size()));
    file.Commit();
}
