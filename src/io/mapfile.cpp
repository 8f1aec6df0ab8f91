#include "io/mapfile.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/bmpfile.h"
#include "io/inputfile.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <cstdint>

namespace {

// The file's bytes, read by this program itself: at most MaxCompressedMapBytes, however large the
// file claims to be or turns out to be while it is read.
QByteArray ReadBounded(const AnsiString& fileName) {
    TInputFile opened(ToNativePath(fileName));
    if (!opened.IsOpen()) {
        // A missing file and a folder are reported by name alone, as for a bitmap.
        if (opened.Missing() || opened.IsFolder())
            throw EFOpenError("Cannot open file " + fileName);
        throw EFOpenError("Cannot open file " + fileName + ". " + opened.Failure());
    }
    if (opened.Size() > MaxCompressedMapBytes)
        throw EInvalidGraphic("Picture file is too large (more than " +
                              IntToStr(MaxCompressedMapBytes / (1024 * 1024)) +
                              " MB): " + fileName);
    std::string bytes;
    if (!opened.ReadAll(bytes, MaxCompressedMapBytes))
        throw EReadError("Cannot read file " + fileName + ". " + opened.Failure());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// PNG or JPEG, by the first bytes; nullptr for anything else.
const char* CompressedFormat(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    return nullptr;
}

// Every chunk of a PNG up to its end lies within the bytes. The decoder takes a chunk's length
// as it is stated and allocates it before reading, so a few hundred bytes that claim a text chunk
// of gigabytes would take gigabytes; bytes we hold whole can say at once that they are damaged.
bool PngChunksFit(const QByteArray& bytes) {
    constexpr qsizetype kSignature = 8;
    constexpr qsizetype kFraming = 12; // length, type, CRC
    qsizetype at = kSignature;
    while (at + kFraming <= bytes.size()) {
        const auto byte = [&](qsizetype i) {
            return std::uint32_t{static_cast<std::uint8_t>(bytes[i])};
        };
        const std::uint32_t length =
            byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (length > static_cast<std::uint64_t>(bytes.size() - at - kFraming))
            return false;
        if (bytes.mid(at + 4, 4) == "IEND")
            return true;
        at += kFraming + static_cast<qsizetype>(length);
    }
    // Cut short before its end: the decoder reports what it could not read.
    return true;
}

QImage ReadCompressedPicture(const AnsiString& fileName) {
    return DecodeMapPicture(ReadBounded(fileName), fileName);
}

} // namespace

QImage DecodeMapPicture(QByteArray bytes, const AnsiString& fileName) {
    const char* format = CompressedFormat(bytes);
    if (!format)
        throw EInvalidGraphic("Picture is neither PNG nor JPEG: " + fileName);
    const AnsiString invalid =
        AnsiString(format[0] == 'p' ? "PNG" : "JPEG") + " image is not valid";
    if (format[0] == 'p' && !PngChunksFit(bytes))
        throw EInvalidGraphic(invalid);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    // The header's size is checked before any pixel memory is taken.
    const QSize size = reader.size();
    if (!size.isValid())
        throw EInvalidGraphic(invalid);
    CheckPictureSize(size.width(), size.height());
    AllowLargestPicture();
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(invalid);
    if (image.format() != QImage::Format_RGB32)
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
    return image;
}

bool IsMapFileName(std::string_view fileName) {
    const AnsiString extension = ExtractFileExt(fileName);
    return std::any_of(kMapExtensions.begin(), kMapExtensions.end(),
                       [&](const char* known) { return SameText(extension, known); });
}

QImage ReadMapFile(const AnsiString& fileName) {
    const AnsiString extension = ExtractFileExt(fileName);
    if (SameText(extension, ".bmp"))
        return ReadBitmapFile(fileName);
    if (!IsMapFileName(fileName))
        throw EInvalidGraphic("Unknown picture file extension (" + extension + ")");
    return ReadCompressedPicture(fileName);
}
