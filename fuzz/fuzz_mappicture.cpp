// Feeds any bytes to the PNG and JPEG map reader (DecodeMapPicture, behind every map a board opens
// that is no bitmap). Besides the sanitizers it checks that
// - it refuses the bytes with EInvalidGraphic or returns a picture in QImage::Format_RGB32 within
//   the map size limits;
// - only bytes that start as a PNG or a JPEG are ever accepted;
// - the same bytes read twice give the same pixels.
#include "fuzzcheck.h"
#include "io/bmpfile.h"
#include "io/mapfile.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

bool Read(const QByteArray& bytes, QImage& image) {
    try {
        image = DecodeMapPicture(bytes, "fuzz");
        return true;
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QImage image;
    if (!Read(bytes, image))
        return 0;

    FUZZ_CHECK(bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xFF\xD8\xFF"));
    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(image.format() == QImage::Format_RGB32);
    FUZZ_CHECK(image.width() <= MaxBitmapSide && image.height() <= MaxBitmapSide);
    FUZZ_CHECK(std::int64_t{image.width()} * image.height() <= MaxBitmapArea);

    QImage again;
    FUZZ_CHECK(Read(bytes, again));
    FUZZ_CHECK(again == image);
    return 0;
}
