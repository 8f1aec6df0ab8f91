// Animated GIF files through giflib: every frame with a palette of its own, chosen by giflib's
// median cut for the colours that frame shows, and the whole animation looping for ever.
#pragma once

#include "base/types.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

class OutputFile;

// Writes the frames one after the other as they come, so only the frame in hand and the one
// before it are held. A frame stores only the rectangle in which it differs from the frame before
// (the rest of the picture stays as that frame left it); the first stores the whole picture. The
// file at that path is replaced only once Commit has written the whole animation; a writer dropped
// without Commit leaves the old file as it was.
class TGifWriter {
public:
    // Throws EFCreateError "Cannot create file <name>", and EWriteError when the size is more than
    // a GIF can hold (65535 pixels a side) or none.
    TGifWriter(const AnsiString& fileName, QSize size);
    ~TGifWriter();
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;

    // The picture must have the animation's size. The delay is in hundredths of a second, as a
    // GIF counts it. Throws EWriteError "Cannot write file <name>".
    void AddFrame(const QImage& picture, int delayCentiseconds);
    // Throws EWriteError.
    void Commit();

    int FrameCount() const { return FFrames; }
    // Where the last frame differed from the one before it, as stored.
    QRect LastChange() const { return FLastChange; }

private:
    struct Gif;
    [[noreturn]] void Failed() const;

    QSize FSize;
    std::unique_ptr<OutputFile> FFile;
    std::unique_ptr<Gif> FGif;
    QImage FPrevious;
    int FFrames = 0;
    QRect FLastChange;
};
