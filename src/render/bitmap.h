// Pictures: bitmaps with a canvas of their own, the picture holder of an image control, and the
// JPEG image object that hands a bitmap to libjpeg.
#pragma once

#include "render/graphics.h"

#include <QImage>
#include <functional>
#include <memory>

class TBitmap : public TObject {
public:
    TBitmap();
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    bool Empty() const { return FImage.isNull(); }
    // A new size starts all white, in the display's pixel format.
    void SetSize(int width, int height);
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;
    void Assign(const TBitmap& source);
    TCanvas* Canvas() { return &FCanvas; }
    const QImage& Image() const { return FImage; }

private:
    QImage FImage;
    TCanvas FCanvas;
};

class TPicture : public TObject {
public:
    // Picks the format by the file's extension; when loading fails the old picture stays.
    void LoadFromFile(const AnsiString& fileName);
    int Width() const { return FBitmap ? FBitmap->Width() : 0; }
    int Height() const { return FBitmap ? FBitmap->Height() : 0; }
    TBitmap* Bitmap() const { return FBitmap.get(); }
    std::function<void()> OnChange;

private:
    std::unique_ptr<TBitmap> FBitmap;
};

class TJPEGImage : public TObject {
public:
    // Shares the bitmap's pixels; nothing is copied until the rows are compressed one by one.
    void Assign(const TBitmap& bitmap) { FImage = bitmap.Image(); }
    void SaveToFile(const AnsiString& fileName) const;

private:
    QImage FImage;
};
