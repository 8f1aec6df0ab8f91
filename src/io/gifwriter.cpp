/*
 * Encodes an animation through giflib's write callback, which gathers bytes in Gif::Pending and
 * passes them to an OutputFile in large pieces. The constructor writes the screen description and
 * the loop block. Each AddFrame compares the picture with the previous frame, quantizes only the
 * changed rectangle to a palette of its own and writes it after a graphics control block. Commit
 * closes giflib so the trailer goes out, flushes the last bytes and commits the file. Every
 * failure goes through Failed, which does not return.
 */
#include "io/gifwriter.h"

#include "io/outputfile.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// giflib hands its bytes over a few at a time; they reach the file in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

// A GIF counts sizes and places in 16 bits.
constexpr int kMaxSide = 65535;

// Where the two pictures differ; empty when they are the same.
QRect Changed(const QImage& before, const QImage& now) {
    // Both pictures are RGB32 of the same size, as AddFrame keeps them. Equal rows are skipped
    // whole; a differing row only needs scanning up to the current left and right bounds, so with
    // width 10, a row differing at columns 3 and 6 then one differing at 1 gives left 1, right 6.
    int top = -1;
    int bottom = -1;
    int left = now.width();
    int right = -1;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        if (std::memcmp(a, b, static_cast<std::size_t>(now.width()) * sizeof(QRgb)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        while (x < left && a[x] == b[x])
            ++x;
        left = std::min(left, x);
        int end = now.width() - 1;
        while (end > right && a[end] == b[end])
            --end;
        right = std::max(right, end);
    }
    if (top < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// giflib's UserData points here, so Collect finds the pending bytes and the output file.
struct TGifWriter::Gif {
    GifFileType* File = nullptr;
    OutputFile* Output = nullptr;
    std::string Pending;
    bool WriteFailed = false;

    // After one failed write, later bytes are dropped and this keeps returning false.
    bool Flush() {
        if (!Pending.empty() && !WriteFailed)
            WriteFailed = !Output->TryWrite(Pending.data(), Pending.size());
        Pending.clear();
        return !WriteFailed;
    }
    // Ends giflib's part, whatever state it is in; true when the trailer went out.
    bool Close() {
        // The handle is cleared whether or not closing succeeded, so the destructor never closes
        // it twice.
        if (!File)
            return true;
        int error = 0;
        const bool closed = EGifCloseFile(File, &error) == GIF_OK;
        File = nullptr;
        return closed;
    }
    ~Gif() { Close(); }

    // Returning 0 instead of length tells giflib the write failed; bytes wait until 256 KiB have
    // gathered.
    static int Collect(GifFileType* file, const GifByteType* bytes, int length) {
        auto* gif = static_cast<Gif*>(file->UserData);
        if (gif->WriteFailed || length < 0)
            return 0;
        gif->Pending.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        if (gif->Pending.size() >= kPiece && !gif->Flush())
            return 0;
        return length;
    }
};

TGifWriter::TGifWriter(const AnsiString& fileName, QSize size)
    : FSize(size), FGif(std::make_unique<Gif>()) {
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide ||
        size.height() > kMaxSide)
        throw EWriteError("Cannot write file " + fileName + ": a GIF picture is 1 to 65535 " +
                          "pixels a side");
    FFile = std::make_unique<OutputFile>(fileName);
    FGif->Output = FFile.get();
    int error = 0;
    FGif->File = EGifOpen(FGif.get(), Gif::Collect, &error);
    if (!FGif->File)
        Failed();
    // The extensions written below need the GIF89 header.
    EGifSetGifVersion(FGif->File, true);
    // No palette for the whole file: each frame brings its own.
    if (EGifPutScreenDesc(FGif->File, size.width(), size.height(), 8, 0, nullptr) != GIF_OK)
        Failed();
    // The application block every player reads as "loop for ever".
    static const GifByteType kLoopName[] = "NETSCAPE2.0";
    // Sub-block 1 with a 16-bit little-endian loop count of 0, which means no end; 11 is the
    // length of the name without its terminator.
    static const GifByteType kForever[] = {1, 0, 0};
    if (EGifPutExtensionLeader(FGif->File, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(FGif->File, 11, kLoopName) != GIF_OK ||
        EGifPutExtensionBlock(FGif->File, 3, kForever) != GIF_OK ||
        EGifPutExtensionTrailer(FGif->File) != GIF_OK)
        Failed();
}

TGifWriter::~TGifWriter() = default;

void TGifWriter::Failed() const { FFile->WriteFailed(); }

void TGifWriter::AddFrame(const QImage& picture, int delayCentiseconds) {
    // After a failed Commit the handle is null, so no frame can follow.
    if (!FGif->File || picture.size() != FSize)
        Failed();
    const QImage frame = picture.format() == QImage::Format_RGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    // With no previous frame the whole picture is stored.
    QRect area = FPrevious.isNull() ? frame.rect() : Changed(FPrevious, frame);
    // A frame that changes nothing still holds its time: one pixel of it is stored again.
    if (area.isEmpty())
        area = QRect(0, 0, 1, 1);

    // An area of 20 by 10 pixels needs 200 bytes in each channel and in the index buffer.
    const std::size_t count = static_cast<std::size_t>(area.width()) * area.height();
    std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
    std::size_t i = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x, ++i) {
            red[i] = static_cast<GifByteType>(qRed(row[x]));
            green[i] = static_cast<GifByteType>(qGreen(row[x]));
            blue[i] = static_cast<GifByteType>(qBlue(row[x]));
        }
    }
    // The quantizer reduces the area to at most 256 colours and writes one palette index per
    // pixel.
    int colours = 256;
    GifColorType palette[256] = {};
    if (GifQuantizeBuffer(static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                          &colours, red.data(), green.data(), blue.data(), indexes.data(),
                          palette) != GIF_OK)
        Failed();
    // The palette is stored at a power of two; the quantizer says how many it filled.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    if (!map)
        Failed();
    GraphicsControlBlock control{};
    // The frame stays on screen, so the next frame's rectangle is drawn over it and the unchanged
    // parts remain.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // A GIF delay is 16 bits: 70000 becomes 65535, a negative delay 0.
    control.DelayTime = std::clamp(delayCentiseconds, 0, 65535);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The graphics control block must precede the image it times.
    bool ok = EGifPutExtension(FGif->File, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(FGif->File, area.left(), area.top(), area.width(), area.height(),
                               false, map) == GIF_OK;
    GifFreeMapObject(map);
    // Row y of the area starts at y times its width in the index buffer.
    for (int y = 0; ok && y < area.height(); ++y)
        ok = EGifPutLine(FGif->File, indexes.data() + static_cast<std::size_t>(y) * area.width(),
                         area.width()) == GIF_OK;
    // A failed piece write in Collect also fails the frame.
    if (!ok || FGif->WriteFailed)
        Failed();
    // The converted frame is kept for the next comparison.
    FPrevious = frame;
    FLastChange = area;
    ++FFrames;
}

void TGifWriter::Commit() {
    // An animation without frames is never committed.
    if (!FGif->File || FFrames == 0)
        Failed();
    // Closing emits the trailer through Collect into Pending, so the flush must come after it, and
    // the file is committed only once all bytes are out.
    if (!FGif->Close() || !FGif->Flush())
        Failed();
    FFile->Commit();
}
