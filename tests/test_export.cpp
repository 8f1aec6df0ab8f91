// Save as Image as the user meets it: the dialog's proposal, the file's bytes, and the exported
// picture held against what the window shows.
#include "testsupport.h"

#include "ansi.h"
#include "zolformat.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// jpeglib.h needs the standard C declarations above.
#include <jpeglib.h>

namespace {

constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

std::string Hex(QRgb colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFFu);
    return text;
}

AnsiString PathIn(const QTemporaryDir& dir, const AnsiString& name) {
    return FromNativePath(dir.path()) + "/" + name;
}

QStringList EntriesOf(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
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
// that every reader of such files expects. Failures are reported and give a null image.
QImage ParseBmp(const std::string& bytes) {
    if (bytes.size() < 54) {
        ADD_FAILURE() << "only " << bytes.size() << " bytes";
        return {};
    }
    EXPECT_EQ(bytes.substr(0, 2), "BM");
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
    if (bytes.size() < offset + stride * static_cast<std::size_t>(height)) {
        ADD_FAILURE() << "pixel rows cut short";
        return {};
    }
    EXPECT_EQ(bytes.size(), offset + stride * static_cast<std::size_t>(height)) << "nothing after the rows";
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(bytes.data()) + offset +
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
    int MessageCode = 0;
    int Width = 0;
    int Height = 0;
    int Components = 0;
    bool Progressive = false;
    bool Arithmetic = false;
    std::vector<int> Markers; // APPn and COM markers, in order
    std::array<std::vector<int>, 2> Tables; // quantisation tables 0 and 1, natural order
    QImage Pixels;
};

struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// Only plain data lives here, so leaving through JumpBack skips no destructor.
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
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next)
        file->Markers.push_back(m->marker);
    for (int t = 0; t < 2; ++t)
        if (cinfo->quant_tbl_ptrs[t] != nullptr)
            for (int k = 0; k < DCTSIZE2; ++k)
                file->Tables[static_cast<std::size_t>(t)].push_back(cinfo->quant_tbl_ptrs[t]->quantval[k]);
    if (!pixels)
        return true;
    cinfo->out_color_space = JCS_RGB;
    jpeg_start_decompress(cinfo);
    file->Pixels = QImage(file->Width, file->Height, QImage::Format_RGB32);
    JSAMPLE* row = static_cast<JSAMPLE*>(std::malloc(static_cast<std::size_t>(file->Width) * 3));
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
    file.MessageCode = errors.pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    if (!file.Decoded)
        file.Pixels = QImage();
    return file;
}

// The tables the library itself makes for a quality with baseline limits.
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
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < DCTSIZE2; ++k)
            tables[static_cast<std::size_t>(t)].push_back(cinfo.quant_tbl_ptrs[t]->quantval[k]);
    jpeg_destroy_compress(&cinfo);
    return tables;
}

// The frame marker (SOF0 for baseline) by walking the segments after SOI.
int FrameMarker(const std::string& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker;
        at += 2 + static_cast<std::size_t>(U16(jpeg, at + 2) >> 8 | (U16(jpeg, at + 2) & 0xFF) << 8);
    }
    return -1;
}

bool IsJpeg(const std::string& bytes) { return bytes.compare(0, 3, "\xFF\xD8\xFF") == 0; }
bool IsBmp(const std::string& bytes) { return bytes.compare(0, 2, "BM") == 0; }

// ---------------------------------------------------------------------------------------------
// The board.

// A token placed on the map at map coordinates, as a drop or a loaded file places it.
template <class Token> Token* Place(TDlgKelvoran& form, Token* from, int x, int y) {
    Token* token = form.NewPlacedToken(from);
    token->SetLeft(form.MainImage->Left() + x);
    token->SetTop(form.MainImage->Top() + y);
    return token;
}

// Runs the command as the menu runs it, through the application's error boundary, with the
// dialog answered by the given name (nullopt cancels).
void ExportAs(MainWindowFixture& window, std::optional<AnsiString> name) {
    window.Script().Files.push_back(std::move(name));
    window->mnu_SaveAsImage->Action()->trigger();
}

// The map area as the window shows it. Tokens keep pen and brush on their own canvas from one
// paint to the next, so the window is painted once before the picture is taken: every grenade
// then shows the white outline its earlier paint left.
QImage ScreenMap(MainWindowFixture& window) {
    GrabClient(window.Form());
    const QImage client = GrabClient(window.Form());
    TImage* map = window->MainImage;
    return client.copy(map->Left(), map->Top(), map->Width(), map->Height());
}

// The pixels of the outline of a token's box: its Rectangle leaves out the last column and row.
std::vector<QPoint> OutlineOf(const TControl& token, const TControl& map) {
    const int left = token.Left() - map.Left();
    const int top = token.Top() - map.Top();
    const int right = left + token.Width() - 2;
    const int bottom = top + token.Height() - 2;
    std::vector<QPoint> points;
    for (int x = left; x <= right; ++x) {
        points.emplace_back(x, top);
        points.emplace_back(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
        points.emplace_back(left, y);
        points.emplace_back(right, y);
    }
    return points;
}

// Where the two pictures differ, as a short report; empty when they are equal.
std::string Differences(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return "size " + std::to_string(actual.width()) + " x " + std::to_string(actual.height()) +
               " instead of " + std::to_string(expected.width()) + " x " +
               std::to_string(expected.height());
    std::ostringstream out;
    int count = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y) | 0xFF000000;
            const QRgb e = expected.pixel(x, y) | 0xFF000000;
            if (a != e && count++ < 8)
                out << "(" << x << ", " << y << ") " << Hex(a) << " instead of " << Hex(e) << "; ";
        }
    if (count > 0)
        out << count << " pixels differ";
    return out.str();
}

int ChannelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// One map, with every kind of token from the palette on it. Tokens keep clear of the spots where
// the screen and the export are meant to differ: numbers and label lines stay inside their
// boxes (the screen clips them there, the export would not), and the grenade letters take the
// same face after any palette token as on their own canvas.
class ExportBoard : public ::testing::Test {
protected:
    static constexpr int kMapWidth = 203; // odd sizes catch row padding and off-by-one rows
    static constexpr int kMapHeight = 141;

    void SetUp() override {
        ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("dust.bmp", kMapWidth, kMapHeight)));
        TDlgKelvoran& form = window.Form();
        TCSPlayer* players[] = {form.CSPlayer1, form.CSPlayer2, form.CSPlayer3, form.CSPlayer4,
                                form.CSPlayer5, form.CSPlayer6, form.CSPlayer7, form.CSPlayer8,
                                form.CSPlayer9, form.CSPlayer10};
        for (int i = 0; i < 10; ++i)
            Place(form, players[i], 6 + (i % 5) * 26, 4 + (i / 5) * 24);
        Place(form, form.CSBomspot1, 150, 6);
        // Over the corner of the red number 1 placed earlier: the later token covers it.
        Place(form, form.CSBomspot2, 18, 40);
        Place(form, form.CSBomspot3, 60, 56);
        Place(form, form.CSBomspot4, 120, 56);
        custom = Place(form, form.CSBomspot_CustomText, 8, 80);
        custom->SetText("Smoke mid\r\nB long");
        // Three in a row: the first follows a label, the other two a grenade.
        grenades.push_back(Place(form, form.CSGrenade1, 120, 90));
        grenades.push_back(Place(form, form.CSGrenade2, 142, 90));
        grenades.push_back(Place(form, form.CSGrenade3, 164, 90));
    }

    // The export draws all tokens on one canvas: a grenade's outline is drawn with the pen the
    // token before it left, white after a grenade and black after anything else. On screen each
    // grenade draws on its own canvas. Everything else is the same pixel for pixel.
    QImage ExpectedExport() {
        QImage expected = ScreenMap(window);
        TObject* previous = nullptr;
        for (TObject* item : *window->FItems) {
            if (auto* grenade = dynamic_cast<TCSGrenade*>(item)) {
                const QRgb outline = dynamic_cast<TCSGrenade*>(previous) ? kWhite : kBlack;
                for (const QPoint& p : OutlineOf(*grenade, *window->MainImage))
                    expected.setPixel(p, outline);
            }
            previous = item;
        }
        return expected;
    }

    void SelectSome() {
        SetTokenSelected(window->FItems->Items(0), true);
        SetTokenSelected(window->FItems->Items(12), true);
        SetTokenSelected(grenades[1], true);
        SetTokenSelected(custom, true);
    }

    MainWindowFixture window;
    QTemporaryDir out;
    TCSBomspot* custom = nullptr;
    std::vector<TCSGrenade*> grenades;
};

TEST_F(ExportBoard, Probe) {
    SelectSome();
    const AnsiString bmp = PathIn(out, "board.bmp");
    const AnsiString jpg = PathIn(out, "board.jpg");
    ExportAs(window, bmp);
    ExportAs(window, jpg);
    for (TObject* item : *window->FItems)
        SetTokenSelected(item, false);
    const QImage expected = ExpectedExport();
    const QImage exported = ParseBmp(ReadBytes(bmp));
    EXPECT_EQ(Differences(exported, expected), "");
    const JpegFile jpeg = ReadJpeg(ReadBytes(jpg));
    long total = 0;
    int worst = 0;
    std::map<int, int> hist;
    for (int y = 0; y < kMapHeight; ++y)
        for (int x = 0; x < kMapWidth; ++x) {
            const int d = ChannelDistance(jpeg.Pixels.pixel(x, y), expected.pixel(x, y));
            total += d;
            worst = std::max(worst, d);
            hist[d / 8]++;
        }
    std::printf("mean %f worst %d\n", double(total) / (kMapWidth * kMapHeight), worst);
    for (auto [k, v] : hist)
        std::printf("%d: %d\n", k * 8, v);
    exported.save("/tmp/F_export.png");
    expected.save("/tmp/F_expected.png");
}

} // namespace
