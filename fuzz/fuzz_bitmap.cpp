// Feeds any bytes to the map bitmap reader (ReadBitmap, the reader behind every map a board
// opens). Besides the sanitizers it checks that
// - it refuses the bytes with EInvalidGraphic or returns a picture in QImage::Format_RGB32 of
//   the size its header gives, within the reader's size limits;
// - the same bytes read twice give the same pixels: none comes from memory the file did not fill;
// - a small accepted picture, written with WriteBitmapFile and read back, keeps every pixel.
#include "fuzzcheck.h"
#include "io/bmpfile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

std::int64_t HeaderWidth(const QByteArray& bytes) {
    const auto at = [&](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint32_t infoSize =
        at(14) | at(15) << 8 | at(16) << 16 | std::uint32_t{at(17)} << 24;
    if (infoSize == 12)
        return at(18) | at(19) << 8;
    return static_cast<std::int32_t>(at(18) | at(19) << 8 | at(20) << 16 |
                                     std::uint32_t{at(21)} << 24);
}

std::int64_t HeaderHeight(const QByteArray& bytes) {
    const auto at = [&](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint32_t infoSize =
        at(14) | at(15) << 8 | at(16) << 16 | std::uint32_t{at(17)} << 24;
    if (infoSize == 12)
        return at(20) | at(21) << 8;
    const auto height = static_cast<std::int32_t>(at(22) | at(23) << 8 | at(24) << 16 |
                                                  std::uint32_t{at(25)} << 24);
    return height < 0 ? -std::int64_t{height} : height;
}

bool Read(const QByteArray& bytes, QImage& image) {
    QBuffer buffer;
    buffer.setData(bytes);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    try {
        image = ReadBitmap(buffer);
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

const QString& Scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fuzz-bitmap-XXXXXX"));
    static const QString path = dir.path() + QStringLiteral("/written.bmp");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QImage image;
    if (!Read(bytes, image))
        return 0;

    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(image.format() == QImage::Format_RGB32);
    FUZZ_CHECK(bytes.size() >= 26);
    FUZZ_CHECK(image.width() == HeaderWidth(bytes));
    FUZZ_CHECK(image.height() == HeaderHeight(bytes));
    FUZZ_CHECK(image.width() <= MaxBitmapSide && image.height() <= MaxBitmapSide);
    FUZZ_CHECK(std::int64_t{image.width()} * image.height() <= MaxBitmapArea);

    QImage again;
    FUZZ_CHECK(Read(bytes, again));
    FUZZ_CHECK(again == image);

    if (std::int64_t{image.width()} * image.height() <= 4096) {
        const AnsiString path = QFile::encodeName(Scratch()).toStdString();
        WriteBitmapFile(image, path);
        const QImage back = ReadBitmapFile(path);
        FUZZ_CHECK(back == image);
    }
    return 0;
}
