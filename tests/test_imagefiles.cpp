// Bitmap and JPEG files as a user meets them: the bytes on disk, the pixels read back and the
// messages shown when something is wrong.

#include "childprocess.h"
#include "io/bmpfile.h"
#include "io/jpegfile.h"
#include "io/largepages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
// jerror.h after jpeglib.h: it fills in the message codes.
#include <jerror.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Files and bytes

AnsiString PathIn(const QTemporaryDir& dir, const std::string& name) {
    return dir.path().toStdString() + "/" + name;
}

// Opening with WriteOnly truncates any existing file, so a shorter payload replaces a longer one.
// The ASSERTs only return from this helper, not from the calling test; gtest still records the
// failure.
void WriteBytes(const AnsiString& path, const std::string& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// A file that cannot be opened reads as "<cannot open>" rather than as an empty string. That lets
// a test comparing with "" tell an empty file from a missing one.
std::string ReadBytes(const AnsiString& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot open>";
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

// Hidden entries are listed so that a leftover dot-file from a writer would show. "." and ".." are
// left out, so an untouched temporary directory gives an empty list.
QStringList EntriesOf(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Appends the low 16 bits of value, least significant byte first: 0x1234 becomes the bytes 0x34,
// 0x12. Higher bits are dropped, which is how the 12-byte core header stores width and height.
void Le16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Little-endian 32 bits as two Le16 halves: 0x00FF0000 becomes 00 00 FF 00.
void Le32(std::string& out, std::uint32_t value) {
    Le16(out, value & 0xFFFF);
    Le16(out, value >> 16);
}

// Each byte goes through unsigned char first, so bytes of 0x80 and above do not sign-extend.
// std::string::at throws std::out_of_range when the file is shorter than the offset asked for.
std::uint32_t U16At(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes.at(at)) |
           (static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    return U16At(bytes, at) | (U16At(bytes, at + 2) << 16);
}

// Reinterprets the unsigned field as signed, so a stored 0xFFFFFFFE reads as -2; used for width
// and height, whose sign matters.
std::int32_t S32At(const std::string& bytes, std::size_t at) {
    return static_cast<std::int32_t>(U32At(bytes, at));
}

// ---------------------------------------------------------------------------------------------
// Pictures

constexpr QRgb kRed = 0xFFFF0000;
// All constants carry alpha 0xFF, the same form in which QImage::pixel returns Format_RGB32
// pixels, so they compare equal to decoded pixels.
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kYellow = 0xFFFFFF00;

// Rows top to bottom.
using Grid = std::vector<std::vector<QRgb>>;

// Three columns and two rows. The table below lists the same colours in reading order, so row 0
// uses indices 0 to 2 and row 1 uses 3 to 5.
const Grid kSixColours = {{kRed, kGreen, kBlue}, {kWhite, kBlack, kYellow}};
const std::vector<QRgb> kSixColourTable = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
// Uses only black and white, so it fits a two-entry table at 1 bit per pixel.
const Grid kMono = {{kWhite, kBlack, kWhite}, {kBlack, kBlack, kWhite}};

// The colours a 16-bit bitmap can hold: the low bits of each channel are lost and read back as 0.
Grid Quantized(const Grid& grid, int redBits, int greenBits, int blueBits) {
    // keep clears the low (8 - bits) bits of a channel: 255 with 5 bits gives (255 >> 3) << 3 =
    // 248, and with 6 bits it gives 252. The result is what a reader returns when it puts nothing
    // into the lost low bits.
    const auto keep = [](int value, int bits) { return (value >> (8 - bits)) << (8 - bits); };
    Grid out = grid;
    for (auto& row : out)
        for (QRgb& c : row)
            c = qRgb(keep(qRed(c), redBits), keep(qGreen(c), greenBits), keep(qBlue(c), blueBits));
    return out;
}

// Width is taken from the first row, and every row is assumed to be as long. The grid is indexed
// [y][x], so row 0 is the top of the image.
QImage ImageOf(const Grid& grid) {
    QImage image(static_cast<int>(grid.at(0).size()), static_cast<int>(grid.size()),
                 QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, grid[y][x]);
    return image;
}

// A 5 x 3 picture in which every pixel differs, so a swapped row or column shows.
QImage FifteenColours() {
    // Red runs 10 to 170, green 5 to 185 and blue 250 down to 50, so every channel stays inside 0
    // to 255 and no two pixels match.
    QImage image(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(40 * x + 10, 90 * y + 5, 250 - 20 * x - 60 * y));
    return image;
}

// The largest of the three per-channel differences; alpha is ignored, so an opaque pixel and a
// transparent one of the same colour count as equal.
int ChannelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Only the 24 colour bits are printed, as six upper-case hex digits after '#'; the 16-byte buffer
// leaves room to spare.
std::string Hex(QRgb value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "#%06X", value & 0xFFFFFF);
    return text.data();
}

// A size mismatch stops here, since the pixel loop would otherwise read past the smaller image.
// Tolerance 0 demands exact channels; the JPEG checks use their own looser bound.
void ExpectPixels(const QImage& actual, const QImage& expected, int tolerance = 0) {
    ASSERT_EQ(actual.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            EXPECT_LE(ChannelDistance(actual.pixel(x, y), expected.pixel(x, y)), tolerance)
                << "pixel (" << x << ", " << y << ") is " << Hex(actual.pixel(x, y))
                << ", expected " << Hex(expected.pixel(x, y));
}

// ---------------------------------------------------------------------------------------------
// Bitmaps built byte by byte

struct Dib {
    // Selects the header layout built by BitmapBytes. 12 is the core header with 16-bit sizes; any
    // other value writes the 40-byte fields and pads or cuts to this size. 52 and above also carry
    // the masks.
    std::uint32_t headerSize = 40;
    std::int32_t width = 3;
    // Signed, as in the file: a negative height marks rows stored top row first.
    std::int32_t height = 2;
    std::uint32_t bitsPerPixel = 24;
    // The codes used here are 0 for plain pixels, 1 and 2 for the run-length forms, 3 for bit
    // fields and 6 for bit fields with alpha, matching the case names below.
    std::uint32_t compression = 0;
    // Written into the header as it stands; 0 unless a case sets it, which the run-length cases
    // need.
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha: inside V4 and V5 headers
    std::string table;                    // colour table, masks or a gap before the pixels
    std::string pixels;
    // When empty, the pixel offset points right after the header and table. When set, it is
    // written as given while the bytes stay where they are, which lets a case aim the offset into
    // the table.
    std::optional<std::uint32_t> dataOffset;
};

// Lays out the 14-byte file header, the info header, then table and pixels with nothing in
// between. The file size field always counts the bytes actually appended.
std::string BitmapBytes(const Dib& dib) {
    std::string info;
    // Core header: size, 16-bit width and height, planes, bits per pixel. Only the low 16 bits of
    // width and height survive.
    if (dib.headerSize == 12) {
        Le32(info, 12);
        Le16(info, static_cast<std::uint32_t>(dib.width));
        Le16(info, static_cast<std::uint32_t>(dib.height));
        Le16(info, 1);
        Le16(info, dib.bitsPerPixel);
    } else {
        Le32(info, dib.headerSize);
        Le32(info, static_cast<std::uint32_t>(dib.width));
        Le32(info, static_cast<std::uint32_t>(dib.height));
        Le16(info, 1);
        Le16(info, dib.bitsPerPixel);
        Le32(info, dib.compression);
        Le32(info, dib.imageSize);
        // 2835 pixels per metre in both directions; the readers tested here never depend on it.
        Le32(info, 2835);
        Le32(info, 2835);
        Le32(info, dib.colorsUsed);
        Le32(info, 0);
        // Masks sit inside the 52- and 56-byte headers and V4 and V5; resize cuts what does not
        // fit.
        if (dib.headerSize >= 52)
            for (std::uint32_t mask : dib.masks)
                Le32(info, mask);
        // The eleven fields make exactly 40 bytes, with 16 more for the masks when present: a
        // 52-byte header keeps red, green and blue and loses alpha. Sizes 108, 124 and 200 are
        // padded with zero bytes.
        info.resize(dib.headerSize, '\0');
    }
    // Default example: a 40-byte header with a 1024-byte table gives 14 + 40 + 1024 = 1078.
    const std::uint32_t offset =
        dib.dataOffset.value_or(static_cast<std::uint32_t>(14 + info.size() + dib.table.size()));
    std::string file = "BM";
    Le32(file, static_cast<std::uint32_t>(14 + info.size() + dib.table.size() + dib.pixels.size()));
    Le32(file, 0);
    Le32(file, offset);
    return file + info + dib.table + dib.pixels;
}

// Entries are stored blue, green, red, plus a zero fourth byte when entrySize is 4; the core
// header takes 3-byte entries. Indices past the given colours are filled with mid grey, so a table
// of 16 or 256 entries can be built from six colours.
std::string ColourTable(const std::vector<QRgb>& colours, std::size_t entries, int entrySize) {
    std::string out;
    for (std::size_t i = 0; i < entries; ++i) {
        const QRgb c = i < colours.size() ? colours[i] : qRgb(128, 128, 128);
        out += static_cast<char>(qBlue(c));
        out += static_cast<char>(qGreen(c));
        out += static_cast<char>(qRed(c));
        if (entrySize == 4)
            out += '\0';
    }
    return out;
}

// An unknown colour records a test failure but still returns index 0, so the bytes stay
// well-formed and the remaining cases still run.
int IndexOf(const std::vector<QRgb>& table, QRgb colour) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == colour)
            return static_cast<int>(i);
    ADD_FAILURE() << "colour " << Hex(colour) << " is not in the table";
    return 0;
}

// Pixel rows in file order: bottom row first unless topDown, each padded to four bytes.
std::string PixelRows(const Grid& grid, int bits, bool topDown = false,
                      const std::vector<QRgb>& table = {}) {
    // Row byte counts are rounded up to a multiple of four: three 24-bit pixels make 9 bytes plus
    // 3 of padding, so the two rows of kSixColours take 24 bytes.
    std::string out;
    const int height = static_cast<int>(grid.size());
    for (int i = 0; i < height; ++i) {
        // Without topDown the grid's last row is written first, as a positive-height bitmap stores
        // it.
        const auto& row = grid[topDown ? i : height - 1 - i];
        std::string line;
        unsigned acc = 0;
        int used = 0;
        for (QRgb c : row) {
            switch (bits) {
            case 32:
                line += {static_cast<char>(qBlue(c)), static_cast<char>(qGreen(c)),
                         static_cast<char>(qRed(c)), '\0'};
                break;
            case 24:
                line += {static_cast<char>(qBlue(c)), static_cast<char>(qGreen(c)),
                         static_cast<char>(qRed(c))};
                break;
            // Red goes to bits 10 to 14, green to 5 to 9 and blue to 0 to 4, each keeping its top
            // five bits; bit 15 stays 0.
            case 16: // 5-5-5
                Le16(line, ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
                break;
            // 565 is not a bit depth but a selector for the 5-6-5 layout; it still emits 16 bits
            // per pixel. Red goes to bits 11 to 15, green keeps six bits in 5 to 10, blue sits in
            // 0 to 4.
            case 565:
                Le16(line, ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3));
                break;
            default: // indexed, leftmost pixel in the high bits
                // Indices are shifted in from the right, so the first pixel ends up in the highest
                // bits. A byte is emitted each time 8 bits gather, which only works for depths
                // that divide 8 (1, 4 and 8).
                acc = (acc << bits) | static_cast<unsigned>(IndexOf(table, c));
                used += bits;
                if (used == 8) {
                    line += static_cast<char>(acc);
                    acc = 0;
                    used = 0;
                }
            }
        }
        // A partial last byte is shifted so its pixels sit at the top. For 4 bits, red, green and
        // blue give 0x01 and then 0x20, padded to four bytes.
        if (used > 0)
            line += static_cast<char>(acc << (8 - used));
        while (line.size() % 4 != 0)
            line += '\0';
        out += line;
    }
    return out;
}

// The reference bitmap: 3 x 2 pixels, 24 bits per pixel, a 40-byte header and no table. The file
// is 14 + 40 + 24 = 78 bytes, and the refusal cases count their truncations from it.
Dib SixColourDib() {
    Dib dib;
    dib.pixels = PixelRows(kSixColours, 24);
    return dib;
}

struct ReadCase {
    std::string name;
    Dib dib;
    Grid expected;
};

std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    // Most cases decode to kSixColours, so expected defaults to it; the quantized and monochrome
    // cases pass their own grid.
    const auto add = [&](std::string name, Dib dib, const Grid& expected = kSixColours) {
        cases.push_back({std::move(name), std::move(dib), expected});
    };

    add("24 bpp, bottom row first, rows padded", SixColourDib());
    {
        Dib dib;
        dib.height = -2;
        dib.pixels = PixelRows(kSixColours, 24, true);
        add("24 bpp, top row first (negative height)", dib);
    }
    {
        Dib dib = SixColourDib();
        // Six bytes sit between header and pixels. The default offset counts the table's length,
        // so the reader has to follow the offset instead of assuming the pixels follow the header.
        dib.table = std::string(6, '\x55');
        add("24 bpp, pixels after a gap", dib);
    }
    // Wide enough for whole groups of four (and of sixteen) pixels and a rest, with odd padding.
    for (const int width : {7, 37}) {
        Grid grid(3, std::vector<QRgb>(static_cast<std::size_t>(width)));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                grid[y][x] = qRgb(17 * x + 3 * y, 255 - 31 * x, 40 * y + x);
        for (const bool topDown : {false, true})
            for (const int bits : {24, 32}) {
                Dib dib;
                dib.width = width;
                dib.height = topDown ? -3 : 3;
                dib.bitsPerPixel = static_cast<std::uint32_t>(bits);
                dib.pixels = PixelRows(grid, bits, topDown);
                add(std::to_string(bits) + " bpp, " + std::to_string(width) + " x 3" +
                        (topDown ? ", top row first" : ""),
                    dib, grid);
            }
    }
    {
        Dib dib;
        dib.bitsPerPixel = 32;
        dib.pixels = PixelRows(kSixColours, 32);
        // The fourth byte of each pixel is 0, yet the expected pixels are opaque. Without bit
        // fields, that byte must not be read as alpha.
        add("32 bpp, reserved byte 0", dib);
    }
    {
        Dib dib;
        dib.headerSize = 108;
        dib.bitsPerPixel = 32;
        dib.compression = 3;
        // The alpha mask is set but every alpha byte is 0, and the expected picture is still the
        // opaque six colours.
        dib.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        dib.pixels = PixelRows(kSixColours, 32);
        add("V4 header, 32 bpp bit fields, alpha 0", dib);
    }
    {
        Dib dib = SixColourDib();
        // A 124-byte header whose fields past the first forty are zero, with plain 24-bit pixels.
        dib.headerSize = 124;
        add("V5 header, 24 bpp", dib);
    }
    {
        Dib dib = SixColourDib();
        // The masks are still written and then cut to 52 bytes, but compression 0 means nothing
        // should read them.
        dib.headerSize = 52;
        add("52-byte header, 24 bpp", dib);
    }
    {
        Dib dib;
        dib.headerSize = 52;
        dib.bitsPerPixel = 32;
        dib.compression = 3;
        // The alpha mask is 0 here; BitmapBytes would cut it from a 52-byte header anyway.
        dib.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
        dib.pixels = PixelRows(kSixColours, 32);
        add("52-byte header, 32 bpp bit fields inside the header", dib);
    }
    {
        Dib dib;
        dib.headerSize = 56;
        dib.bitsPerPixel = 32;
        dib.compression = 3;
        dib.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        dib.pixels = PixelRows(kSixColours, 32);
        // With 32 bits and no row padding, the bytes at 3, 7, 11 and so on are exactly the fourth
        // byte of each pixel.
        for (std::size_t i = 3; i < dib.pixels.size(); i += 4)
            dib.pixels[i] = '\xFF'; // opaque, as a paint program writes it
        add("56-byte header, 32 bpp with an alpha mask", dib);
    }
    {
        Dib dib;
        dib.headerSize = 56;
        dib.bitsPerPixel = 16;
        // Compression 6 with 5-6-5 masks inside a 56-byte header; the expected grid loses the low
        // bits as the masks dictate. The refusal cases reject the same compression in a 40-byte
        // header.
        dib.compression = 6;
        dib.masks = {0xF800, 0x07E0, 0x001F, 0};
        dib.pixels = PixelRows(kSixColours, 565);
        add("56-byte header, 16 bpp alpha bit fields", dib, Quantized(kSixColours, 5, 6, 5));
    }
    {
        Dib dib;
        dib.headerSize = 56;
        dib.bitsPerPixel = 32;
        // Masks are present in the header but compression is 0, so the pixels read as plain blue,
        // green, red and an unused byte.
        dib.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        dib.pixels = PixelRows(kSixColours, 32);
        add("56-byte header, 32 bpp without bit fields", dib);
    }
    {
        Dib dib;
        dib.headerSize = 56;
        dib.bitsPerPixel = 8;
        // Only six 4-byte entries: colorsUsed tells the reader how long the table is, and the
        // default offset lands right after it.
        dib.colorsUsed = 6;
        dib.table = ColourTable(kSixColourTable, 6, 4);
        dib.pixels = PixelRows(kSixColours, 8, false, kSixColourTable);
        add("56-byte header, 8 bpp", dib);
    }
    {
        // The top row comes last in the file and stops after its 9 pixel bytes.
        Dib dib = SixColourDib();
        // 24 bytes become 21. The top row comes last in the file and keeps its 9 pixel bytes,
        // losing only padding.
        dib.pixels.resize(dib.pixels.size() - 3);
        add("24 bpp, last row without its padding", dib);
    }
    {
        Dib dib;
        dib.height = -2;
        dib.pixels = PixelRows(kSixColours, 24, true);
        // Here the last row in the file is the bottom row, so it is the one that loses its
        // padding.
        dib.pixels.resize(dib.pixels.size() - 3);
        add("24 bpp, top row first, last row without its padding", dib);
    }
    {
        Dib dib;
        dib.bitsPerPixel = 16;
        dib.pixels = PixelRows(kSixColours, 16);
        add("16 bpp, 5-5-5", dib, Quantized(kSixColours, 5, 5, 5));
    }
    {
        Dib dib;
        dib.bitsPerPixel = 16;
        dib.compression = 3;
        // Without bit fields in the header, the three masks follow a 40-byte header as 12 bytes
        // where a table would go, and the default offset skips them.
        dib.table.clear();
        Le32(dib.table, 0xF800);
        Le32(dib.table, 0x07E0);
        Le32(dib.table, 0x001F);
        dib.pixels = PixelRows(kSixColours, 565);
        add("16 bpp, 5-6-5 bit fields after the header", dib, Quantized(kSixColours, 5, 6, 5));
    }
    {
        Dib dib;
        dib.bitsPerPixel = 8;
        dib.colorsUsed = 6;
        dib.table = ColourTable(kSixColourTable, 6, 4);
        dib.pixels = PixelRows(kSixColours, 8, false, kSixColourTable);
        add("8 bpp, 6 colours used", dib);
    }
    {
        Dib dib;
        dib.bitsPerPixel = 8;
        // colorsUsed 0 with a full 256-entry table of 1024 bytes; only the first six entries are
        // ever indexed.
        dib.table = ColourTable(kSixColourTable, 256, 4);
        dib.pixels = PixelRows(kSixColours, 8, false, kSixColourTable);
        add("8 bpp, full colour table", dib);
    }
    {
        Dib dib;
        dib.bitsPerPixel = 4;
        // Sixteen entries, two pixels per byte; each 3-pixel row takes 2 bytes and is padded to 4.
        dib.table = ColourTable(kSixColourTable, 16, 4);
        dib.pixels = PixelRows(kSixColours, 4, false, kSixColourTable);
        add("4 bpp", dib);
    }
    {
        // Black is index 0 and white index 1; a 3-pixel row fills the top 3 bits of one byte, then
        // pads to four bytes.
        const std::vector<QRgb> table = {kBlack, kWhite};
        Dib dib;
        dib.bitsPerPixel = 1;
        dib.table = ColourTable(table, 2, 4);
        dib.pixels = PixelRows(kMono, 1, false, table);
        add("1 bpp", dib, kMono);
    }
    {
        Dib dib = SixColourDib();
        // The 12-byte header holds width and height in 16 bits, which 3 and 2 fit.
        dib.headerSize = 12;
        add("core header, 24 bpp", dib);
    }
    {
        Dib dib;
        dib.headerSize = 12;
        dib.bitsPerPixel = 8;
        // The core header takes 3-byte table entries: 256 of them make 768 bytes.
        dib.table = ColourTable(kSixColourTable, 256, 3);
        dib.pixels = PixelRows(kSixColours, 8, false, kSixColourTable);
        add("core header, 8 bpp, three-byte colour table", dib);
    }
    {
        // Bottom row as an absolute run (padded to a word), top row as encoded runs.
        Dib dib;
        dib.bitsPerPixel = 8;
        dib.compression = 1;
        dib.colorsUsed = 6;
        dib.table = ColourTable(kSixColourTable, 6, 4);
        // Bytes 0, 3 open an absolute run of the indices 3, 4, 5 (the bottom row), and a zero pads
        // it to an even length. 0, 0 ends the line. Then three runs of one pixel each give indices
        // 0, 1, 2 for the top row, and 0, 1 ends the bitmap.
        dib.pixels = std::string("\x00\x03\x03\x04\x05\x00"
                                 "\x00\x00"
                                 "\x01\x00\x01\x01\x01\x02"
                                 "\x00\x01",
                                 16);
        // Run-length data needs its length in the header; the refusal cases reject both a 0 size
        // and one past the end.
        dib.imageSize = static_cast<std::uint32_t>(dib.pixels.size());
        add("RLE8", dib);
    }
    {
        Dib dib;
        dib.bitsPerPixel = 4;
        dib.compression = 2;
        dib.table = ColourTable(kSixColourTable, 16, 4);
        // 0, 3 starts an absolute run of three nibbles, 3, 4 and 5, held in 0x34 0x50. 0, 0 ends
        // the line. A run of 2 pixels on 0x01 alternates nibbles 0 and 1 (red, green), a run of 1
        // on 0x20 gives 2 (blue), and 0, 1 ends the bitmap.
        dib.pixels = std::string("\x00\x03\x34\x50"
                                 "\x00\x00"
                                 "\x02\x01\x01\x20"
                                 "\x00\x01",
                                 12);
        dib.imageSize = static_cast<std::uint32_t>(dib.pixels.size());
        add("RLE4", dib);
    }
    return cases;
}

// An EInvalidGraphic gives its bare message. Any other Exception gets a prefix, so the comparison
// fails and names the kind. A successful read gives "no exception", which no expected message
// matches.
AnsiString ReadError(const AnsiString& path) {
    try {
        ReadBitmapFile(path);
    } catch (const EInvalidGraphic& e) {
        return e.Message;
    } catch (const Exception& e) {
        return "wrong exception type: " + e.Message;
    }
    return "no exception";
}

// ---------------------------------------------------------------------------------------------
// JPEG bytes and decoding

struct Segment {
    // The byte after 0xFF; payload excludes both marker bytes and the two-byte length.
    int marker;
    std::string payload;
};

// The segments from after SOI up to and including SOS.
std::vector<Segment> HeaderSegments(const std::string& jpeg) {
    // A segment's length counts its own two bytes. For FF E0 00 10 the payload is 14 bytes and the
    // walk moves on by 2 + 16 = 18. Parsing stops after SOS because entropy-coded data follows it,
    // not more segments.
    std::vector<Segment> segments;
    if (jpeg.size() < 4 || jpeg.compare(0, 2, "\xFF\xD8") != 0) {
        ADD_FAILURE() << "no SOI at the start";
        return segments;
    }
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (static_cast<unsigned char>(jpeg[at]) != 0xFF) {
            ADD_FAILURE() << "no marker at byte " << at;
            break;
        }
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        segments.push_back({marker, jpeg.substr(at + 4, length - 2)});
        at += 2 + length;
        if (marker == 0xDA)
            break;
    }
    return segments;
}

// Walks the fifteen anti-diagonals (row + column = sum). Odd sums go down with row rising from
// low, even sums go up with row falling from high. k = 0, 1, 2, 3 give natural indices 0, 1, 8,
// 16. k outside 0 to 63 gives -1.
int ZigzagToNatural(int k) {
    int index = 0;
    for (int sum = 0; sum < 15; ++sum) {
        const int low = std::max(0, sum - 7);
        const int high = std::min(sum, 7);
        for (int i = 0; i <= high - low; ++i) {
            const int row = sum % 2 == 1 ? low + i : high - i;
            if (index++ == k)
                return row * 8 + (sum - row);
        }
    }
    return -1;
}

// The example tables of the JPEG standard (Annex K), scaled the way libjpeg scales them for
// quality 90 with baseline limits, in the zigzag order a DQT segment holds them.
std::vector<int> ExpectedQuantTable(bool chroma) {
    // Both arrays are stored row by row in natural order; the loop reads them through
    // ZigzagToNatural to get file order.
    static const std::array<int, 64> luminance = {
        16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
        14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
        18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
        49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const std::array<int, 64> chrominance = {
        17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
        99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
    // Quality 90 gives a scale of 20 percent. A standard 16 becomes (16 * 20 + 50) / 100 = 3 and
    // 99 becomes 20; the clamp keeps every entry between 1 and 255 as an 8-bit baseline table
    // requires.
    const int scale = 200 - 2 * 90;
    std::vector<int> table;
    for (int k = 0; k < 64; ++k) {
        const int standard = (chroma ? chrominance : luminance)[ZigzagToNatural(k)];
        table.push_back(std::clamp((standard * scale + 50) / 100, 1, 255));
    }
    return table;
}

struct DecodeErrors {
    // pub comes first, so the jpeg_error_mgr pointer libjpeg hands back in cinfo->err can be cast
    // to the whole struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's default error_exit ends the process. Jumping back to the setjmp in DecodeRgb instead
// turns any decoding error into a false result.
[[noreturn]] void DecodeErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<DecodeErrors*>(cinfo->err)->jump, 1);
}

// Swallows libjpeg's warning and error text, so a bad stream shows only as a null image.
void Silent(j_common_ptr) {}

// The setjmp sits here, and all state lives behind the caller's pointers, so no local of this
// function is read after a longjmp returns to it. Output rows are read one at a time, straight
// into the buffer at the current scanline.
bool DecodeRgb(jpeg_decompress_struct* cinfo, DecodeErrors* errors, const std::string* jpeg,
               std::vector<unsigned char>* rgb) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(jpeg->data()),
                 static_cast<unsigned long>(jpeg->size()));
    jpeg_read_header(cinfo, TRUE);
    // Set after the header is read and before decompression starts, so libjpeg converts from YCbCr
    // to RGB.
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo->output_width) * 3;
    rgb->resize(stride * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = rgb->data() + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// A null image when libjpeg cannot decode the bytes.
QImage DecodeJpeg(const std::string& jpeg) {
    // The error manager must be in place before jpeg_create_decompress, which reports through it.
    DecodeErrors errors{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = DecodeErrorExit;
    errors.pub.output_message = Silent;
    std::vector<unsigned char> rgb;
    const bool decoded = DecodeRgb(&cinfo, &errors, &jpeg, &rgb);
    // Read before the struct is destroyed; after a failed decode these values go unused, because
    // the null image is returned.
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    // num_components describes the stream, not the RGB output, so a single-channel JPEG also gives
    // a null image.
    const int components = cinfo.num_components;
    jpeg_destroy_decompress(&cinfo);
    if (!decoded || components != 3)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Three bytes per pixel in rows of width * 3, matching the stride DecodeRgb used.
            const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
        }
    return image;
}

// Twelve solid 16 x 16 blocks: each fills whole colour-subsampling cells, so the decoded centres
// come back close to the originals.
QImage ColourBlocks() {
    // Index (y / 16) * 4 + x / 16 picks the block: pixel (40, 20) is in block row 1, column 2,
    // colour 6.
    const std::array<QRgb, 12> colours = {kRed,       kGreen,     kBlue,      kWhite,
                                          kBlack,     kYellow,    0xFF00FFFF, 0xFFFF00FF,
                                          0xFF808080, 0xFFFF8000, 0xFF000080, 0xFFC89664};
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, colours[(y / 16) * 4 + x / 16]);
    return image;
}

// A linear congruential sequence from a fixed seed, so every run draws the same picture. The top
// 24 bits of the state become the colour and alpha is forced opaque. Noise compresses poorly,
// which keeps the files large.
QImage Noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000 | (state >> 8));
        }
    return image;
}

using Writer = std::function<void(const QImage&, const AnsiString&)>;

struct NamedWriter {
    const char* name;
    Writer write;
};

// Both writers take a picture and a path and plug into the same loops; the name goes into failure
// traces.
const std::array<NamedWriter, 2> kWriters = {
    {{"bitmap", WriteBitmapFile}, {"jpeg", WriteJpegFile}}};

// Same picture in the formats a caller may hand over; the writers accept all of them.
std::vector<std::pair<const char*, QImage>> InFormats(const QImage& rgb32) {
    // ThresholdDither keeps the conversion free of error diffusion. Tests compare each result with
    // its own input converted back to RGB32, so any colours lost to the palette are expected.
    QImage indexed = rgb32.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    return {{"RGB32", rgb32},
            {"ARGB32", rgb32.convertToFormat(QImage::Format_ARGB32)},
            {"ARGB32 premultiplied", rgb32.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
            {"RGB888", rgb32.convertToFormat(QImage::Format_RGB888)},
            {"Indexed8", indexed}};
}

// Runs in a child process that may only write files up to cap bytes. 0 when the writer reported
// the failed write with the file's name.
int WriteUnderFileSizeCap(const Writer& write, const QImage& image, const AnsiString& path,
                          rlim_t cap) {
    // With SIGXFSZ ignored, a write past the limit fails with an error the writer can report,
    // instead of the signal ending the child. Soft and hard limits are both set to cap.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{cap, cap};
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        write(image, path);
    } catch (const EWriteError& e) {
        // 0 only for EWriteError with exactly this message; 2 for any other message, 3 for another
        // Exception, 1 when the write succeeded despite the cap.
        if (e.Message == "Cannot write file " + path)
            return 0;
        std::fprintf(stderr, "message: %s\n", e.Message.c_str());
        return 2;
    } catch (const Exception& e) {
        std::fprintf(stderr, "other exception: %s\n", e.Message.c_str());
        return 3;
    }
    std::fprintf(stderr, "no exception\n");
    return 1;
}

// Runs in a child process whose address space is capped a little above what it already uses. The
// number of files that did not give their expected message, plus one if the fair map failed.
int ReadUnderMemoryCap(const std::vector<AnsiString>& paths,
                       const std::vector<AnsiString>& messages, const AnsiString& fairPath) {
    long pages = 0;
    // The first field of /proc/self/statm is the process's total size in pages; if it cannot be
    // read, pages stays 0.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // The headroom is 192 MiB. A 16384 x 4096 picture at four bytes per pixel would need 256 MiB,
    // so a reader that allocated before checking the pixel data could not produce the expected
    // message.
    const rlim_t cap = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (192u << 20);
    const rlimit limit{cap, cap};
    setrlimit(RLIMIT_AS, &limit);
    int failures = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const AnsiString message = ReadError(paths[i]);
        if (message != messages[i]) {
            std::fprintf(stderr, "case %zu: %s\n", i, message.c_str());
            ++failures;
        }
    }
    try {
        // The fair map is 1024 x 1024 of byte 0x7F, so any pixel, here the last one in the top
        // row, must be grey 7F7F7F.
        if (ReadBitmapFile(fairPath).pixel(1023, 0) != qRgb(0x7F, 0x7F, 0x7F))
            ++failures;
    } catch (const Exception& e) {
        std::fprintf(stderr, "fair map: %s\n", e.Message.c_str());
        ++failures;
    }
    // Returned as the exit code, so EXPECT_EXIT sees 0 only when every case matched.
    return failures;
}

} // namespace

// =============================================================================================
// Bitmap writing

TEST(WriteBitmapFile, WritesUncompressedBottomUpBitmapWithInfoHeader) {
    QTemporaryDir dir;
    const AnsiString path = PathIn(dir, "board.bmp");
    const QImage image = FifteenColours();
    WriteBitmapFile(image, path);

    const std::string bytes = ReadBytes(path);
    // 32 bits per pixel makes each row 5 * 4 = 20 bytes, already a multiple of four, so there is
    // no padding. The whole file is 14 + 40 + 60 = 114 bytes.
    const std::size_t stride = 5 * 4;
    ASSERT_EQ(bytes.size(), 14 + 40 + stride * 3);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Field offsets: 2 file size, 6 reserved, 10 pixel offset, 14 header size, 18 width, 22
    // height, 26 planes, 28 bits per pixel, 30 compression, 34 image size, 46 colours used.
    EXPECT_EQ(U32At(bytes, 2), bytes.size()) << "file size field";
    EXPECT_EQ(U32At(bytes, 6), 0u) << "reserved";
    EXPECT_EQ(U32At(bytes, 10), 54u) << "pixel offset";
    EXPECT_EQ(U32At(bytes, 14), 40u) << "info header size";
    EXPECT_EQ(S32At(bytes, 18), 5);
    EXPECT_EQ(S32At(bytes, 22), 3) << "positive height: bottom row first";
    EXPECT_EQ(U16At(bytes, 26), 1u) << "planes";
    EXPECT_EQ(U16At(bytes, 28), 32u) << "bits per pixel";
    EXPECT_EQ(U32At(bytes, 30), 0u) << "BI_RGB";
    EXPECT_EQ(U32At(bytes, 34), stride * 3) << "image size";
    EXPECT_EQ(U32At(bytes, 46), 0u) << "no colour table";

    for (int fileRow = 0; fileRow < 3; ++fileRow)
        for (int x = 0; x < 5; ++x) {
            // File row 0 holds the bottom image row, y = 2. Each pixel is blue, green, red and
            // then an 0xFF byte.
            const std::size_t at = 54 + fileRow * stride + x * 4;
            const QRgb expected = image.pixel(x, 2 - fileRow);
            SCOPED_TRACE("file row " + std::to_string(fileRow) + ", column " + std::to_string(x));
            EXPECT_EQ(static_cast<unsigned char>(bytes[at]), qBlue(expected));
            EXPECT_EQ(static_cast<unsigned char>(bytes[at + 1]), qGreen(expected));
            EXPECT_EQ(static_cast<unsigned char>(bytes[at + 2]), qRed(expected));
            EXPECT_EQ(static_cast<unsigned char>(bytes[at + 3]), 0xFF);
        }
}

TEST(WriteBitmapFile, RoundTripsThroughReaderFromEveryImageFormat) {
    QTemporaryDir dir;
    const QImage original = FifteenColours();
    for (const auto& [format, image] : InFormats(original)) {
        SCOPED_TRACE(format);
        const AnsiString path = PathIn(dir, std::string(format) + ".bmp");
        WriteBitmapFile(image, path);
        const QImage back = ReadBitmapFile(path);
        EXPECT_EQ(back.format(), QImage::Format_RGB32);
        // Compared with the input's own RGB32 form, so colours the Indexed8 palette changed are
        // the expected ones.
        ExpectPixels(back, image.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(WriteBitmapFile, FileNameReachesTheFileSystemUnchanged) {
    QTemporaryDir dir;
    // A name with non-ASCII UTF-8 bytes. The directory listing, decoded as UTF-8, must show the
    // same name, so the path bytes reached the file system unconverted.
    const AnsiString path = PathIn(dir, "Karte \xC3\xA9t\xC3\xA9.bmp");
    WriteBitmapFile(FifteenColours(), path);
    EXPECT_EQ(EntriesOf(dir), QStringList{QString::fromUtf8("Karte \xC3\xA9t\xC3\xA9.bmp")});
    ExpectPixels(ReadBitmapFile(path), FifteenColours());
}

TEST(WriteBitmapFile, ReplacesLongerOldFileCompletely) {
    QTemporaryDir dir;
    const AnsiString path = PathIn(dir, "board.bmp");
    // 5000 bytes of 'x' against a 114-byte result: any leftover tail would show in the size.
    WriteBytes(path, std::string(5000, 'x'));
    WriteBitmapFile(FifteenColours(), path);
    EXPECT_EQ(ReadBytes(path).size(), 14u + 40u + 5u * 4u * 3u);
    // Only the one entry, hidden files included, may remain in the directory.
    EXPECT_EQ(EntriesOf(dir), QStringList{"board.bmp"}) << "no temporary file left behind";
}

// =============================================================================================
// Both writers

TEST(ImageWriters, NullImageWritesEmptyFile) {
    // Covers a null QImage on a new path and a 0 x 0 image over an existing file. Both must leave
    // an existing file of zero bytes.
    for (const auto& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const AnsiString fresh = PathIn(dir, "fresh.img");
        const AnsiString replaced = PathIn(dir, "replaced.img");
        WriteBytes(replaced, "an older picture");

        writer.write(QImage(), fresh);
        writer.write(QImage(0, 0, QImage::Format_RGB32), replaced);

        EXPECT_TRUE(QFile::exists(QString::fromStdString(fresh)));
        // ReadBytes returns "<cannot open>" for a missing file, so "" means the file exists and is
        // empty.
        EXPECT_EQ(ReadBytes(fresh), "");
        EXPECT_EQ(ReadBytes(replaced), "");
    }
}

TEST(ImageWriters, MissingFolderGivesCannotCreateFile) {
    for (const auto& writer : kWriters) {
        for (const QImage& image : {QImage(), FifteenColours()}) {
            SCOPED_TRACE(std::string(writer.name) + (image.isNull() ? ", null image" : ""));
            QTemporaryDir dir;
            // The subfolder does not exist. The writer must fail with EFCreateError naming the
            // full path, and create nothing in the directory. Any other exception type escapes the
            // try and fails the test as uncaught.
            const AnsiString path = PathIn(dir, "no such folder/board.img");
            try {
                writer.write(image, path);
                ADD_FAILURE() << "no exception";
            } catch (const EFCreateError& e) {
                EXPECT_EQ(e.Message, "Cannot create file " + path);
            }
            EXPECT_TRUE(EntriesOf(dir).isEmpty());
        }
    }
}

// The child process may only write files smaller than the new picture; the old file must survive
// that untouched. A large picture fails while its rows are written, a small one only when the
// last buffered bytes go out as the file is completed.
TEST(ImageWritersDeathTest, FailedWriteKeepsOldFileAndReportsFile) {
    // The 256 x 256 noise picture far exceeds 8192 bytes in either format. The 15-pixel picture
    // needs 114 bytes as a bitmap, more than 64, and its JPEG headers alone exceed 64.
    const std::vector<std::pair<QImage, rlim_t>> pictures = {{Noise(256, 256), 8192},
                                                             {FifteenColours(), 64}};
    for (const auto& writer : kWriters) {
        for (const auto& [picture, cap] : pictures) {
            SCOPED_TRACE(std::string(writer.name) + ", at most " + std::to_string(cap) + " bytes");
            QTemporaryDir dir;
            const AnsiString path = PathIn(dir, "board.img");
            const std::string old = "the picture saved yesterday";
            WriteBytes(path, old);

            // std::_Exit ends the child with WriteUnderFileSizeCap's code and skips destructors
            // and exit handlers. The empty pattern accepts any stderr output. The file checks that
            // follow run in the parent.
            EXPECT_EXIT(std::_Exit(WriteUnderFileSizeCap(writer.write, picture, path, cap)),
                        testing::ExitedWithCode(0), "");

            EXPECT_EQ(ReadBytes(path), old);
            EXPECT_EQ(EntriesOf(dir), QStringList{"board.img"}) << "no temporary file left behind";
        }
    }
}

// =============================================================================================
// Bitmap reading

TEST(ReadBitmapFile, DecodesSupportedLayouts) {
    QTemporaryDir dir;
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        // The same path is reused; each WriteBytes truncates the previous case's file.
        const AnsiString path = PathIn(dir, "map.bmp");
        WriteBytes(path, BitmapBytes(c.dib));
        QImage image;
        try {
            image = ReadBitmapFile(path);
        } catch (const Exception& e) {
            ADD_FAILURE() << "exception: " << e.Message;
            // A failed read skips the pixel and buffer checks for this case only.
            continue;
        }
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        ExpectPixels(image, ImageOf(c.expected));
        // Bytes from memory rather than from a file take the reader's other way in.
        QByteArray bytes = QByteArray::fromStdString(BitmapBytes(c.dib));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // QImage equality compares size, format and pixels, so both ways in must give the very
        // same picture.
        EXPECT_EQ(ReadBitmap(buffer), image);
    }
}

TEST(ReadBitmapFile, RefusesBadBitmapsWithTheirReason) {
    // Each refusal case starts from the valid 78-byte reference bitmap and changes one thing.
    const auto with = [](auto change) {
        Dib dib = SixColourDib();
        change(dib);
        return BitmapBytes(dib);
    };
    const std::string good = BitmapBytes(SixColourDib());
    const char* notValid = "Bitmap image is not valid";

    struct BadCase {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Truncation cases: cutting 5 bytes leaves 19 of the 24 pixel bytes; cutting 4 leaves 20, more
    // than the 3 padding bytes the reading cases allow. A limit of 67108864 pixels equals 8192 x
    // 8192: 8193 squared is 67125249 and 16384 x 4097 is 67125248, both over. 16384 x 4096 is
    // exactly the limit, so it passes the size checks and fails only on its 201326592 bytes (49152
    // per row times 4096). Heights show without sign, so INT32_MIN appears as 2147483648.
    const std::vector<BadCase> bad = {
        {"text file", "This is a note, not a picture.\r\n", notValid},
        {"empty file", "", notValid},
        {"file header only", good.substr(0, 14), notValid},
        {"truncated info header", good.substr(0, 14 + 20), "Bitmap header is incomplete"},
        {"truncated pixel data", good.substr(0, good.size() - 5),
         "Bitmap is truncated (24 bytes of pixel data expected, 19 present)"},
        {"last row short of more than its padding", good.substr(0, good.size() - 4),
         "Bitmap is truncated (24 bytes of pixel data expected, 20 present)"},
        {"16384 x 16384 claimed, 100 bytes given", with([](Dib& d) {
             d.width = 16384;
             d.height = 16384;
             d.pixels = std::string(100, '\0');
         }),
         "Bitmap is too large (16384 x 16384 pixels; at most 67108864 pixels, as many as 8192 x "
         "8192)"},
        {"8193 x 8193", with([](Dib& d) {
             d.width = 8193;
             d.height = 8193;
         }),
         "Bitmap is too large (8193 x 8193 pixels; at most 67108864 pixels, as many as 8192 x "
         "8192)"},
        {"16384 x 4097, one row too many", with([](Dib& d) {
             d.width = 16384;
             d.height = -4097;
         }),
         "Bitmap is too large (16384 x 4097 pixels; at most 67108864 pixels, as many as 8192 x "
         "8192)"},
        // Within both limits: only the missing pixels stop this one.
        {"16384 x 4096 claimed, 100 bytes given", with([](Dib& d) {
             d.width = 16384;
             d.height = 4096;
             d.pixels = std::string(100, '\0');
         }),
         "Bitmap is truncated (201326592 bytes of pixel data expected, 100 present)"},
        {"alpha bit fields in a 40-byte header", with([](Dib& d) {
             d.bitsPerPixel = 32;
             d.compression = 6;
         }),
         "Bitmap compression 6 is not supported"},
        {"width 20000", with([](Dib& d) { d.width = 20000; }),
         "Bitmap is too large (20000 x 2 pixels; at most 16384 in each direction)"},
        {"height -20000", with([](Dib& d) { d.height = -20000; }),
         "Bitmap is too large (3 x 20000 pixels; at most 16384 in each direction)"},
        {"height 16385", with([](Dib& d) { d.height = 16385; }),
         "Bitmap is too large (3 x 16385 pixels; at most 16384 in each direction)"},
        {"lowest possible height", with([](Dib& d) { d.height = INT32_MIN; }),
         "Bitmap is too large (3 x 2147483648 pixels; at most 16384 in each direction)"},
        {"width 0", with([](Dib& d) { d.width = 0; }), "Bitmap size is not valid (0 x 2 pixels)"},
        {"height 0", with([](Dib& d) { d.height = 0; }), "Bitmap size is not valid (3 x 0 pixels)"},
        {"negative width", with([](Dib& d) { d.width = -3; }),
         "Bitmap size is not valid (-3 x 2 pixels)"},
        {"compression 4 (JPEG inside)", with([](Dib& d) { d.compression = 4; }),
         "Bitmap compression 4 is not supported"},
        {"compression 5 (PNG inside)", with([](Dib& d) { d.compression = 5; }),
         "Bitmap compression 5 is not supported"},
        {"RLE8 compression with 24 bpp", with([](Dib& d) { d.compression = 1; }), notValid},
        {"2 bits per pixel", with([](Dib& d) { d.bitsPerPixel = 2; }),
         "Bitmaps with 2 bits per pixel are not supported"},
        {"0 bits per pixel", with([](Dib& d) { d.bitsPerPixel = 0; }),
         "Bitmaps with 0 bits per pixel are not supported"},
        {"200-byte header", with([](Dib& d) { d.headerSize = 200; }), notValid},
        {"pixel offset inside the colour table", with([](Dib& d) {
             d.bitsPerPixel = 8;
             d.table = ColourTable(kSixColourTable, 256, 4);
             d.pixels = PixelRows(kSixColours, 8, false, kSixColourTable);
             // 14 + 40 + 16 = 70 points 16 bytes into a table that runs from 54 to 1078.
             d.dataOffset = 14 + 40 + 16;
         }),
         notValid},
        {"RLE8 without data size", with([](Dib& d) {
             d.bitsPerPixel = 8;
             d.compression = 1;
             d.table = ColourTable(kSixColourTable, 256, 4);
             // 0, 1 is the whole run-length stream: end of bitmap straight away.
             d.pixels = std::string("\x00\x01", 2);
         }),
         notValid},
        {"RLE8 data size beyond the end", with([](Dib& d) {
             d.bitsPerPixel = 8;
             d.compression = 1;
             d.imageSize = 1000;
             d.table = ColourTable(kSixColourTable, 256, 4);
             d.pixels = std::string("\x00\x01", 2);
         }),
         "Bitmap is truncated (1000 bytes of pixel data expected, 2 present)"},
        {"RLE8 top row first", with([](Dib& d) {
             d.bitsPerPixel = 8;
             d.compression = 1;
             d.height = -2;
             d.imageSize = 2;
             d.table = ColourTable(kSixColourTable, 256, 4);
             d.pixels = std::string("\x00\x01", 2);
         }),
         notValid},
    };

    QTemporaryDir dir;
    for (const BadCase& c : bad) {
        SCOPED_TRACE(c.name);
        const AnsiString path = PathIn(dir, "map.bmp");
        WriteBytes(path, c.bytes);
        EXPECT_EQ(ReadError(path), c.message);
    }
}

// Run in a child process whose address space is capped a little above what it already uses: a
// reader that took the memory a hostile header claims would fail there with another message.
TEST(ReadBitmapFileDeathTest, HugeClaimsFailBeforeTakingTheirMemory) {
    // Every case is 16384 wide with just 100 bytes of pixels; the 8-bit one also carries a
    // 1024-byte table. Only the height sign and the bit depth vary.
    const auto huge = [](std::uint32_t bits, std::int32_t height) {
        Dib dib;
        dib.width = 16384;
        dib.height = height;
        dib.bitsPerPixel = bits;
        if (bits == 8)
            dib.table = ColourTable(kSixColourTable, 256, 4);
        dib.pixels = std::string(100, '\0');
        return BitmapBytes(dib);
    };
    QTemporaryDir dir;
    const AnsiString tooLarge =
        "Bitmap is too large (16384 x 16384 pixels; at most 67108864 pixels, as many as 8192 x "
        "8192)";
    // 16384 x 4096 is within the pixel limit, so it has to reach the truncation check without
    // first allocating the picture.
    const std::vector<std::pair<AnsiString, AnsiString>> cases = {
        {huge(24, 16384), tooLarge},
        {huge(24, -16384), tooLarge},
        {huge(32, 16384), tooLarge},
        {huge(8, 16384), tooLarge},
        {huge(24, 4096),
         "Bitmap is truncated (201326592 bytes of pixel data expected, 100 present)"},
    };
    std::vector<AnsiString> paths;
    std::vector<AnsiString> messages;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        paths.push_back(PathIn(dir, "huge" + std::to_string(i) + ".bmp"));
        messages.push_back(cases[i].second);
        WriteBytes(paths.back(), cases[i].first);
    }
    // A genuine 1024 x 1024 map still loads under the cap.
    Dib fair;
    fair.width = 1024;
    fair.height = 1024;
    // 1024 pixels at 3 bytes make 3072-byte rows, a multiple of four, so the bitmap needs no
    // padding.
    fair.pixels = std::string(1024 * 1024 * 3, '\x7F');
    const AnsiString fairPath = PathIn(dir, "fair.bmp");
    WriteBytes(fairPath, BitmapBytes(fair));

    // All files are written before the child starts, so the memory cap only applies to reading.
    EXPECT_EXIT(std::_Exit(ReadUnderMemoryCap(paths, messages, fairPath)),
                testing::ExitedWithCode(0), "");
}

// The largest amount of memory the process has held, in bytes.
long PeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux. It only grows, so the difference around a call is the
    // extra peak that call caused.
    return usage.ru_maxrss * 1024L;
}

// A run-length bitmap of the given size whose pixel data is only "end of bitmap": a few bytes
// that claim a whole picture.
std::string RunLengthBomb(std::int32_t side) {
    // 8 bits per pixel with a 256-entry table. The pixel data is just the end-of-bitmap code, with
    // imageSize 2 so the data size check passes. The file is 14 + 40 + 1024 + 2 = 1080 bytes,
    // whatever the side.
    Dib dib;
    dib.width = side;
    dib.height = side;
    dib.bitsPerPixel = 8;
    dib.compression = 1;
    dib.table = ColourTable(kSixColourTable, 256, 4);
    dib.pixels = std::string("\x00\x01", 2);
    dib.imageSize = 2;
    return BitmapBytes(dib);
}

// Each read runs in a child of its own, so the peak it measures is its own.
TEST(ReadBitmapFile, RunLengthBombsAreRefusedAndAcceptedMapsTakeAboutOnePicture) {
    QTemporaryDir dir;
    const AnsiString bomb = PathIn(dir, "bomb.bmp");
    WriteBytes(bomb, RunLengthBomb(16384));
    ASSERT_EQ(ReadBytes(bomb).size(), 1080u);
    const int refused = RunInChild([&] {
        const long before = PeakMemory();
        const AnsiString message = ReadError(bomb);
        const long grown = PeakMemory() - before;
        std::fprintf(stderr, "bomb: %s; peak grew by %ld KiB\n", message.c_str(), grown / 1024);
        if (message != "Bitmap is too large (16384 x 16384 pixels; at most 67108864 pixels, as "
                       "many as 8192 x 8192)")
            return 1;
        // 1 for a wrong message, 2 when refusing still raised the peak by 8 MiB or more.
        return grown < (8L << 20) ? 0 : 2;
    });
    EXPECT_EQ(refused, 0);

    // 2048 x 2048 in 1,080 bytes is a fair map: it is read, and costs about one picture.
    const AnsiString fair = PathIn(dir, "fair.bmp");
    WriteBytes(fair, RunLengthBomb(2048));
    // 2048 x 2048 at 4 bytes is 16 MiB. The allowance of 130 percent plus 4 MiB comes to about
    // 24.8 MiB.
    const long picture = 2048L * 2048L * 4L;
    const int accepted = RunInChild([&] {
        const long before = PeakMemory();
        const QImage image = ReadBitmapFile(fair);
        const long grown = PeakMemory() - before;
        std::fprintf(stderr, "fair map: %dx%d; peak grew by %ld KiB, the picture is %ld KiB\n",
                     image.width(), image.height(), grown / 1024, picture / 1024);
        if (image.size() != QSize(2048, 2048))
            return 1;
        return grown <= picture * 13 / 10 + (4L << 20) ? 0 : 2;
    });
    EXPECT_EQ(accepted, 0);
}

TEST(ReadBitmapFile, UnopenableFileGivesOpenErrorNamingIt) {
    QTemporaryDir dir;
    // A directory named folder.bmp cannot be opened as a file. It must give the same EFOpenError
    // message as a missing file.
    QDir(dir.path()).mkdir("folder.bmp");
    for (const AnsiString& path : {PathIn(dir, "missing.bmp"), PathIn(dir, "folder.bmp")}) {
        SCOPED_TRACE(path);
        try {
            ReadBitmapFile(path);
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message, "Cannot open file " + path);
        }
    }
}

TEST(ReadBitmapFile, Loads8192By8192Map) {
    constexpr int side = 8192;
    const auto colour = [](int x, int y) {
        // Red is the low byte of x and green the low byte of y. Blue combines x >> 8 in its top
        // five bits with the low three bits of y >> 8. For (1234, 5678) that gives red 210, green
        // 46 and blue (4 << 3) | 6 = 38.
        return qRgb(x & 0xFF, y & 0xFF, ((x >> 8) << 3) | ((y >> 8) & 7));
    };
    QTemporaryDir dir;
    const AnsiString path = PathIn(dir, "large.bmp");
    {
        Dib dib;
        dib.width = side;
        dib.height = side;
        // With no pixels, BitmapBytes puts 54 in the size field, which must grow by the 201326592
        // pixel bytes streamed below.
        std::string head = BitmapBytes(dib);
        // The header's size field must count the rows written below.
        const std::uint32_t size = 54 + side * side * 3;
        head.replace(2, 4,
                     std::string{static_cast<char>(size), static_cast<char>(size >> 8),
                                 static_cast<char>(size >> 16), static_cast<char>(size >> 24)});
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head.data(), static_cast<qint64>(head.size()));
        // 8192 pixels at 3 bytes is 24576 bytes, a multiple of four, so rows need no padding.
        // Writing one row at a time keeps the 192 MiB of pixels out of memory.
        std::string row(side * 3, '\0');
        for (int fileRow = 0; fileRow < side; ++fileRow) {
            // Rows go out bottom first: file row 0 holds y = 8191.
            const int y = side - 1 - fileRow;
            for (int x = 0; x < side; ++x) {
                const QRgb c = colour(x, y);
                row[x * 3] = static_cast<char>(qBlue(c));
                row[x * 3 + 1] = static_cast<char>(qGreen(c));
                row[x * 3 + 2] = static_cast<char>(qRed(c));
            }
            ASSERT_EQ(file.write(row.data(), static_cast<qint64>(row.size())),
                      static_cast<qint64>(row.size()));
        }
    }

    const QImage image = ReadBitmapFile(path);
    ASSERT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    const std::array<std::pair<int, int>, 7> samples = {{{0, 0},
                                                         {side - 1, 0},
                                                         {0, side - 1},
                                                         {side - 1, side - 1},
                                                         {1234, 5678},
                                                         {4097, 255},
                                                         {300, 7000}}};
    for (const auto& [x, y] : samples)
        EXPECT_EQ(Hex(image.pixel(x, y)), Hex(colour(x, y))) << "at " << x << ", " << y;
}

// =============================================================================================
// JPEG writing

// Pictures in large pages are pictures like QImage's own: the same rows, every pixel writable, and
// the memory kept until the last copy goes; sizes no memory can hold give a null picture.
TEST(LargePages, PicturesAreLikeQImagesOwn) {
    struct Case {
        int width;
        int height;
        QImage::Format format;
    };
    // Sizes: 4096 x 136 RGB32 is 2228224 bytes. 480 x 360 is 691200. 333 x 7 Indexed8 has 336-byte
    // rows because QImage pads them to four bytes. 1025 x 1030 has rows of 4100 bytes.
    const Case cases[] = {{4096, 136, QImage::Format_RGB32},
                          {480, 360, QImage::Format_RGB32},
                          {1, 1, QImage::Format_RGB32},
                          {333, 7, QImage::Format_Indexed8},
                          {1025, 1030, QImage::Format_ARGB32_Premultiplied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        QImage own(c.width, c.height, c.format);
        if (c.format == QImage::Format_Indexed8)
            own.setColorTable({qRgb(0, 0, 0), qRgb(9, 8, 7)});
        // fill(1) writes pixel value 1, or index 1 for Indexed8, which is why both pictures get
        // the same two-entry table.
        own.fill(1);
        QImage copy;
        {
            QImage picture = NewPictureInLargePages(c.width, c.height, c.format);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.size(), own.size());
            EXPECT_EQ(picture.format(), own.format());
            EXPECT_EQ(picture.bytesPerLine(), own.bytesPerLine());
            // Pictures of 512 KiB or more must start on a 2 MiB boundary; smaller ones are only
            // held to QImage's layout.
            if (picture.sizeInBytes() >= (512 << 10)) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(picture.constBits()) % (2u << 20), 0u);
            }
            picture.setColorTable(own.colorTable());
            picture.fill(1);
            // The scope ends right after the copy, so the comparison below shows the pixels
            // survive once the first handle is gone.
            copy = picture;
        }
        EXPECT_TRUE(copy == own) << "every pixel written and kept after the first copy went";
    }
    // 2^30 by 2^30 pixels cannot be held, and a zero width is no picture; both must come back null
    // rather than throw.
    EXPECT_TRUE(NewPictureInLargePages(1 << 30, 1 << 30, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(NewPictureInLargePages(0, 10, QImage::Format_RGB32).isNull());
}

namespace {

// The system's count of large pages it was asked for and could not give.
long LargePagesRefused() {
    std::FILE* stats = std::fopen("/proc/vmstat", "r");
    if (stats == nullptr)
        return 0;
    char name[64];
    long value = 0;
    long refused = 0;
    // Each line is a name and a count. The last thp_fault_fallback value is kept, and 0 stands for
    // an unreadable file.
    while (std::fscanf(stats, "%63s %ld", name, &value) == 2)
        if (std::string(name) == "thp_fault_fallback")
            refused = value;
    std::fclose(stats);
    return refused;
}

} // namespace

// What a program allocates first after asking for it, blocks of a megabyte as a window's picture
// is, comes from the heap, and there from large pages where the system gives them. The check runs
// in a fresh start of this test program, whose heap is as young as a program's is at its start.
TEST(LargePages, TheStartOfTheHeapIsInLargePages) {
    const auto check = [] {
        const long refusedBefore = LargePagesRefused();
        // Stays alive while the four blocks are allocated and measured.
        const HeapStartInLargePages heapStart(4 << 20);
        std::vector<std::uintptr_t> blocks;
        for (int n = 0; n < 4; ++n) {
            void* block = std::malloc(1 << 20);
            // Writing every byte makes the system back the pages, so they appear in the counts
            // below.
            std::memset(block, 1, 1 << 20);
            blocks.push_back(reinterpret_cast<std::uintptr_t>(block));
        }
        QFile maps("/proc/self/smaps");
        if (!maps.open(QIODevice::ReadOnly))
            return 3;
        long largeKb = 0;
        std::size_t inHeap = 0;
        bool heap = false;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            std::uintptr_t from = 0;
            std::uintptr_t to = 0;
            // Lines that parse as an address range start a mapping; heap marks whether it is the
            // [heap] one. AnonHugePages lines that follow belong to that mapping.
            if (std::sscanf(line.constData(), "%lx-%lx ", &from, &to) == 2) {
                heap = line.endsWith("[heap]");
                if (heap)
                    inHeap += std::count_if(blocks.begin(), blocks.end(),
                                            [&](std::uintptr_t b) { return b >= from && b < to; });
            } else if (heap && line.startsWith("AnonHugePages:")) {
                // The value after the 14-character label, in kB.
                largeKb += std::atol(line.mid(14).trimmed().constData());
            }
        }
        // 1 when any block lies outside the heap mappings, for example in a separate mapping of
        // its own. 3 means smaps could not be read.
        if (inHeap != blocks.size())
            return 1;
        // The system may have no large page free at the moment; that is not the program's doing.
        return largeKb >= 4096 || LargePagesRefused() > refusedBefore ? 0 : 2;
    };
    QFile setting("/sys/kernel/mm/transparent_hugepage/enabled");
    // Skipped when the setting cannot be read or selects [never].
    if (!setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]"))
        GTEST_SKIP() << "the system gives no large pages";
    // The threadsafe style runs the child as a fresh start of this test program, so its heap is
    // new, as the comment above requires.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 1: a block came from a mapping of its own; 2: no large page in the heap.
    EXPECT_EXIT(std::exit(check()), testing::ExitedWithCode(0), "");
}

TEST(WriteJpegFile, DecodesToThePictureFromEveryImageFormat) {
    QTemporaryDir dir;
    const QImage original = ColourBlocks();
    for (const auto& [format, image] : InFormats(original)) {
        SCOPED_TRACE(format);
        const AnsiString path = PathIn(dir, std::string(format) + ".jpg");
        WriteJpegFile(image, path);
        const QImage decoded = DecodeJpeg(ReadBytes(path));
        ASSERT_EQ(decoded.size(), original.size());
        const QImage expected = image.convertToFormat(QImage::Format_RGB32);
        for (int by = 0; by < 3; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                // The sample point is the centre of each 16 x 16 block, away from the edges where
                // colours blur.
                const int x = bx * 16 + 8;
                const int y = by * 16 + 8;
                EXPECT_LE(ChannelDistance(decoded.pixel(x, y), expected.pixel(x, y)), 6)
                    << "block " << bx << ", " << by << ": " << Hex(decoded.pixel(x, y))
                    << " instead of " << Hex(expected.pixel(x, y));
            }
    }
}

TEST(WriteJpegFile, WritesBaselineQuality90WithOnlyTheJfifMarker) {
    QTemporaryDir dir;
    const AnsiString path = PathIn(dir, "board.jpg");
    // Noise keeps the frame from being trivial; 40 x 24 pixels are checked against the frame
    // header below.
    WriteJpegFile(Noise(40, 24), path);
    const std::string jpeg = ReadBytes(path);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9") << "ends with EOI";

    const std::vector<Segment> segments = HeaderSegments(jpeg);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().marker, 0xE0) << "JFIF APP0 first";
    EXPECT_EQ(segments.front().payload.substr(0, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(segments.back().marker, 0xDA) << "header ends with SOS";

    int app = 0, sof0 = 0, otherSof = 0, comments = 0;
    std::map<int, std::vector<int>> tables;
    for (const Segment& s : segments) {
        if (s.marker >= 0xE0 && s.marker <= 0xEF)
            ++app;
        if (s.marker == 0xFE)
            ++comments;
        if (s.marker == 0xC0) {
            ++sof0;
            // SOF0 payload: precision, height and width in two bytes each, the component count,
            // and then three bytes per component.
            ASSERT_EQ(s.payload.size(), 6u + 3u * 3u);
            EXPECT_EQ(static_cast<unsigned char>(s.payload[0]), 8) << "sample precision";
            EXPECT_EQ(static_cast<unsigned char>(s.payload[1]) << 8 |
                          static_cast<unsigned char>(s.payload[2]),
                      24)
                << "height";
            EXPECT_EQ(static_cast<unsigned char>(s.payload[3]) << 8 |
                          static_cast<unsigned char>(s.payload[4]),
                      40)
                << "width";
            EXPECT_EQ(static_cast<unsigned char>(s.payload[5]), 3) << "components";
        }
        // 0xC4, 0xC8 and 0xCC fall in this range but are not frames (Huffman tables, a reserved
        // code and arithmetic conditioning), so they are left out.
        if (s.marker >= 0xC1 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 &&
            s.marker != 0xCC)
            ++otherSof;
        if (s.marker == 0xDB) {
            // One DQT segment may hold several tables of 65 bytes each. The first byte has
            // precision in its high nibble and the table id in its low one, followed by 64 entries
            // in zigzag order.
            for (std::size_t at = 0; at + 65 <= s.payload.size(); at += 65) {
                const int info = static_cast<unsigned char>(s.payload[at]);
                EXPECT_EQ(info >> 4, 0) << "8-bit table entries";
                std::vector<int>& table = tables[info & 0x0F];
                for (int k = 0; k < 64; ++k)
                    table.push_back(static_cast<unsigned char>(s.payload[at + 1 + k]));
            }
        }
    }
    EXPECT_EQ(app, 1) << "only the JFIF APP0";
    EXPECT_EQ(comments, 0);
    EXPECT_EQ(sof0, 1) << "baseline frame";
    EXPECT_EQ(otherSof, 0) << "no progressive or extended frame";
    // Exactly ids 0 and 1 must appear, each with a single 64-entry table.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0], ExpectedQuantTable(false)) << "luminance";
    EXPECT_EQ(tables[1], ExpectedQuantTable(true)) << "chrominance";
}

TEST(WriteJpegFile, LibraryErrorBecomesJpegErrorAndKeepsOldFile) {
    // A side of 70000 is more than the 65535 a JPEG frame can record, so libjpeg refuses it. The
    // writer's message carries libjpeg's numeric code.
    const std::string expected = "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG);
    for (const QSize& size : {QSize(70000, 1), QSize(1, 70000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        QTemporaryDir dir;
        const AnsiString path = PathIn(dir, "board.jpg");
        WriteBytes(path, "the picture saved yesterday");
        QImage image(size, QImage::Format_RGB32);
        image.fill(kWhite);
        try {
            WriteJpegFile(image, path);
            ADD_FAILURE() << "no exception";
        } catch (const EJPEG& e) {
            EXPECT_EQ(e.Message, expected);
        }
        EXPECT_EQ(ReadBytes(path), "the picture saved yesterday");
        EXPECT_EQ(EntriesOf(dir), QStringList{"board.jpg"}) << "no temporary file left behind";

        // The same path still takes a picture libjpeg accepts.
        WriteJpegFile(ColourBlocks(), path);
        EXPECT_EQ(DecodeJpeg(ReadBytes(path)).size(), QSize(64, 48));
    }
}
