// Save as Image as the user meets it: the dialog's proposal, the bytes of the written file, and the
// exported picture held against what the window shows.
#include "scopedenv.h"
#include "testsupport.h"

#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/bmpfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// jpeglib.h needs the standard C declarations above.
#include <jpeglib.h>

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kRed = 0xFFFF0000;

std::string Hex(QRgb colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFFu);
    return text;
}

AnsiString PathIn(const QTemporaryDir& dir, const AnsiString& name) {
    return FromNativePath(dir.path()) + "/" + name;
}

QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Every file below a folder, by its path relative to it.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// ---------------------------------------------------------------------------------------------
// Reading the written files back, independently of the program's own readers.

std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

int U16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// The pixels of an uncompressed bitmap file with the 40-byte header, after checking the layout
// that readers of such files expect. A failure is reported and gives a null image.
QImage ParseBmp(const std::string& bytes) {
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) {
        ADD_FAILURE() << "no bitmap file: " << bytes.size() << " bytes starting "
                      << bytes.substr(0, 2);
        return {};
    }
    EXPECT_EQ(U32(bytes, 2), bytes.size()) << "file size field";
    EXPECT_EQ(U32(bytes, 14), 40u) << "BITMAPINFOHEADER";
    const auto width = static_cast<std::int32_t>(U32(bytes, 18));
    const auto height = static_cast<std::int32_t>(U32(bytes, 22));
    const int bits = U16(bytes, 28);
    EXPECT_GT(height, 0) << "bottom row first";
    EXPECT_EQ(U16(bytes, 26), 1) << "planes";
    EXPECT_TRUE(bits == 24 || bits == 32) << bits << " bits per pixel";
    EXPECT_EQ(U32(bytes, 30), 0u) << "uncompressed";
    const std::size_t offset = U32(bytes, 10);
    EXPECT_GE(offset, 54u);
    if (width <= 0 || height <= 0 || (bits != 24 && bits != 32))
        return {};
    const std::size_t pixelBytes = static_cast<std::size_t>(bits / 8);
    const std::size_t stride = (static_cast<std::size_t>(width) * pixelBytes + 3) & ~std::size_t{3};
    const std::size_t end = offset + stride * static_cast<std::size_t>(height);
    if (bytes.size() < end) {
        ADD_FAILURE() << "pixel rows cut short";
        return {};
    }
    EXPECT_EQ(bytes.size(), end) << "nothing after the rows";
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(bytes.data()) + offset +
                          stride * static_cast<std::size_t>(height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = row + static_cast<std::size_t>(x) * pixelBytes;
            out[x] = qRgb(p[2], p[1], p[0]);
        }
    }
    return image;
}

// What a JPEG file holds, as libjpeg reads it back.
struct JpegFile {
    bool Decoded = false;
    int Width = 0;
    int Height = 0;
    int Components = 0;
    bool Progressive = false;
    bool Arithmetic = false;
    std::vector<int> Markers;               // APPn and COM markers, in order
    std::vector<std::string> MarkerData;    // their contents
    std::array<std::vector<int>, 2> Tables; // quantisation tables 0 and 1, natural order
    QImage Pixels;
};

struct JpegErrors {
    jpeg_error_mgr pub; // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// Only plain data and a malloc'ed row live in this frame; a jump back out of libjpeg leaks at
// most that row of a broken file, and skips no destructor.
bool Decompress(jpeg_decompress_struct* cinfo, JpegErrors* errors, const std::string* bytes,
                JpegFile* file, bool pixels) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(bytes->data()),
                 static_cast<unsigned long>(bytes->size()));
    jpeg_save_markers(cinfo, JPEG_COM, 0xFFFF);
    for (int n = 0; n < 16; ++n)
        jpeg_save_markers(cinfo, JPEG_APP0 + n, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    file->Width = static_cast<int>(cinfo->image_width);
    file->Height = static_cast<int>(cinfo->image_height);
    file->Components = cinfo->num_components;
    file->Progressive = cinfo->progressive_mode != 0;
    file->Arithmetic = cinfo->arith_code != 0;
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
        file->Markers.push_back(m->marker);
        file->MarkerData.emplace_back(reinterpret_cast<const char*>(m->data), m->data_length);
    }
    for (std::size_t t = 0; t < 2; ++t)
        if (cinfo->quant_tbl_ptrs[t] != nullptr)
            for (int k = 0; k < DCTSIZE2; ++k)
                file->Tables[t].push_back(cinfo->quant_tbl_ptrs[t]->quantval[k]);
    if (!pixels)
        return true;
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    file->Pixels = QImage(file->Width, file->Height, QImage::Format_RGB32);
    auto* row = static_cast<JSAMPLE*>(std::malloc(static_cast<std::size_t>(file->Width) * 3));
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        jpeg_read_scanlines(cinfo, &row, 1);
        auto* out = reinterpret_cast<QRgb*>(file->Pixels.scanLine(y));
        for (int x = 0; x < file->Width; ++x)
            out[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    std::free(row);
    jpeg_finish_decompress(cinfo);
    return true;
}

JpegFile ReadJpeg(const std::string& bytes, bool pixels = true) {
    JpegFile file;
    JpegErrors errors{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JumpBack;
    errors.pub.output_message = Quiet;
    file.Decoded = Decompress(&cinfo, &errors, &bytes, &file, pixels);
    jpeg_destroy_decompress(&cinfo);
    if (!file.Decoded)
        file.Pixels = QImage();
    return file;
}

// The quantisation tables the library makes for a quality with baseline limits.
std::array<std::vector<int>, 2> LibraryTables(int quality) {
    std::array<std::vector<int>, 2> tables;
    jpeg_error_mgr errors;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (std::size_t t = 0; t < 2; ++t)
        for (int k = 0; k < DCTSIZE2; ++k)
            tables[t].push_back(cinfo.quant_tbl_ptrs[t]->quantval[k]);
    jpeg_destroy_compress(&cinfo);
    return tables;
}

void EncodeRows(jpeg_compress_struct* cinfo, const QImage* image, JSAMPLE* row) {
    while (cinfo->next_scanline < cinfo->image_height) {
        const auto* in = reinterpret_cast<const QRgb*>(
            image->constScanLine(static_cast<int>(cinfo->next_scanline)));
        for (int x = 0; x < image->width(); ++x) {
            row[3 * x] = static_cast<JSAMPLE>(qRed(in[x]));
            row[3 * x + 1] = static_cast<JSAMPLE>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<JSAMPLE>(qBlue(in[x]));
        }
        jpeg_write_scanlines(cinfo, &row, 1);
    }
}

// A picture after a trip through libjpeg with the settings the program promises: what a correct
// export of that picture decodes to.
QImage ThroughJpeg(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    jpeg_error_mgr errors;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * 3);
    EncodeRows(&cinfo, &image, row.data());
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return ReadJpeg(bytes).Pixels;
}

// The frame marker, found by walking the segments after SOI: 0xC0 for baseline.
int FrameMarker(const std::string& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker;
        const std::size_t length =
            static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2]) << 8 |
                                     static_cast<unsigned char>(jpeg[at + 3]));
        at += 2 + length;
    }
    return -1;
}

bool IsJpeg(const std::string& bytes) { return bytes.compare(0, 3, "\xFF\xD8\xFF") == 0; }

int ChannelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Where two pictures differ by more than the tolerance, as a short report; empty when they agree.
std::string Differences(const QImage& actual, const QImage& expected, int tolerance = 0) {
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + " x " + std::to_string(actual.height()) +
               " instead of " + std::to_string(expected.width()) + " x " +
               std::to_string(expected.height());
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            if (ChannelDistance(a, e) > tolerance && count++ < 8)
                out << "(" << x << ", " << y << ") " << Hex(a) << " instead of " << Hex(e) << "; ";
        }
    if (count > 0)
        out << count << " pixels differ";
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// The board and the command.

// A token placed at map coordinates, as a drop or a loaded file places it.
template <class Token> Token* Place(TDlgKelvoran& form, Token* from, int x, int y) {
    Token* token = form.NewPlacedToken(from);
    token->SetLeft(form.MainImage->Left() + x);
    token->SetTop(form.MainImage->Top() + y);
    return token;
}

// Runs the command as the menu does, inside the application's error boundary, with the dialog
// answered by the given name (nullopt cancels).
void ExportAs(MainWindowFixture& window, std::optional<AnsiString> name) {
    window.Script().Files.push_back(std::move(name));
    window->mnu_SaveAsImage->Action()->trigger();
}

// The map area as the window shows it. A token keeps pen and brush on its own canvas from one
// paint to the next, so the window is painted once before the picture is taken: every grenade
// then shows the white outline its earlier paint left.
QImage ScreenMap(MainWindowFixture& window) {
    GrabClient(window.Form());
    const QImage client = GrabClient(window.Form());
    const TImage* map = window->MainImage;
    return client.copy(map->Left(), map->Top(), map->Width(), map->Height());
}

// What the export must show: the screen's map area, except for the grenade outlines. The export
// draws all tokens on one canvas, so a grenade's outline takes the pen the token drawn before
// it left: white after a grenade, black after anything else and when it comes first.
QImage ExpectedExport(MainWindowFixture& window) {
    QImage expected = ScreenMap(window);
    const TImage* map = window->MainImage;
    const TObject* previous = nullptr;
    for (const TObject* item : *window->FItems) {
        if (const auto* grenade = dynamic_cast<const TCSGrenade*>(item)) {
            const QRgb outline = dynamic_cast<const TCSGrenade*>(previous) ? kWhite : kBlack;
            // The box's outline; its Rectangle leaves out the last column and row.
            const int left = grenade->Left() - map->Left();
            const int top = grenade->Top() - map->Top();
            const int right = left + grenade->Width() - 2;
            const int bottom = top + grenade->Height() - 2;
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x)
                    if ((x == left || x == right || y == top || y == bottom) &&
                        expected.valid(x, y))
                        expected.setPixel(x, y, outline);
        }
        previous = item;
    }
    return expected;
}

// Everything the export must leave as it was.
struct BoardState {
    std::vector<AnsiString> Panels;
    bool Modified = false;
    AnsiString FileName;
    AnsiString MapName;
    std::vector<std::array<int, 3>> Tokens; // left, top, selected
    friend bool operator==(const BoardState&, const BoardState&) = default;
};

BoardState StateOf(MainWindowFixture& window) {
    BoardState state{{window.Panel(0), window.Panel(1), window.Panel(2)},
                     window->FModified,
                     window->FFileName,
                     window->FMapName,
                     {}};
    for (TObject* item : *window->FItems) {
        const auto* token = dynamic_cast<const TControl*>(item);
        state.Tokens.push_back({token->Left(), token->Top(), IsSelectedToken(item) ? 1 : 0});
    }
    return state;
}

// The state after a picture was written: the first panel says so, nothing else changes.
BoardState Saved(BoardState state) {
    state.Panels[0] = "Image saved";
    return state;
}

// A map with soft colours only, so that the picture survives JPEG compression closely wherever
// no token edge is near.
AnsiString AddSmoothMap(MainWindowFixture& window, const AnsiString& name, int width, int height) {
    QImage map(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            map.setPixel(x, y, qRgb(60 + x / 2, 90 + y / 2, 140));
    const AnsiString path = window.Folder().MapsPath() + name;
    WriteBitmapFile(map, path);
    return path;
}

// One map with every kind of token from the palette on it. Numbers and label lines stay inside
// their boxes (the screen clips them there, the export does not), and each grenade letter takes
// the same face in the export (the font a palette token left) as on its own canvas.
class ExportBoard : public ::testing::Test {
protected:
    static constexpr int kMapWidth = 203; // odd sizes catch row padding and off-by-one rows
    static constexpr int kMapHeight = 141;

    void Build(const AnsiString& mapPath) {
        ASSERT_TRUE(window->LoadMap(mapPath));
        TDlgKelvoran& form = window.Form();
        TCSPlayer* players[] = {form.CSPlayer1, form.CSPlayer2, form.CSPlayer3, form.CSPlayer4,
                                form.CSPlayer5, form.CSPlayer6, form.CSPlayer7, form.CSPlayer8,
                                form.CSPlayer9, form.CSPlayer10};
        for (int i = 0; i < 10; ++i)
            Place(form, players[i], 6 + (i % 5) * 26, 4 + (i / 5) * 24);
        Place(form, form.CSBomspot1, 150, 6);
        // Over the corner of the red 1 placed earlier: the later token covers it.
        Place(form, form.CSBomspot2, 18, 40);
        Place(form, form.CSBomspot3, 60, 56);
        Place(form, form.CSBomspot4, 120, 56);
        TCSBomspot* custom = Place(form, form.CSBomspot_CustomText, 8, 80);
        custom->SetText("Smoke mid\r\nB long");
        // Three in a row: the first follows a label, the other two a grenade.
        grenades = {Place(form, form.CSGrenade1, 120, 90), Place(form, form.CSGrenade2, 142, 90),
                    Place(form, form.CSGrenade3, 164, 90)};
        // Marks of every kind, which the export must leave out.
        for (int index : {0, 7, 12, 14, 16})
            SetTokenSelected(window->FItems->Items(index), true);
    }

    void UnselectAll() {
        for (TObject* item : *window->FItems)
            SetTokenSelected(item, false);
    }

    MainWindowFixture window;
    QTemporaryDir out;
    std::vector<TCSGrenade*> grenades;
};

TEST_F(ExportBoard, BmpIsTheScreenCompositionPixelForPixel) {
    Build(window.Folder().AddMap("dust.bmp", kMapWidth, kMapHeight));
    const BoardState before = StateOf(window);
    const AnsiString path = PathIn(out, "board.bmp");

    ExportAs(window, path);

    EXPECT_TRUE(window.Script().Boxes.empty()) << window.Script().Boxes.front().Text;
    EXPECT_EQ(StateOf(window), Saved(before)) << "the export changes nothing on the board";
    const QImage exported = ParseBmp(ReadBytes(path));
    UnselectAll();
    EXPECT_EQ(Differences(exported, ExpectedExport(window)), "");
    // The one-canvas rule for grenade outlines, spelled out.
    const auto corner = [&](const TCSGrenade* g) {
        return exported.pixel(g->Left() - 8, g->Top() - 40 + 10);
    };
    EXPECT_EQ(Hex(corner(grenades[0])), Hex(kBlack)) << "after a label";
    EXPECT_EQ(Hex(corner(grenades[1])), Hex(kWhite)) << "after a grenade";
    EXPECT_EQ(Hex(corner(grenades[2])), Hex(kWhite)) << "after a grenade";
}

TEST_F(ExportBoard, JpegDecodesToTheScreenComposition) {
    Build(AddSmoothMap(window, "smooth.bmp", kMapWidth, kMapHeight));
    const BoardState before = StateOf(window);
    const AnsiString path = PathIn(out, "board.jpg");

    ExportAs(window, path);

    EXPECT_TRUE(window.Script().Boxes.empty()) << window.Script().Boxes.front().Text;
    EXPECT_EQ(StateOf(window), Saved(before));
    const std::string bytes = ReadBytes(path);
    const JpegFile jpeg = ReadJpeg(bytes);
    ASSERT_TRUE(jpeg.Decoded);
    UnselectAll();
    const QImage expected = ExpectedExport(window);

    // Encoded once by the test with the promised settings, the same composition decodes to the
    // same pixels.
    EXPECT_EQ(Differences(jpeg.Pixels, ThroughJpeg(expected), 1), "");
    // And, without trusting the test's own encoding: wherever no token edge lies within reach
    // of a 16 x 16 block, the decoded colours stay close to the composition's.
    int flatBlocks = 0;
    for (int by = 0; by + 16 <= kMapHeight; by += 16)
        for (int bx = 0; bx + 16 <= kMapWidth; bx += 16) {
            bool flat = true;
            for (int y = std::max(0, by - 2); y < std::min(kMapHeight, by + 18); ++y)
                for (int x = std::max(0, bx - 2); x < std::min(kMapWidth, bx + 18); ++x)
                    flat =
                        flat && ChannelDistance(expected.pixel(x, y), expected.pixel(bx, by)) <= 16;
            if (!flat)
                continue;
            ++flatBlocks;
            EXPECT_EQ(
                Differences(jpeg.Pixels.copy(bx, by, 16, 16), expected.copy(bx, by, 16, 16), 8), "")
                << "block at " << bx << ", " << by;
        }
    EXPECT_GE(flatBlocks, 10);

    EXPECT_EQ(FrameMarker(bytes), 0xC0) << "baseline frame";
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
    EXPECT_EQ(jpeg.Width, kMapWidth);
    EXPECT_EQ(jpeg.Height, kMapHeight);
    EXPECT_EQ(jpeg.Components, 3);
    EXPECT_FALSE(jpeg.Progressive);
    EXPECT_FALSE(jpeg.Arithmetic);
    ASSERT_EQ(jpeg.Markers, std::vector<int>{JPEG_APP0}) << "only the JFIF header, no extras";
    EXPECT_EQ(jpeg.MarkerData[0].substr(0, 5), std::string("JFIF\0", 5));
    const auto quality90 = LibraryTables(90);
    EXPECT_EQ(jpeg.Tables[0], quality90[0]) << "luminance";
    EXPECT_EQ(jpeg.Tables[1], quality90[1]) << "chrominance";
    EXPECT_NE(jpeg.Tables[0], LibraryTables(75)[0]) << "not the library's default quality";
    ASSERT_EQ(jpeg.Tables[0].size(), 64u);
    // The standard's example tables scaled to 90: 16 -> 3 and 99 -> 20.
    EXPECT_EQ(jpeg.Tables[0][0], 3);
    EXPECT_EQ(jpeg.Tables[1][63], 20);
}

// A name typed without an extension gets the chosen filter's; then the extension alone decides
// the format.
TEST(Export, TheChosenNamesExtensionOrTheFiltersDecidesTheFormat) {
    enum Kind { Jpeg, Bmp, Png };
    struct Case {
        const char* chosen;
        int filterIndex;        // 1 "*.jpg", 2 "*.bmp", 3 "*.png", 4 "*.*"
        const char* defaultExt; // nullptr: the dialog's own
        Kind kind;
        const char* written;
    };
    const Case cases[] = {
        {"board.jpg", 1, nullptr, Jpeg, "board.jpg"},
        {"board.JPG", 2, nullptr, Jpeg, "board.JPG"},
        {"board.Jpg", 4, nullptr, Jpeg, "board.Jpg"},
        {"board.bmp.jpg", 2, nullptr, Jpeg, "board.bmp.jpg"},
        {"board.jpeg", 1, nullptr, Jpeg, "board.jpeg"},
        {"board.JPEG", 2, nullptr, Jpeg, "board.JPEG"},
        {"board.jpe", 2, nullptr, Jpeg, "board.jpe"},
        {"board.JFif", 4, nullptr, Jpeg, "board.JFif"},
        {"board.bmp", 1, nullptr, Bmp, "board.bmp"},
        {"board.png", 1, nullptr, Png, "board.png"},
        {"board.PNG", 2, nullptr, Png, "board.PNG"},
        {"board.gif", 1, nullptr, Bmp, "board.gif"},
        {"board.jpg.bak", 1, nullptr, Bmp, "board.jpg.bak"},
        {"board.", 1, nullptr, Bmp, "board."},
        {"shots.jpg/board.", 1, nullptr, Bmp, "shots.jpg/board."},
        // Typed without extension: the chosen filter's, or the dialog's default under "*.*".
        {"board", 1, nullptr, Jpeg, "board.jpg"},
        {"board", 2, nullptr, Bmp, "board.bmp"},
        {"board", 3, nullptr, Png, "board.png"},
        {"board", 4, nullptr, Jpeg, "board.jpg"},
        {"shots.jpg/board", 4, nullptr, Jpeg, "shots.jpg/board.jpg"},
        {"shots.jpg/board", 3, nullptr, Png, "shots.jpg/board.png"},
        {"shots.jpg/board", 2, nullptr, Bmp, "shots.jpg/board.bmp"},
        // A name that reaches the export with no extension at all.
        {"board", 1, "", Bmp, "board"},
    };
    MainWindowFixture window;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 37, 23)));
    Place(window.Form(), window->CSPlayer6, 10, 2);
    const AnsiString ownDefault = window->SaveDialog1->DefaultExt;
    QImage bmpPixels;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " under filter " + std::to_string(c.filterIndex));
        QTemporaryDir out;
        QDir(out.path()).mkdir("shots.jpg");
        window->SaveDialog1->FilterIndex = c.filterIndex;
        window->SaveDialog1->DefaultExt = c.defaultExt ? c.defaultExt : ownDefault;

        ExportAs(window, PathIn(out, c.chosen));

        EXPECT_TRUE(window.Script().Boxes.empty());
        window.Script().Boxes.clear();
        const AnsiString written = PathIn(out, c.written);
        EXPECT_EQ(FilesUnder(out.path()), QStringList{c.written}) << "exactly the chosen name";
        const std::string bytes = ReadBytes(written);
        switch (c.kind) {
        case Jpeg: {
            ASSERT_TRUE(IsJpeg(bytes)) << bytes.substr(0, 2);
            const JpegFile jpeg = ReadJpeg(bytes);
            EXPECT_TRUE(jpeg.Decoded);
            EXPECT_EQ(jpeg.Pixels.size(), QSize(37, 23));
            break;
        }
        case Bmp:
            bmpPixels = ParseBmp(bytes);
            EXPECT_EQ(bmpPixels.size(), QSize(37, 23));
            break;
        case Png: {
            ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
            const QImage png = QImage::fromData(
                QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "png");
            EXPECT_EQ(png.depth(), 32);
            EXPECT_FALSE(png.hasAlphaChannel()) << "8 bits for each of three channels";
            EXPECT_EQ(
                Differences(png.convertToFormat(QImage::Format_RGB32), ExpectedExport(window)), "");
            break;
        }
        }
    }
    EXPECT_EQ(Differences(bmpPixels, ExpectedExport(window)), "");
}

TEST(Export, DialogProposesTheBoardsNameBesideItOrBoardJpgInThePictures) {
    QTemporaryDir home;
    QTemporaryDir pictures;
    const ScopedEnv homeEnv("HOME", home.path());
    const AnsiString picturesFolder = FromNativePath(pictures.path()) + "/";
    struct Case {
        AnsiString board;       // the board's file; empty for a board never saved
        AnsiString mapChosen;   // the name last accepted in the map dialog
        QString picturesFolder; // as the user's folders name it; empty for none
        AnsiString initialDir;
        AnsiString proposed;
    };
    const Case cases[] = {
        {"/srv/plans/dust.zol", "/srv/maps/dust.bmp", pictures.path(), "/srv/plans/",
         "/srv/plans/dust.jpg"},
        {"/srv/plans/night.v2.ZOL", "", pictures.path(), "/srv/plans/", "/srv/plans/night.v2.jpg"},
        {"/srv/plans.v2/plan", "", pictures.path(), "/srv/plans.v2/", "/srv/plans.v2/plan.jpg"},
        {"", "/srv/maps/dust.bmp", pictures.path(), picturesFolder, picturesFolder + "board.jpg"},
        {"", "", pictures.path(), picturesFolder, picturesFolder + "board.jpg"},
        // A pictures folder that is not there yet: home.
        {"", "", pictures.path() + "/gone", FromNativePath(home.path()) + "/",
         FromNativePath(home.path()) + "/board.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board + " " + c.mapChosen);
        MainWindowFixture window;
        const QString userDirs =
            QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs";
        QDir().mkpath(QFileInfo(userDirs).path());
        WriteBytes(FromNativePath(userDirs),
                   "XDG_PICTURES_DIR=\"" + FromNativePath(c.picturesFolder) + "\"\n");
        ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("map.bmp", 8, 8)));
        window->OpenDialog1->FileName = c.mapChosen;
        window->FFileName = c.board;

        ExportAs(window, std::nullopt);
        QFile::remove(userDirs);

        ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
        const AskedFile& asked = window.Script().FileDialogs[0];
        EXPECT_EQ(asked.InitialDir, c.initialDir);
        EXPECT_EQ(asked.FileName, c.proposed);
        EXPECT_EQ(asked.DialogKind, TFileDialog::Kind::Save);
        EXPECT_EQ(asked.Title, "Save current image as");
        EXPECT_EQ(asked.Filter, "*.jpg|*.jpg|*.bmp|*.bmp|*.png|*.png|*.*|*.*");
        EXPECT_EQ(asked.FilterIndex, 1);
        EXPECT_EQ(asked.DefaultExt, "jpg");
        EXPECT_EQ(asked.Options,
                  ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing);
        EXPECT_TRUE(window.Script().Boxes.empty());
    }
}

TEST(Export, FolderIsProposedOnceAndTheNameAfreshEveryTime) {
    MainWindowFixture window;
    QTemporaryDir out;
    const AnsiString folder = FromNativePath(out.path()) + "/";
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 12, 9)));
    window->FFileName = folder + "dust.zol";
    ExportAs(window, PathIn(out, "mine.bmp"));

    // The board saved under another name since; the user's own name of the first export is not
    // kept.
    window->FFileName = "/srv/other/canyon.zol";
    ExportAs(window, std::nullopt);
    ExportAs(window, std::nullopt);

    const std::vector<AskedFile>& asked = window.Script().FileDialogs;
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].InitialDir, folder);
    EXPECT_EQ(asked[0].FileName, folder + "dust.jpg");
    EXPECT_EQ(asked[1].InitialDir, folder) << "the folder is set at the first export only";
    EXPECT_EQ(asked[1].FileName, "/srv/other/canyon.jpg");
    EXPECT_EQ(asked[2].InitialDir, folder);
    EXPECT_EQ(asked[2].FileName, "/srv/other/canyon.jpg");
    EXPECT_EQ(EntriesOf(out.path()), QStringList{"mine.bmp"}) << "cancel writes nothing";
}

TEST(Export, BoardOpenedFromATacticsFileProposesItsOwnNameBesideIt) {
    MainWindowFixture window;
    QTemporaryDir out;
    window.Folder().AddMap("dust.bmp", 64, 48);
    zol::Writer writer("dust", 2);
    writer.Player(20, 10, 4, 0x000000FF, "entry");
    writer.Label(3, 30, "A site\r\n");
    const AnsiString zol = PathIn(out, "plan.zol");
    WriteBytes(zol, writer.Bytes());
    window->LoadDocument(zol);
    ASSERT_EQ(window->FItems->Count(), 2);
    const AnsiString image = PathIn(out, "plan.bmp");

    ExportAs(window, image);

    ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
    EXPECT_EQ(window.Script().FileDialogs[0].InitialDir, FromNativePath(out.path()) + "/");
    EXPECT_EQ(window.Script().FileDialogs[0].FileName, PathIn(out, "plan.jpg"));
    EXPECT_EQ(Differences(ParseBmp(ReadBytes(image)), ExpectedExport(window)), "");
    EXPECT_EQ(window.Panel(0), "Image saved");
    EXPECT_EQ(window.Panel(2), zol) << "the other panels stay";
}

TEST(Export, CancelWritesNothingAndChangesNothing) {
    MainWindowFixture window;
    QTemporaryDir out;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 30, 30)));
    Place(window.Form(), window->CSPlayer1, 2, 2);
    window->SetModified();
    const BoardState before = StateOf(window);

    ExportAs(window, std::nullopt);

    EXPECT_EQ(window.Script().FileDialogs.size(), 1u);
    EXPECT_TRUE(window.Script().Boxes.empty());
    EXPECT_EQ(StateOf(window), before);
    EXPECT_TRUE(EntriesOf(out.path()).isEmpty());
    EXPECT_TRUE(EntriesOf(ToNativePath(window.Folder().MapsPath())) == QStringList{"dust.bmp"});
}

TEST(Export, TokensAreCutAtTheMapsEdgesOnly) {
    MainWindowFixture window;
    QTemporaryDir out;
    TDlgKelvoran& form = window.Form();
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 90, 70)));
    // Hanging over each edge.
    TCSPlayer* left = Place(form, form.CSPlayer1, -10, 20);
    Place(form, form.CSBomspot3, 70, 30);
    Place(form, form.CSGrenade2, 40, -12);
    Place(form, form.CSPlayer7, 30, 60);
    // Wholly off the map, also where the window shows them (over the palette and beside it).
    Place(form, form.CSPlayer3, -30, 10);
    Place(form, form.CSBomspot1, 20, -35);
    Place(form, form.CSPlayer9, 2000, 2000);
    Place(form, form.CSPlayer10, -100000, -100000);
    Place(form, form.CSGrenade1, 95, 5);
    // After the grenade off the map: its outline is white, the off-map one left the pen so.
    Place(form, form.CSGrenade3, 60, 5);
    const AnsiString path = PathIn(out, "edges.bmp");

    ExportAs(window, path);

    EXPECT_TRUE(window.Script().Boxes.empty());
    const QImage exported = ParseBmp(ReadBytes(path));
    EXPECT_EQ(Differences(exported, ExpectedExport(window)), "");
    int blue = 0;
    for (int y = left->Top() - 40; y < left->Top() - 40 + 20; ++y)
        for (int x = 0; x < 10; ++x)
            blue += exported.pixel(x, y) == kBlue ? 1 : 0;
    EXPECT_GT(blue, 60) << "the half on the map is there";
    EXPECT_EQ(Hex(exported.pixel(60, 15)), Hex(kWhite)) << "outline after an off-map grenade";
}

TEST(Export, PictureHasTheMapsSizeWhateverTheWindowShows) {
    MainWindowFixture window;
    QTemporaryDir out;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 700, 500)));
    window->SetClientSize(200, 120);
    const AnsiString path = PathIn(out, "whole.bmp");

    ExportAs(window, path);

    const QImage exported = ParseBmp(ReadBytes(path));
    ASSERT_EQ(exported.size(), QSize(700, 500));
    QImage map(700, 500, QImage::Format_RGB32);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 700; ++x)
            map.setPixel(x, y, PatternColor(x, y));
    EXPECT_EQ(Differences(exported, map), "");
}

TEST(Export, TokensStackInPlacingOrderWhateverTheScreenShowsOnTop) {
    MainWindowFixture window;
    QTemporaryDir out;
    TDlgKelvoran& form = window.Form();
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 60, 40)));
    TCSPlayer* blue = Place(form, form.CSPlayer1, 10, 10);
    TCSPlayer* red = Place(form, form.CSPlayer6, 12, 12);
    blue->BringToFront();
    ASSERT_EQ(Hex(ScreenMap(window).pixel(15, 21)), Hex(kBlue)) << "the screen shows blue on top";
    const AnsiString path = PathIn(out, "order.bmp");

    ExportAs(window, path);

    const QImage exported = ParseBmp(ReadBytes(path));
    EXPECT_EQ(Hex(exported.pixel(15, 21)), Hex(kRed));
    red->BringToFront();
    EXPECT_EQ(Differences(exported, ScreenMap(window)), "");
}

TEST(Export, TextWiderThanItsDiscSpillsOverTheMap) {
    MainWindowFixture window;
    QTemporaryDir out;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 80, 40)));
    TCSPlayer* player = Place(window.Form(), window->CSPlayer1, 30, 10);
    player->SetNumber(12345);
    const AnsiString path = PathIn(out, "spill.bmp");

    ExportAs(window, path);

    const QImage exported = ParseBmp(ReadBytes(path));
    const QImage screen = ScreenMap(window);
    ASSERT_EQ(exported.size(), screen.size());
    // The screen clips the number at the disc's bounds; the export fills its character cells
    // beside the disc with the disc's colour and draws the digits there.
    const QRect disc(30, 10, 20, 20);
    int spilled = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const QRgb e = exported.pixel(x, y);
            if (disc.contains(x, y)) {
                EXPECT_EQ(Hex(e), Hex(screen.pixel(x, y))) << x << ", " << y;
                continue;
            }
            EXPECT_EQ(Hex(screen.pixel(x, y)), Hex(PatternColor(x, y))) << x << ", " << y;
            if (e != screen.pixel(x, y)) {
                ++spilled;
                EXPECT_TRUE(e == kBlue || e == kWhite) << x << ", " << y << ": " << Hex(e);
                EXPECT_TRUE(y >= 10 && y < 30) << "only beside the disc, in the text's rows";
            }
        }
    EXPECT_GT(spilled, 20);
}

TEST(Export, WithoutAMapThereIsNothingToExport) {
    MainWindowFixture window;
    QTemporaryDir out;
    const AnsiString path = PathIn(out, "empty.jpg");
    WriteBytes(path, "yesterday's picture");
    const BoardState before = StateOf(window);

    window->mnu_SaveAsImage->Action()->trigger();

    EXPECT_TRUE(window.Script().FileDialogs.empty()) << "no name is asked for nothing";
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_EQ(window.Script().Boxes[0].Kind, "ShowMessage");
    EXPECT_EQ(window.Script().Boxes[0].Text, "There is no map to export.");
    EXPECT_EQ(StateOf(window), before);
    EXPECT_EQ(ReadBytes(path), "yesterday's picture");
    EXPECT_EQ(EntriesOf(out.path()), QStringList{"empty.jpg"});
}

TEST(Export, FileThatCannotBeCreatedIsReportedAndTheBoardStays) {
    for (const char* name : {"board.jpg", "board.bmp"}) {
        SCOPED_TRACE(name);
        MainWindowFixture window;
        QTemporaryDir out;
        ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 40, 30)));
        Place(window.Form(), window->CSGrenade1, 5, 5);
        window->SetModified();
        const BoardState before = StateOf(window);
        const AnsiString path = PathIn(out, AnsiString("gone/") + name);

        ExportAs(window, path);

        ASSERT_EQ(window.Script().Boxes.size(), 1u);
        const AskedBox& box = window.Script().Boxes[0];
        EXPECT_EQ(box.Kind, "MessageBox");
        EXPECT_EQ(box.Text, "Cannot create file " + path + ".");
        EXPECT_EQ(box.Caption, "Kelvoran");
        EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);
        EXPECT_EQ(StateOf(window), before);
        EXPECT_TRUE(EntriesOf(out.path()).isEmpty()) << "nothing left behind";

        // The program carries on: the next export goes through.
        const AnsiString good = PathIn(out, name);
        ExportAs(window, good);
        EXPECT_EQ(window.Script().Boxes.size(), 1u);
        EXPECT_EQ(EntriesOf(out.path()), QStringList{name});
    }
}

TEST(Export, F12RunsTheExport) {
    MainWindowFixture window;
    QTemporaryDir out;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", 20, 20)));
    QWidget* handle = window->Handle();
    handle->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(handle));
    const AnsiString path = PathIn(out, "key.jpg");
    window.Script().Files.push_back(path);

    QTest::keyClick(handle, Qt::Key_F12);

    EXPECT_EQ(window.Script().FileDialogs.size(), 1u);
    EXPECT_TRUE(IsJpeg(ReadBytes(path)));
}

// The memory a process has touched, from its own status file, in kB; -1 when unknown.
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

TEST(Export, LargeMapIsWrittenABandAtATime) {
    constexpr int kSide = 8192;
    constexpr long kPictureKb = static_cast<long>(kSide) * kSide * 4 / 1024;
    MainWindowFixture window({}, false);
    QTemporaryDir out;
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("huge.bmp", kSide, kSide)));
    for (const char* name : {"huge.jpg", "huge.bmp"}) {
        SCOPED_TRACE(name);
        // Writing 5 there starts the peak of the resident memory afresh.
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5" << std::flush;
        if (!reset)
            GTEST_SKIP() << "this system keeps no resettable peak of the resident memory";
        const long before = StatusKb("VmRSS:");
        const AnsiString path = PathIn(out, name);

        ExportAs(window, path);

        const long peak = StatusKb("VmHWM:");
        ASSERT_GT(before, 0);
        EXPECT_TRUE(window.Script().Boxes.empty());
        // The picture is composed and written a band of rows at a time (a megabyte here): the
        // growth stays far below one picture, whatever the map's height.
        EXPECT_LT(peak - before, kPictureKb / 32)
            << "grew by " << (peak - before) / 1024 << " MB for a picture of " << kPictureKb / 1024
            << " MB";
        QFile file(ToNativePath(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string head = file.read(64 * 1024).toStdString();
        if (QString(name).endsWith(".jpg")) {
            const JpegFile jpeg = ReadJpeg(head, false);
            EXPECT_EQ(jpeg.Width, kSide);
            EXPECT_EQ(jpeg.Height, kSide);
            EXPECT_EQ(jpeg.Components, 3);
        } else {
            EXPECT_EQ(U32(head, 18), static_cast<std::uint32_t>(kSide));
            EXPECT_EQ(U32(head, 22), static_cast<std::uint32_t>(kSide));
            EXPECT_EQ(file.size(), static_cast<qint64>(U32(head, 10)) +
                                       static_cast<qint64>(kSide) * kSide * (U16(head, 28) / 8));
        }
        file.close();
        QFile::remove(ToNativePath(path));
    }
}

} // namespace
