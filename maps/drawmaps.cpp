// Draws Kelvoran's own sample maps: small top-down layouts of streets, buildings, water and two
// bomb sites each, written as 24-bit Windows bitmaps. Usage: drawmaps <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One pixel, kept in red, green, blue order; Save reorders the channels.
struct Rgb {
    std::uint8_t r, g, b;
};

// An in-memory image whose pixels are stored row after row from the top-left corner; shapes are
// drawn in call order, each one over what is already there.
class Picture {
public:
    Picture(int width, int height, Rgb fill)
        : FWidth(width), FHeight(height), FPixels(width * height, fill) {}

    // Parts of a rectangle outside the picture are clipped by Set, so shapes may run off the
    // edges.
    void Rect(int left, int top, int width, int height, Rgb colour) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                Set(x, y, colour);
    }
    // The four strips lie inside the given box. For example, a height of 110 with thickness 3 puts
    // the bottom strip at rows top+107 to top+109.
    void Frame(int left, int top, int width, int height, int thickness, Rgb colour) {
        Rect(left, top, width, thickness, colour);
        Rect(left, top + height - thickness, width, thickness, colour);
        Rect(left, top, thickness, height, colour);
        Rect(left + width - thickness, top, thickness, height, colour);
    }
    // Fills every pixel within radius of the centre; a radius of 14 covers at most a 29-by-29
    // square.
    void Disc(int cx, int cy, int radius, Rgb colour) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    Set(x, y, colour);
    }
    // A texture of small speckles so that open ground does not look flat.
    void Speckle(int left, int top, int width, int height, Rgb colour, unsigned seed) {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                // A linear congruential step per pixel: the same seed and area always give the
                // same speckle, with about one pixel in eleven set.
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) % 11 == 0)
                    Set(x, y, colour);
            }
    }
    // A big letter made of blocks, for the bomb sites.
    void Letter(char letter, int left, int top, int block, Rgb colour) {
        static const char* const kA[] = {".XXX.", "X...X", "XXXXX", "X...X", "X...X"};
        static const char* const kB[] = {"XXXX.", "X...X", "XXXX.", "X...X", "XXXX."};
        // Any letter other than 'A' is drawn as B.
        const char* const* rows = letter == 'A' ? kA : kB;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (rows[r][c] == 'X')
                    Rect(left + c * block, top + r * block, block, block, colour);
    }

    bool Save(const std::string& fileName) const {
        FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file)
            return false;
        // BMP rows are padded to a multiple of four bytes. A width of 480 gives 1440 bytes,
        // already a multiple; a width of 5 gives 15 bytes, padded to 16.
        const int stride = (FWidth * 3 + 3) & ~3;
        const std::uint32_t pixelBytes = static_cast<std::uint32_t>(stride * FHeight);
        std::vector<std::uint8_t> header(54, 0);
        auto put = [&](int at, std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                header[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        header[0] = 'B';
        header[1] = 'M';
        // The file size is the 54-byte header plus the pixel rows; the pixels start at offset 54,
        // after the 40-byte info header.
        put(2, 54 + pixelBytes, 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(FWidth), 4);
        // A positive height means rows are stored bottom-up, which is why the loop below starts at
        // the last row.
        put(22, static_cast<std::uint32_t>(FHeight), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(34, pixelBytes, 4);
        // 2835 pixels per metre, about 72 dots per inch, horizontally and vertically.
        put(38, 2835, 4);
        put(42, 2835, 4);
        bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
        // The padding bytes at the end of the row are never written, so they stay zero.
        std::vector<std::uint8_t> row(stride, 0);
        // Writing stops at the first failed row.
        for (int y = FHeight - 1; y >= 0 && ok; --y) {
            for (int x = 0; x < FWidth; ++x) {
                const Rgb& p = FPixels[y * FWidth + x];
                // BMP stores each pixel as blue, green, red.
                row[x * 3] = p.b;
                row[x * 3 + 1] = p.g;
                row[x * 3 + 2] = p.r;
            }
            ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
        }
        // The file is closed even after a failed write; a failing close also counts as failure,
        // because buffered bytes are written then.
        return std::fclose(file) == 0 && ok;
    }

private:
    // Every drawing call ends here, and this is the only bounds check.
    void Set(int x, int y, Rgb colour) {
        if (x >= 0 && y >= 0 && x < FWidth && y < FHeight)
            FPixels[y * FWidth + x] = colour;
    }

    int FWidth;
    int FHeight;
    std::vector<Rgb> FPixels;
};

constexpr Rgb kSand{196, 178, 128};
constexpr Rgb kSandDark{176, 158, 110};
constexpr Rgb kStreet{120, 120, 116};
constexpr Rgb kWall{70, 62, 54};
constexpr Rgb kRoof{150, 84, 60};
constexpr Rgb kFloor{168, 160, 146};
constexpr Rgb kWater{52, 98, 150};
constexpr Rgb kPier{122, 92, 58};
constexpr Rgb kCrate{140, 110, 60};
constexpr Rgb kGrass{92, 128, 70};
constexpr Rgb kRock{110, 100, 92};
constexpr Rgb kSite{200, 60, 40};

void Building(Picture& p, int left, int top, int width, int height) {
    p.Rect(left, top, width, height, kFloor);
    p.Frame(left, top, width, height, 3, kWall);
}

// Later shapes paint over earlier ones: the piers run into the water, and the vertical street
// stops where the water begins at row 280.
Picture Harbour() {
    Picture p(480, 360, kSand);
    p.Speckle(0, 0, 480, 360, kSandDark, 7);
    p.Rect(0, 280, 480, 80, kWater);
    p.Rect(60, 250, 30, 90, kPier);
    p.Rect(300, 250, 40, 100, kPier);
    p.Rect(0, 150, 480, 26, kStreet);
    p.Rect(220, 0, 26, 280, kStreet);
    Building(p, 20, 20, 170, 110);
    Building(p, 270, 24, 180, 100);
    p.Rect(290, 190, 150, 50, kRoof);
    for (int i = 0; i < 4; ++i)
        p.Rect(40 + i * 36, 196, 24, 24, kCrate);
    p.Letter('A', 70, 50, 8, kSite);
    p.Letter('B', 340, 50, 8, kSite);
    p.Disc(400, 215, 14, kCrate);
    return p;
}

Picture Canyon() {
    Picture p(400, 400, kGrass);
    p.Speckle(0, 0, 400, 400, kSandDark, 11);
    for (int y = 0; y < 400; ++y) {
        // The sand road swings up to 70 pixels either side of column 200, one 68-pixel row at a
        // time; the rock bands drawn next cover its first and last 40 rows.
        const int centre = 200 + static_cast<int>(70 * std::sin(y / 60.0));
        p.Rect(centre - 34, y, 68, 1, kSand);
    }
    p.Rect(0, 0, 400, 40, kRock);
    p.Rect(0, 360, 400, 40, kRock);
    Building(p, 24, 90, 110, 90);
    Building(p, 266, 230, 110, 100);
    p.Disc(90, 290, 30, kWater);
    p.Letter('A', 50, 110, 8, kSite);
    p.Letter('B', 296, 252, 8, kSite);
    for (int i = 0; i < 5; ++i)
        p.Disc(150 + i * 30, 70 + (i % 2) * 16, 8, kRock);
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawmaps <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // If the harbour map cannot be saved, the canyon map is not drawn or written.
    const bool ok =
        Harbour().Save(folder + "/harbour.bmp") && Canyon().Save(folder + "/canyon.bmp");
    if (!ok)
        std::fprintf(stderr, "drawmaps: cannot write the maps into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
