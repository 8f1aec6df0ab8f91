/*
 * Sizes, loads and saves bitmaps, loads files into the picture holder whose OnChange the image
 * control watches, and writes JPEG files from a shared image.
 */
#include "render/bitmap.h"

#include "base/sysutils.h"
#include "io/bmpfile.h"
#include "io/jpegfile.h"
#include "io/mapfile.h"

// The canvas keeps FImage's address. Later assignments to FImage keep that address, so drawing on
// the canvas always changes this bitmap's current pixels.
TBitmap::TBitmap() { FCanvas.BindImage(&FImage); }

void TBitmap::SetSize(int width, int height) {
    // A side of zero or less leaves a null image, so Empty() reports true.
    if (width <= 0 || height <= 0) {
        FImage = QImage();
        return;
    }
    QImage image(width, height, QImage::Format_RGB32);
    // A null QImage from the constructor means its pixels could not be allocated.
    if (image.isNull())
        throw EOutOfResources("Not enough memory for a picture of " + IntToStr(width) + " x " +
                              IntToStr(height) + " pixels");
    image.fill(Qt::white);
    FImage = std::move(image);
}

void TBitmap::LoadFromFile(const AnsiString& fileName) {
    // PNG and JPEG by their extension; anything else is read as a bitmap.
    FImage = IsMapFileName(fileName) ? ReadMapFile(fileName) : ReadBitmapFile(fileName);
}

void TBitmap::SaveToFile(const AnsiString& fileName) const { WriteBitmapFile(FImage, fileName); }

void TBitmap::Assign(const TBitmap& source) { FImage = source.FImage; }

void TPicture::LoadFromFile(const AnsiString& fileName) {
    const AnsiString extension = ExtractFileExt(fileName);
    // The extension is checked before anything is read. The bitmap is swapped in, and OnChange
    // run, only after the load succeeded.
    if (!IsMapFileName(fileName))
        throw EInvalidGraphic("Unknown picture file extension (" + extension + ")");
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    FBitmap = std::move(bitmap);
    if (OnChange)
        OnChange();
}

void TJPEGImage::SaveToFile(const AnsiString& fileName) const { WriteJpegFile(FImage, fileName); }
