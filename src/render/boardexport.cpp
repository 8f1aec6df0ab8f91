#include "render/boardexport.h"

#include "base/sysutils.h"
#include "board/boarddocument.h"
#include "io/bmpfile.h"
#include "io/jpegfile.h"
#include "io/pngfile.h"

ImageFormat ImageFormatOf(const AnsiString& fileName) {
    const AnsiString extension = ExtractFileExt(fileName);
    for (const char* jpeg : {".jpg", ".jpeg", ".jpe", ".jfif"})
        if (SameText(extension, jpeg))
            return ImageFormat::Jpeg;
    if (SameText(extension, ".png"))
        return ImageFormat::Png;
    return ImageFormat::Bmp;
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
        ComposeInBands(document, kDefaultBandRows, BandOrder::TopFirst,
                       [&](const QImage& band, int) { writer.WriteRows(band); });
        writer.Finish();
        break;
    }
    case ImageFormat::Bmp: {
        BmpWriter writer(fileName, width, height);
        ComposeInBands(document, kDefaultBandRows, BandOrder::BottomFirst,
                       [&](const QImage& band, int) { writer.WriteRows(band); });
        writer.Finish();
        break;
    }
    case ImageFormat::Png:
        WritePngFile(ComposeWhole(document), fileName);
        break;
    }
}
