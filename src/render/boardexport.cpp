#include "render/boardexport.h"

#include "base/sysutils.h"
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

void ExportBoardPicture(const BoardScene& scene, const AnsiString& fileName) {
    ExportBoardPicture(scene, fileName, ImageFormatOf(fileName));
}

void ExportBoardPicture(const BoardScene& scene, const AnsiString& fileName, ImageFormat format) {
    switch (format) {
    case ImageFormat::Jpeg: {
        JpegWriter writer(fileName, scene.Width, scene.Height);
        ComposeInBands(scene, kDefaultBandRows, BandOrder::TopFirst,
                       [&](const QImage& band, int) { writer.WriteRows(band); });
        writer.Finish();
        break;
    }
    case ImageFormat::Bmp: {
        BmpWriter writer(fileName, scene.Width, scene.Height);
        ComposeInBands(scene, kDefaultBandRows, BandOrder::BottomFirst,
                       [&](const QImage& band, int) { writer.WriteRows(band); });
        writer.Finish();
        break;
    }
    case ImageFormat::Png:
        WritePngFile(ComposeWhole(scene), fileName);
        break;
    }
}
