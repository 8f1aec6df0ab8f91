/*
 * Maps file extensions to image formats and writes a board's picture in the chosen one. The single
 * kNamedFormats table serves both the lookup and the message text. JPEG and BMP writers receive
 * bands from ComposeInBandsAhead, JPEG top first and BMP bottom first, and each writer's Finish
 * runs after the last band. PNG is composed whole and written in one call.
 */
#include "render/boardexport.h"

#include "base/sysutils.h"
#include "board/boarddocument.h"
#include "io/bmpfile.h"
#include "io/jpegfile.h"
#include "io/pngfile.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct NamedFormat {
    const char* Extension;
    ImageFormat Format;
};

// Extensions of one format must stay next to each other, because NamedImageFormats groups
// neighbouring entries under one format name.
constexpr NamedFormat kNamedFormats[] = {
    {".jpg", ImageFormat::Jpeg},  {".jpeg", ImageFormat::Jpeg}, {".jpe", ImageFormat::Jpeg},
    {".jfif", ImageFormat::Jpeg}, {".png", ImageFormat::Png},   {".bmp", ImageFormat::Bmp},
};

} // namespace

int ExportBandRows(int width) {
    constexpr std::int64_t kBandBytes = std::int64_t{2} << 20;
    // 2 MiB divided by 4 bytes per pixel times the width, minus 8, then kept between
    // kDefaultBandRows and 128. Example: a width of 4096 gives 2097152/16384 - 8 = 120 rows, and a
    // width of 1000 gives 516, which is held to 128.
    const std::int64_t rows = kBandBytes / (std::int64_t{4} * std::max(1, width)) - 8;
    return static_cast<int>(std::clamp<std::int64_t>(rows, kDefaultBandRows, 128));
}

std::optional<ImageFormat> NamedImageFormat(const AnsiString& fileName) {
    const AnsiString extension = ExtractFileExt(fileName);
    for (const NamedFormat& named : kNamedFormats)
        if (SameText(extension, named.Extension))
            return named.Format;
    return std::nullopt;
}

ImageFormat ImageFormatOf(const AnsiString& fileName) {
    return NamedImageFormat(fileName).value_or(ImageFormat::Bmp);
}

// Extensions of one format are joined by ", ", formats are separated by "; ", and the format's
// name follows its last extension: ".jpg, .jpeg, .jpe, .jfif (JPEG); .png (PNG); .bmp (BMP)".
AnsiString NamedImageFormats() {
    const auto nameOf = [](ImageFormat format) {
        switch (format) {
        case ImageFormat::Jpeg:
            return "JPEG";
        case ImageFormat::Png:
            return "PNG";
        case ImageFormat::Bmp:
            // Bmp breaks out of the switch to the return below, which also answers any other enum
            // value.
            break;
        }
        return "BMP";
    };
    AnsiString text;
    const std::size_t count = std::size(kNamedFormats);
    for (std::size_t i = 0; i < count; ++i) {
        const ImageFormat format = kNamedFormats[i].Format;
        if (i > 0)
            text += kNamedFormats[i - 1].Format == format ? ", " : "; ";
        text += kNamedFormats[i].Extension;
        if (i + 1 == count || kNamedFormats[i + 1].Format != format)
            text += AnsiString(" (") + nameOf(format) + ")";
    }
    return text;
}

void ExportBoardPicture(const board::Document& document, const AnsiString& fileName) {
    ExportBoardPicture(document, fileName, ImageFormatOf(fileName));
}

void ExportBoardPicture(const board::Document& document, const AnsiString& fileName,
                        ImageFormat format) {
    const int width = document.MapWidth();
    const int height = document.MapHeight();
    switch (format) {
    case ImageFormat::Jpeg: {
        JpegWriter writer(fileName, width, height);
        // The encoder works on one band while the next ones are drawn.
        ComposeInBandsAhead(document, ExportBandRows(width), BandOrder::TopFirst,
                            [&](const QImage& band, int) { writer.WriteRows(band); });
        writer.Finish();
        break;
    }
    case ImageFormat::Bmp: {
        BmpWriter writer(fileName, width, height);
        ComposeInBandsAhead(document, ExportBandRows(width), BandOrder::BottomFirst,
                            [&](const QImage& band, int) { writer.WriteRows(band); });
        writer.Finish();
        break;
    }
    case ImageFormat::Png:
        WritePngFile(ComposeWhole(document), fileName);
        break;
    }
}
