#include "io/bmpfile.h"

#include "io/ansi.h"
#include "io/inputfile.h"
#include "io/largepages.h"
#include "io/outputfile.h"

#include <QFile>
#include <QFileDevice>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/uio.h>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KELVORAN_SSSE3_ROWS
#endif

namespace {

constexpr qint64 kFileHeaderSize = 14;

// Info header sizes Qt's decoder understands: the old core header, BITMAPINFOHEADER, the OS/2 2.x
// header, V4 and V5. Qt refuses the V2 and V3 variants (52 and 56 bytes: the info header with
// the colour masks, and the alpha mask, inside), so those reach it rewritten as V4 headers.
constexpr std::uint32_t kCoreHeader = 12;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kV2Header = 52;
constexpr std::uint32_t kV3Header = 56;
constexpr std::uint32_t kOs2Header = 64;
constexpr std::uint32_t kV4Header = 108;
constexpr std::uint32_t kV5Header = 124;
constexpr std::uint32_t kLargestHeader = kV5Header;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr int kWrittenBitsPerPixel = 32;
constexpr std::uint32_t kWrittenHeaderSize = kInfoHeader;

std::uint16_t ReadU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t ReadS32(const unsigned char* p) { return static_cast<std::int32_t>(ReadU32(p)); }

AnsiString Format(const char* format, auto... values) {
    std::array<char, 256> text{};
    std::snprintf(text.data(), text.size(), format, values...);
    return text.data();
}

[[noreturn]] void NotABitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }

// Everything the checks learn from the headers.
struct BitmapHeader {
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: top row first
    std::uint32_t planes = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
};

BitmapHeader ParseHeader(const unsigned char* bytes, qint64 available) {
    if (available < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        NotABitmap();
    BitmapHeader header;
    header.dataOffset = ReadU32(bytes + 10);
    header.infoSize = ReadU32(bytes + 14);
    const std::uint32_t size = header.infoSize;
    if (size != kCoreHeader && size != kInfoHeader && size != kV2Header && size != kV3Header &&
        size != kOs2Header && size != kV4Header && size != kV5Header)
        NotABitmap();
    if (available < kFileHeaderSize + size)
        throw EInvalidGraphic("Bitmap header is incomplete");

    const unsigned char* info = bytes + kFileHeaderSize;
    if (size == kCoreHeader) {
        header.width = ReadU16(info + 4);
        header.height = ReadU16(info + 6);
        header.planes = ReadU16(info + 8);
        header.bitsPerPixel = ReadU16(info + 10);
    } else {
        header.width = ReadS32(info + 4);
        header.height = ReadS32(info + 8);
        header.planes = ReadU16(info + 12);
        header.bitsPerPixel = ReadU16(info + 14);
        header.compression = ReadU32(info + 16);
        header.imageSize = ReadU32(info + 20);
        header.colorsUsed = ReadU32(info + 32);
    }
    return header;
}

bool IsIndexed(std::uint32_t bitsPerPixel) { return bitsPerPixel <= 8; }

} // namespace

void CheckPictureSize(std::int64_t width, std::int64_t height) {
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || height == 0)
        throw EInvalidGraphic(Format("Bitmap size is not valid (%lld x %lld pixels)",
                                     static_cast<long long>(width),
                                     static_cast<long long>(height)));
    if (width > MaxBitmapSide || rows > MaxBitmapSide)
        throw EInvalidGraphic(
            Format("Bitmap is too large (%lld x %lld pixels; at most %d in each direction)",
                   static_cast<long long>(width), static_cast<long long>(rows), MaxBitmapSide));
    if (width * rows > MaxBitmapArea)
        throw EInvalidGraphic(
            Format("Bitmap is too large (%lld x %lld pixels; at most %lld pixels, "
                   "as many as %d x %d)",
                   static_cast<long long>(width), static_cast<long long>(rows),
                   static_cast<long long>(MaxBitmapArea), MaxBitmapAreaSide, MaxBitmapAreaSide));
}

void AllowLargestPicture() {
    constexpr std::int64_t bytes = MaxBitmapArea * 4;
    constexpr int megabytes = static_cast<int>(bytes / (1024 * 1024)) + 1;
    const int current = QImageReader::allocationLimit();
    if (current != 0 && current < megabytes)
        QImageReader::setAllocationLimit(megabytes);
}

namespace {

void CheckFormat(const BitmapHeader& header) {
    CheckPictureSize(header.width, header.height);
    if (header.planes != 1)
        NotABitmap();

    const std::uint32_t bits = header.bitsPerPixel;
    const bool core = header.infoSize == kCoreHeader;
    const bool known =
        bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
    if (!known)
        throw EInvalidGraphic(Format("Bitmaps with %u bits per pixel are not supported", bits));

    switch (header.compression) {
    case kBiRgb:
        break;
    // Run-length data is only defined bottom-up.
    case kBiRle8:
        if (bits != 8 || header.height < 0)
            NotABitmap();
        break;
    case kBiRle4:
        if (bits != 4 || header.height < 0)
            NotABitmap();
        break;
    // In an OS/2 header the value 3 means Huffman coding, which nobody decodes.
    case kBiBitfields:
        if (header.infoSize == kOs2Header)
            throw EInvalidGraphic("Bitmap compression 3 is not supported");
        if (bits != 16 && bits != 32)
            NotABitmap();
        break;
    // Bit fields with an alpha mask, which only the headers that hold one can carry.
    case kBiAlphaBitfields:
        if (header.infoSize < kV3Header || header.infoSize == kOs2Header)
            throw EInvalidGraphic("Bitmap compression 6 is not supported");
        if (bits != 16 && bits != 32)
            NotABitmap();
        break;
    default:
        throw EInvalidGraphic(Format("Bitmap compression %u is not supported", header.compression));
    }
    if (IsIndexed(bits) && header.colorsUsed > 256)
        NotABitmap();
}

// The decoder reads the colour table or masks right after the header and only then moves on to
// the pixel offset, so an offset pointing back into them would decode different bytes from
// those checked here.
std::int64_t FirstPixelByte(const BitmapHeader& header) {
    std::int64_t start = kFileHeaderSize + header.infoSize;
    if (IsIndexed(header.bitsPerPixel)) {
        const std::int64_t colors =
            header.colorsUsed != 0 ? header.colorsUsed : (1 << header.bitsPerPixel);
        start += colors * (header.infoSize == kCoreHeader ? 3 : 4);
    } else if (header.compression == kBiBitfields && header.infoSize == kInfoHeader) {
        start += 12;
    }
    if (header.dataOffset < start)
        NotABitmap();
    return header.dataOffset;
}

bool IsRunLength(const BitmapHeader& header) {
    return header.compression == kBiRle8 || header.compression == kBiRle4;
}

std::int64_t PixelDataSize(const BitmapHeader& header) {
    if (IsRunLength(header)) {
        if (header.imageSize == 0)
            NotABitmap();
        return header.imageSize;
    }
    const std::int64_t height = header.height < 0 ? -header.height : header.height;
    const std::int64_t stride = (header.width * header.bitsPerPixel + 31) / 32 * 4;
    return stride * height;
}

// Some writers leave out the padding after the last row in the file; the pixels are all there.
std::int64_t UnpaddedLastRow(const BitmapHeader& header) {
    if (IsRunLength(header))
        return 0;
    const std::int64_t stride = (header.width * header.bitsPerPixel + 31) / 32 * 4;
    return stride - (header.width * header.bitsPerPixel + 7) / 8;
}

// What the decoder is given: the file as it is, or with a rewritten header in front of the file's
// own bytes from `sourceFrom` on, followed by `padding` zero bytes.
struct DecoderInput {
    QByteArray prefix;
    std::int64_t sourceFrom = 0;
    std::int64_t padding = 0;
    // Run-length data: the picture's size, for a picture made before decoding.
    bool runLength = false;
    int width = 0;
    int height = 0;
    // Uncompressed 24 or 32 bits per pixel, all bytes present: read straight into the picture.
    bool direct = false;
    std::int64_t dataOffset = 0;
    std::uint32_t bitsPerPixel = 0;
    bool asIs() const { return prefix.isEmpty() && padding == 0; }
};

void PutU32At(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

DecoderInput CheckHeader(const unsigned char* bytes, qint64 available, qint64 fileSize) {
    const BitmapHeader header = ParseHeader(bytes, available);
    CheckFormat(header);
    const std::int64_t start = FirstPixelByte(header);
    const std::int64_t needed = PixelDataSize(header);
    const std::int64_t present = fileSize > start ? fileSize - start : 0;
    if (present < needed - UnpaddedLastRow(header))
        throw EInvalidGraphic(
            Format("Bitmap is truncated (%lld bytes of pixel data expected, %lld present)",
                   static_cast<long long>(needed), static_cast<long long>(present)));

    DecoderInput input;
    input.padding = std::max<std::int64_t>(0, needed - present);
    input.runLength = IsRunLength(header);
    input.width = static_cast<int>(header.width);
    input.height = static_cast<int>(header.height);
    // Only the plain headers: in the later ones the decoder may take masks the header carries.
    input.direct = (header.infoSize == kInfoHeader || header.infoSize == kCoreHeader) &&
                   header.compression == kBiRgb &&
                   (header.bitsPerPixel == 24 || header.bitsPerPixel == 32) && input.padding == 0;
    input.dataOffset = start;
    input.bitsPerPixel = header.bitsPerPixel;
    const std::uint32_t size = header.infoSize;
    const bool maskHeader = size == kV2Header || size == kV3Header;
    if (maskHeader || header.compression == kBiAlphaBitfields) {
        const std::uint32_t newSize = maskHeader ? kV4Header : size;
        const std::uint32_t growth = newSize - size;
        input.prefix = QByteArray(reinterpret_cast<const char*>(bytes), kFileHeaderSize + size);
        input.prefix.append(QByteArray(static_cast<int>(growth), '\0'));
        PutU32At(input.prefix, 2, static_cast<std::uint32_t>(fileSize + growth));
        PutU32At(input.prefix, 10, header.dataOffset + growth);
        PutU32At(input.prefix, kFileHeaderSize, newSize);
        if (header.compression == kBiAlphaBitfields)
            PutU32At(input.prefix, kFileHeaderSize + 16, kBiBitfields);
        // Colour masks mean something only with bit fields.
        if (maskHeader && header.compression == kBiRgb)
            for (int mask = 0; mask < 4; ++mask)
                PutU32At(input.prefix, kFileHeaderSize + 40 + 4 * mask, 0);
        if (maskHeader)
            PutU32At(input.prefix, kFileHeaderSize + 56, 0x73524742); // 'sRGB'
        input.sourceFrom = kFileHeaderSize + size;
    }
    return input;
}

// Hands the decoder the rewritten header, then the file's own bytes, then the missing padding,
// without copying the file.
class TDecoderDevice : public QIODevice {
public:
    TDecoderDevice(QIODevice& file, const DecoderInput& input)
        : FFile(file), FInput(input), FSourceSize(file.size() - input.sourceFrom) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return FInput.prefix.size() + FSourceSize + FInput.padding; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 at = pos();
        qint64 done = 0;
        const qint64 prefixSize = FInput.prefix.size();
        while (done < maxSize && at < size()) {
            qint64 got = 0;
            if (at < prefixSize) {
                got = std::min(maxSize - done, prefixSize - at);
                std::memcpy(data + done, FInput.prefix.constData() + at,
                            static_cast<std::size_t>(got));
            } else if (at < prefixSize + FSourceSize) {
                if (!FFile.seek(FInput.sourceFrom + at - prefixSize))
                    return done > 0 ? done : -1;
                got = FFile.read(data + done,
                                 std::min(maxSize - done, prefixSize + FSourceSize - at));
                if (got <= 0)
                    return done > 0 ? done : -1;
            } else {
                got = std::min(maxSize - done, size() - at);
                std::memset(data + done, 0, static_cast<std::size_t>(got));
            }
            done += got;
            at += got;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& FFile;
    const DecoderInput& FInput;
    qint64 FSourceSize;
};

#ifdef KELVORAN_SSSE3_ROWS
// Four pixels of three bytes each, in the low twelve bytes, as four opaque pixels of four.
__attribute__((target("ssse3"))) __m128i Widened(__m128i pixels) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm_or_si128(_mm_shuffle_epi8(pixels, spread),
                        _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// Sixteen pixels at a time with byte shuffles, where the processor has them (every x86-64 one of
// the last fifteen years or so): the 48 bytes are loaded before the 64 are stored, and the stores
// end where the next sixteen pixels begin, so they too overwrite only bytes already read.
__attribute__((target("ssse3"))) int WidenSixteens(QRgb* row, int width) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(row) + width;
    int x = 0;
    for (; x + 16 <= width; x += 16, in += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        auto* out = reinterpret_cast<__m128i*>(row + x);
        _mm_storeu_si128(out, Widened(a));
        _mm_storeu_si128(out + 1, Widened(_mm_alignr_epi8(b, a, 12)));
        _mm_storeu_si128(out + 2, Widened(_mm_alignr_epi8(c, b, 8)));
        _mm_storeu_si128(out + 3, Widened(_mm_srli_si128(c, 4)));
    }
    return x;
}
#endif

// Rows of 24 bits per pixel, blue, green and red, widened to QImage::Format_RGB32 where they lie:
// the file's row is read into the last three quarters of the picture's row and widened front to
// back, each pixel written only over bytes already read. Four pixels at a time, from three words.
void WidenRow(QRgb* row, int width) {
    int x = 0;
#ifdef KELVORAN_SSSE3_ROWS
    if (__builtin_cpu_supports("ssse3"))
        x = WidenSixteens(row, width);
#endif
    const unsigned char* in = reinterpret_cast<const unsigned char*>(row) + width + 3 * x;
    constexpr QRgb opaque = 0xFF000000;
    for (; x + 4 <= width; x += 4, in += 12) {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::uint32_t c = 0;
        std::memcpy(&a, in, 4);
        std::memcpy(&b, in + 4, 4);
        std::memcpy(&c, in + 8, 4);
        a = qFromLittleEndian(a);
        b = qFromLittleEndian(b);
        c = qFromLittleEndian(c);
        row[x] = opaque | (a & 0xFFFFFF);
        row[x + 1] = opaque | (a >> 24) | ((b & 0xFFFF) << 8);
        row[x + 2] = opaque | (b >> 16) | ((c & 0xFF) << 16);
        row[x + 3] = opaque | (c >> 8);
    }
    for (; x < width; ++x, in += 3)
        row[x] = qRgb(in[2], in[1], in[0]);
}

// 32 bits per pixel without masks: blue, green, red and a byte nobody reads.
void MakeOpaque(QRgb* row, int width) {
    for (int x = 0; x < width; ++x)
        row[x] = qFromLittleEndian(row[x]) | 0xFF000000;
}

// Reads the pixels of an uncompressed bitmap straight into the picture, a batch of rows per read,
// with nothing held beside it. False when the bytes do not arrive.
bool ReadDirect(QIODevice& source, const DecoderInput& input, QImage& image) {
    const int width = input.width;
    const int rows = input.height < 0 ? -input.height : input.height;
    const bool topFirst = input.height < 0;
    const std::size_t pixelBytes = static_cast<std::size_t>(width) * (input.bitsPerPixel / 8);
    const std::size_t stride = (pixelBytes + 3) / 4 * 4;
    const std::size_t into = input.bitsPerPixel == 24 ? static_cast<std::size_t>(width) : 0;
    const auto rowOf = [&](int n) {
        return reinterpret_cast<unsigned char*>(image.scanLine(topFirst ? n : rows - 1 - n));
    };
    const auto finish = [&](int n) {
        auto* row = reinterpret_cast<QRgb*>(rowOf(n));
        if (input.bitsPerPixel == 24)
            WidenRow(row, width);
        else
            MakeOpaque(row, width);
    };

    auto* file = qobject_cast<QFileDevice*>(&source);
    const int fd = file != nullptr && !file->isSequential() ? file->handle() : -1;
    if (fd < 0) {
        std::array<char, 4> padding{};
        if (!source.seek(input.dataOffset))
            return false;
        for (int n = 0; n < rows; ++n) {
            const qint64 want = static_cast<qint64>(pixelBytes);
            const qint64 skip = static_cast<qint64>(stride - pixelBytes);
            if (source.read(reinterpret_cast<char*>(rowOf(n)) + into, want) != want ||
                (skip > 0 && source.read(padding.data(), skip) != skip))
                return false;
            finish(n);
        }
        return true;
    }

    // About a megabyte a read; each row's padding goes to a scrap of its own.
    std::array<unsigned char, 4> padding{};
    const int batch = static_cast<int>(std::clamp<std::size_t>((1 << 20) / stride, 1, 256));
    std::vector<iovec> pieces;
    pieces.reserve(static_cast<std::size_t>(batch) * 2);
    off_t at = static_cast<off_t>(input.dataOffset);
    for (int first = 0; first < rows; first += batch) {
        const int last = std::min(rows, first + batch);
        pieces.clear();
        for (int n = first; n < last; ++n) {
            pieces.push_back({rowOf(n) + into, pixelBytes});
            if (stride > pixelBytes)
                pieces.push_back({padding.data(), stride - pixelBytes});
        }
        std::size_t left = stride * static_cast<std::size_t>(last - first);
        std::size_t piece = 0;
        while (left > 0) {
            const ssize_t got =
                preadv(fd, pieces.data() + piece, static_cast<int>(pieces.size() - piece), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += got;
            left -= static_cast<std::size_t>(got);
            // Past the pieces read whole, and into the one read in part.
            std::size_t done = static_cast<std::size_t>(got);
            while (piece < pieces.size() && done >= pieces[piece].iov_len)
                done -= pieces[piece++].iov_len;
            if (done > 0) {
                pieces[piece].iov_base = static_cast<char*>(pieces[piece].iov_base) + done;
                pieces[piece].iov_len -= done;
            }
        }
        for (int n = first; n < last; ++n)
            finish(n);
    }
    return true;
}

void PutU16(unsigned char*& p, std::uint32_t value) {
    *p++ = static_cast<unsigned char>(value);
    *p++ = static_cast<unsigned char>(value >> 8);
}

void PutU32(unsigned char*& p, std::uint32_t value) {
    PutU16(p, value & 0xFFFF);
    PutU16(p, value >> 16);
}

// Pixels go out as blue, green, red and a reserved byte. The reserved byte is 255, so readers
// that take it for alpha still show the picture opaque.
void EncodeRow(const QImage& image, int y, unsigned char* out) {
    const int width = image.width();
    const auto encode = [&](const QRgb* line) {
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<unsigned char>(qBlue(line[x]));
            *out++ = static_cast<unsigned char>(qGreen(line[x]));
            *out++ = static_cast<unsigned char>(qRed(line[x]));
            *out++ = 0xFF;
        }
    };
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
        encode(reinterpret_cast<const QRgb*>(image.constScanLine(y)));
    } else {
        const QImage row = image.copy(0, y, width, 1).convertToFormat(QImage::Format_RGB32);
        encode(reinterpret_cast<const QRgb*>(row.constScanLine(0)));
    }
}

} // namespace

QImage ReadBitmapFile(const AnsiString& fileName) {
    TInputFile opened(ToNativePath(fileName));
    if (!opened.IsOpen()) {
        // A missing file and a folder have always been reported by name alone.
        if (opened.Missing() || opened.IsFolder())
            throw EFOpenError("Cannot open file " + fileName);
        throw EFOpenError("Cannot open file " + fileName + ". " + opened.Failure());
    }
    QFile file;
    if (!file.open(opened.Handle(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw EFOpenError("Cannot open file " + fileName);
    opened.Release();
    return ReadBitmap(file);
}

QImage ReadBitmap(QIODevice& source) {
    if (!source.seek(0))
        NotABitmap();
    std::array<unsigned char, kFileHeaderSize + kLargestHeader> head{};
    const qint64 available = source.read(reinterpret_cast<char*>(head.data()), head.size());
    const DecoderInput input =
        CheckHeader(head.data(), available < 0 ? 0 : available, source.size());

    AllowLargestPicture();
    if (input.direct) {
        QImage image = NewPictureInLargePages(
            input.width, input.height < 0 ? -input.height : input.height, QImage::Format_RGB32);
        if (image.isNull() || !ReadDirect(source, input, image))
            NotABitmap();
        return image;
    }
    if (!source.seek(0))
        NotABitmap();
    TDecoderDevice rewritten(source, input);
    if (!input.asIs() && !rewritten.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        NotABitmap();
    QImageReader reader(input.asIs() ? static_cast<QIODevice*>(&source) : &rewritten, "bmp");
    QImage image;
    if (input.runLength) {
        // Run-length data may leave pixels out (a jump, an early end), and the decoder leaves
        // those as it finds them; in a picture of its own they would be whatever the memory
        // held. It decodes into this one instead, where they show the first colour of the table.
        image = QImage(input.width, input.height, QImage::Format_Indexed8);
        image.fill(0);
    }
    const uchar* prepared = image.constBits();
    if (!reader.read(&image) || image.isNull())
        NotABitmap();
    if (input.runLength && image.constBits() != prepared)
        NotABitmap();
    // A picture of the same depth is converted where it lies, so only the indexed kinds ever
    // hold a second copy, and that one smaller than the picture.
    if (image.format() != QImage::Format_RGB32)
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
    return image;
}

namespace {

std::int64_t BitmapFileSize(std::int64_t width, std::int64_t height) {
    const std::int64_t stride = width * kWrittenBitsPerPixel / 8;
    return kFileHeaderSize + kWrittenHeaderSize + stride * height;
}

void CheckWritable(std::int64_t width, std::int64_t height) {
    if (BitmapFileSize(width, height) > 0xFFFFFFFF)
        throw EInvalidGraphic(Format("Picture is too large for a bitmap file (%lld x %lld pixels)",
                                     static_cast<long long>(width),
                                     static_cast<long long>(height)));
}

} // namespace

struct BmpWriter::State {
    explicit State(const AnsiString& fileName) : file(fileName) {}
    OutputFile file;
    int width = 0;
    std::vector<unsigned char> row;
    std::vector<iovec> pieces;
};

BmpWriter::BmpWriter(const AnsiString& fileName, int width, int height) {
    CheckWritable(width, height);
    FState = std::make_unique<State>(fileName);
    FState->width = width;
    const std::int64_t stride = std::int64_t{width} * kWrittenBitsPerPixel / 8;
    const std::int64_t dataOffset = kFileHeaderSize + kWrittenHeaderSize;
    std::array<unsigned char, kFileHeaderSize + kWrittenHeaderSize> head{};
    unsigned char* p = head.data();
    *p++ = 'B';
    *p++ = 'M';
    PutU32(p, static_cast<std::uint32_t>(BitmapFileSize(width, height)));
    PutU32(p, 0);
    PutU32(p, static_cast<std::uint32_t>(dataOffset));
    PutU32(p, kWrittenHeaderSize);
    PutU32(p, static_cast<std::uint32_t>(width));
    PutU32(p, static_cast<std::uint32_t>(height)); // positive: bottom row first
    PutU16(p, 1);
    PutU16(p, kWrittenBitsPerPixel);
    PutU32(p, kBiRgb);
    PutU32(p, static_cast<std::uint32_t>(stride * height));
    PutU32(p, 0); // no preferred resolution
    PutU32(p, 0);
    PutU32(p, 0); // no colour table
    PutU32(p, 0);
    FState->file.Write(head.data(), head.size());
}

BmpWriter::~BmpWriter() = default;

void BmpWriter::WriteRows(const QImage& rows) {
    State& s = *FState;
    const std::size_t stride = static_cast<std::size_t>(s.width) * 4;
    // Rows of QImage::Format_RGB32 are blue, green, red and 255 in memory on a little-endian
    // machine: the file's own layout, written as they are.
    const bool direct = Q_BYTE_ORDER == Q_LITTLE_ENDIAN && rows.format() == QImage::Format_RGB32;
    if (direct) {
        // The band's rows bottom first, in one write: a write per row costs the file system more
        // than the copying.
        s.pieces.clear();
        for (int y = rows.height() - 1; y >= 0; --y)
            s.pieces.push_back({const_cast<uchar*>(rows.constScanLine(y)), stride});
        s.file.Write(s.pieces.data(), s.pieces.size());
        return;
    }
    s.row.resize(stride);
    for (int y = rows.height() - 1; y >= 0; --y) {
        EncodeRow(rows, y, s.row.data());
        s.file.Write(s.row.data(), stride);
    }
}

void BmpWriter::Finish() { FState->file.Commit(); }

void WriteBitmapFile(const QImage& image, const AnsiString& fileName) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        OutputFile file(fileName);
        file.Commit();
        return;
    }
    BmpWriter writer(fileName, image.width(), image.height());
    // A few rows at a time from the bottom, so a picture in another format is never converted
    // whole.
    constexpr int kRows = 32;
    for (int bottom = image.height(); bottom > 0; bottom -= kRows) {
        const int top = std::max(0, bottom - kRows);
        const int count = bottom - top;
        const bool view =
            image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
        writer.WriteRows(view ? QImage(image.constScanLine(top), image.width(), count,
                                       image.bytesPerLine(), image.format())
                              : image.copy(0, top, image.width(), count));
    }
    writer.Finish();
}
