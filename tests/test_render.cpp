// The picture of a board composed a band of rows at a time, held against the same tokens drawn one
// after another on one canvas over the whole picture, and the files written from the bands held
// against files encoded from that whole picture.
#include "discs.h"
#include "testsupport.h"

#include "io/ansi.h"
#include "io/bmpfile.h"
#include "render/bitmap.h"
#include "render/boardexport.h"
#include "render/boardfile.h"
#include "render/boardpicture.h"
#include "render/steptween.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs the standard C declarations above.
#include <jpeglib.h>

namespace {

// A board with tokens that band boundaries cut through: discs, numbers spilling past their
// disc, labels of several lines, grenade letters, tokens over the map's edges, and tokens whose
// pen, brush and font carry over to the next one across bands.
class BandedBoard : public ::testing::Test {
protected:
    static constexpr int kWidth = 131;
    static constexpr int kHeight = 97;

    void SetUp() override {
        map = QImage(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                map.setPixel(x, y, PatternColor(x, y));
        document.Reset("BANDS", map, kWidth, kHeight);

        Player(5, 3, 1, clBlue);
        Player(30, 8, 12345, clRed); // the number spills past the disc
        Label(60, 5, {"Smoke mid", "B long", "wait"});
        Grenade(10, 40, gtSmoke);     // after a label: black outline
        Grenade(28, 41, gtFlashBang); // after a grenade: white outline
        Player(50, 44, -7, 0x00C08040);
        Grenade(80, 45, 7); // an unknown kind keeps the brush and the font the disc left
        Grenade(100, 47, gtHighExplosive); // its letter in that font
        Label(-6, 70, {"over the left edge"});
        Player(120, 85, 42, clBlue);  // over the right and bottom edges
        Player(40, -12, 3, clBlue);   // over the top edge
        Grenade(60, 90, gtSmoke);     // over the bottom edge
        Player(3000, 3000, 9, clRed); // off the picture; leaves its font and brush
        Grenade(70, 70, 9);           // and this one finds them
        Label(20, 60, {""});
    }

    void Add(board::Token token) {
        token.Id = document.NewId();
        document.Add(std::move(token));
    }
    void Player(int x, int y, int number, TColor background) {
        Add(Disc(0, x, y, background, number));
    }
    void Label(int x, int y, std::initializer_list<AnsiString> text) {
        const TStringList lines(text);
        board::Token token;
        token.Kind = board::TokenKind::Label;
        token.X = x;
        token.Y = y;
        token.Width = 25;
        token.Height = 20;
        MeasureLabel(fonts.Label, lines, token.Width, token.Height);
        token.Text = lines.Text();
        token.Background = clBlack;
        Add(token);
    }
    void Grenade(int x, int y, int type) {
        board::Token token;
        token.Kind = board::TokenKind::Grenade;
        token.X = x;
        token.Y = y;
        token.Width = 16;
        token.Height = 23;
        token.GrenadeType = static_cast<std::uint8_t>(type);
        Add(token);
    }

    // The whole picture as one canvas draws it: the map copied in, then every token in turn.
    QImage Whole() {
        TBitmap picture;
        picture.SetSize(kWidth, kHeight);
        picture.Canvas()->Draw(0, 0, map);
        for (int i = 0; i < document.Count(); ++i) {
            const board::Token& token = document.At(i);
            PaintBoardToken(*picture.Canvas(), token, PictureBox(token), fonts, false);
        }
        return picture.Image();
    }

    using Composer = decltype(&ComposeInBands);

    QImage FromBands(int bandRows, BandOrder order, Composer compose = ComposeInBands) {
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(Qt::black);
        int expectedTop = order == BandOrder::TopFirst ? 0 : -1;
        int rowsSeen = 0;
        compose(document, bandRows, order, [&](const QImage& band, int top) {
            EXPECT_LE(band.height(), bandRows);
            EXPECT_EQ(band.width(), kWidth);
            if (order == BandOrder::TopFirst) {
                EXPECT_EQ(top, expectedTop);
                expectedTop = top + band.height();
            } else if (expectedTop >= 0) {
                EXPECT_EQ(top + band.height(), expectedTop) << "bands from the bottom up";
                expectedTop = top;
            } else {
                EXPECT_EQ(top + band.height(), kHeight) << "the bottom band first";
                expectedTop = top;
            }
            rowsSeen += band.height();
            for (int y = 0; y < band.height(); ++y)
                for (int x = 0; x < kWidth; ++x)
                    picture.setPixel(x, top + y, band.pixel(x, y));
        });
        EXPECT_EQ(rowsSeen, kHeight) << "every row once";
        return picture;
    }

    QImage map;
    board::Document document;
    TokenFonts fonts;
};

TEST_F(BandedBoard, BandBoundariesThroughTokensTextAndLettersChangeNoPixel) {
    const QImage whole = Whole();
    // Every band height up to a token's, so that boundaries cut each disc, each line of text and
    // each letter somewhere, and a few larger ones.
    for (int rows : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 23, 32, 50, 96, 97, 500}) {
        SCOPED_TRACE("band of " + std::to_string(rows) + " rows");
        EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::TopFirst), whole), "");
        EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::BottomFirst), whole), "");
        // Drawn on one thread and handed on on another, as the export does.
        EXPECT_EQ(
            ImageDifferences(FromBands(rows, BandOrder::TopFirst, ComposeInBandsAhead), whole), "");
        EXPECT_EQ(
            ImageDifferences(FromBands(rows, BandOrder::BottomFirst, ComposeInBandsAhead), whole),
            "");
    }
    EXPECT_EQ(ImageDifferences(ComposeWhole(document), whole), "");
}

// A failing encoder or file stops the drawing: its error reaches the caller, and no band is
// handed on after the one it failed on.
TEST_F(BandedBoard, WhatTheHandlerOfBandsAheadThrowsReachesTheCaller) {
    for (int failAt : {0, 1, 2, 5}) {
        SCOPED_TRACE("failing on band " + std::to_string(failAt));
        int calls = 0;
        EXPECT_THROW(ComposeInBandsAhead(document, 10, BandOrder::TopFirst,
                                         [&](const QImage&, int) {
                                             if (calls++ == failAt)
                                                 throw std::runtime_error("disk full");
                                         }),
                     std::runtime_error);
        EXPECT_EQ(calls, failAt + 1);
    }
}

TEST_F(BandedBoard, WholePictureShowsWhatTheRulesSay) {
    const QImage whole = Whole();
    // Spot checks that the reference itself is the board: the outline after a label is black,
    // after a grenade white; the off-map disc left its red brush for the unknown grenade.
    EXPECT_EQ(HexColour(whole.pixel(10, 50)), HexColour(qRgb(0, 0, 0)));
    EXPECT_EQ(HexColour(whole.pixel(28, 51)), HexColour(qRgb(255, 255, 255)));
    EXPECT_EQ(HexColour(whole.pixel(77, 85)), HexColour(qRgb(255, 0, 0)));
}

// A step's frame is the board's picture: the same canvas rules, token after token. Any part of it,
// as the window's playback composes what it shows, has the whole frame's pixels: the tokens far
// outside still hand on their pen, brush and font (the off-picture disc its red brush to the
// unknown grenade at 70, 70).
TEST_F(BandedBoard, AStepsFrameIsTheBoardsPictureAndEveryPartOfItTheSamePixels) {
    board::Drawing drawing;
    drawing.Id = document.NewDrawingId();
    drawing.Tool = board::DrawingTool::Route;
    drawing.Style = {clRed, 4, board::DrawingDash::Dashed, board::DrawingEnd::TBar};
    drawing.Points = {{5, 3}, {kWidth - 7, kHeight / 2}, {9, kHeight - 4}};
    document.AddDrawingOnTop(drawing);
    board::StepView step;
    for (int i = 0; i < document.Count(); ++i)
        step.Tokens.push_back(document.At(i));
    step.Drawings = document.Drawings();
    const FrameMap frameMap{&map, QSize(kWidth, kHeight)};
    const TweenFrame still = StillFrame(step);
    const QImage whole = ComposeFrame(frameMap, still);
    EXPECT_EQ(ImageDifferences(whole, ComposeWhole(document)), "");
    for (const QRect area :
         {QRect(0, 0, kWidth, kHeight), QRect(60, 60, 40, 37), QRect(65, 40, 30, 20),
          QRect(1, 1, 17, 13), QRect(100, 70, 31, 27), QRect(29, 0, 1, kHeight)}) {
        SCOPED_TRACE("area " + std::to_string(area.x()) + ", " + std::to_string(area.y()));
        EXPECT_EQ(ImageDifferences(ComposeFrame(frameMap, still, area), whole.copy(area)), "");
    }
    EXPECT_EQ(HexColour(ComposeFrame(frameMap, still, QRect(70, 80, 10, 10)).pixel(7, 5)),
              HexColour(qRgb(255, 0, 0)));
}

// ---- files from bands against files from the whole picture

std::string EncodeWholeAsJpeg(const QImage& picture) {
    jpeg_error_mgr errors;
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width());
    cinfo.image_height = static_cast<JDIMENSION>(picture.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* in = reinterpret_cast<const QRgb*>(
            picture.constScanLine(static_cast<int>(cinfo.next_scanline)));
        for (int x = 0; x < picture.width(); ++x) {
            row[3 * x] = static_cast<JSAMPLE>(qRed(in[x]));
            row[3 * x + 1] = static_cast<JSAMPLE>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<JSAMPLE>(qBlue(in[x]));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string WholeAsBmp(const QImage& picture) {
    std::string out;
    const auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto pixels = static_cast<std::uint32_t>(picture.width() * picture.height() * 4);
    out += "BM";
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(picture.width()), 4);
    put(static_cast<std::uint32_t>(picture.height()), 4);
    put(1, 2);
    put(32, 2);
    put(0, 4);
    put(pixels, 4);
    put(0, 16);
    for (int y = picture.height() - 1; y >= 0; --y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            out += static_cast<char>(qBlue(c));
            out += static_cast<char>(qGreen(c));
            out += static_cast<char>(qRed(c));
            out += '\xFF';
        }
    return out;
}

TEST_F(BandedBoard, DrawingsAcrossBandBoundariesChangeNoPixel) {
    const QImage withoutDrawings = FromBands(kHeight, BandOrder::TopFirst);
    const board::DrawingStyle styles[] = {
        {clRed, 4, board::DrawingDash::Dashed, board::DrawingEnd::TBar},
        {clYellow, 2, board::DrawingDash::Solid, board::DrawingEnd::ArrowHead},
        {clWhite, 1, board::DrawingDash::Solid, board::DrawingEnd::None}};
    for (int i = 0; i < 3; ++i) {
        board::Drawing drawing;
        drawing.Id = document.NewDrawingId();
        drawing.Tool = board::DrawingTool::Route;
        drawing.Style = styles[i];
        drawing.Points = {{5 + 20 * i, 3}, {kWidth - 7, kHeight / 2 + 3 * i}, {9, kHeight - 4}};
        document.AddDrawingOnTop(drawing);
    }
    // One band is the whole picture: every other band height must give the same pixels.
    const QImage whole = FromBands(kHeight, BandOrder::TopFirst);
    EXPECT_NE(whole, withoutDrawings);
    for (int rows : {1, 2, 3, 5, 7, 16, 32, 97}) {
        SCOPED_TRACE("band of " + std::to_string(rows) + " rows");
        EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::TopFirst), whole), "");
        EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::BottomFirst), whole), "");
        // Drawn on one thread and handed on on another, as the export does.
        EXPECT_EQ(
            ImageDifferences(FromBands(rows, BandOrder::TopFirst, ComposeInBandsAhead), whole), "");
        EXPECT_EQ(
            ImageDifferences(FromBands(rows, BandOrder::BottomFirst, ComposeInBandsAhead), whole),
            "");
    }
    EXPECT_EQ(ImageDifferences(ComposeWhole(document), whole), "");
}

TEST_F(BandedBoard, FilesFromBandsAreTheBytesOfTheWholePicture) {
    QTemporaryDir out;
    const AnsiString jpg = FromNativePath(out.path()) + "/board.jpg";
    const AnsiString bmp = FromNativePath(out.path()) + "/board.bmp";
    const AnsiString png = FromNativePath(out.path()) + "/board.png";
    ExportBoardPicture(document, jpg);
    ExportBoardPicture(document, bmp);
    ExportBoardPicture(document, png);
    const QImage whole = Whole();
    EXPECT_TRUE(ReadBytes(jpg) == EncodeWholeAsJpeg(whole)) << "JPEG bytes";
    EXPECT_TRUE(ReadBytes(bmp) == WholeAsBmp(whole)) << "BMP bytes";
    QImage decoded(ToNativePath(png), "png");
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.depth(), 32);
    EXPECT_FALSE(decoded.hasAlphaChannel());
    EXPECT_EQ(ImageDifferences(decoded.convertToFormat(QImage::Format_RGB32), whole), "");
}

// Rows no token or drawing touches are handed on from the map as they are, without a copy; the
// picture and the files must not show where that happens: a map larger than the picture (its
// rows wider than the picture's), and one that ends above the picture's bottom (white below).
TEST_F(BandedBoard, RowsNothingIsDrawnOnAreTheMapsOwnAndChangeNoByte) {
    const QImage pattern = map;
    for (const QSize mapSize : {QSize(kWidth + 9, kHeight + 20), QSize(kWidth, kHeight - 30)}) {
        SCOPED_TRACE("map of " + std::to_string(mapSize.width()) + " x " +
                     std::to_string(mapSize.height()));
        map = QImage(mapSize, QImage::Format_RGB32);
        for (int y = 0; y < mapSize.height(); ++y)
            for (int x = 0; x < mapSize.width(); ++x)
                map.setPixel(x, y, pattern.pixel(x % kWidth, y % kHeight));
        document.Reset("SPARSE", map, kWidth, kHeight);
        Player(40, 20, 7, clRed);
        Grenade(100, 30, gtSmoke);
        // Against the tokens drawn one after another over the whole picture.
        const QImage tokens = Whole();
        EXPECT_NE(HexColour(tokens.pixel(50, 30)), HexColour(map.pixel(50, 30))) << "the disc";
        for (int rows : {1, 4, 9, 16, 40, kHeight}) {
            SCOPED_TRACE("band of " + std::to_string(rows) + " rows");
            EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::TopFirst), tokens), "");
            EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::BottomFirst), tokens), "");
        }
        // A drawing in rows no token touches is drawn there, whatever the bands.
        board::Drawing drawing;
        drawing.Id = document.NewDrawingId();
        drawing.Tool = board::DrawingTool::Route;
        drawing.Style = {clYellow, 2, board::DrawingDash::Solid, board::DrawingEnd::ArrowHead};
        drawing.Points = {{5, 86}, {60, 90}};
        document.AddDrawingOnTop(drawing);
        const QImage whole = FromBands(kHeight, BandOrder::TopFirst);
        EXPECT_EQ(ImageDifferences(whole.copy(0, 0, kWidth, 70), tokens.copy(0, 0, kWidth, 70)),
                  "");
        EXPECT_NE(whole, tokens) << "the drawing";
        for (int rows : {1, 4, 9, 16, 40}) {
            SCOPED_TRACE("band of " + std::to_string(rows) + " rows");
            EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::TopFirst), whole), "");
            EXPECT_EQ(ImageDifferences(FromBands(rows, BandOrder::BottomFirst), whole), "");
        }
        EXPECT_EQ(ImageDifferences(ComposeWhole(document), whole), "");
        QTemporaryDir out;
        const AnsiString jpg = FromNativePath(out.path()) + "/board.jpg";
        const AnsiString bmp = FromNativePath(out.path()) + "/board.bmp";
        ExportBoardPicture(document, jpg);
        ExportBoardPicture(document, bmp);
        EXPECT_TRUE(ReadBytes(jpg) == EncodeWholeAsJpeg(whole)) << "JPEG bytes";
        EXPECT_TRUE(ReadBytes(bmp) == WholeAsBmp(whole)) << "BMP bytes";
    }
}

TEST(ImageFormat, ChosenByTheNamesExtension) {
    struct Case {
        const char* name;
        ImageFormat format;
    };
    const Case cases[] = {
        {"a.jpg", ImageFormat::Jpeg},     {"a.JPG", ImageFormat::Jpeg},
        {"a.jpeg", ImageFormat::Jpeg},    {"a.JPEG", ImageFormat::Jpeg},
        {"a.Jpe", ImageFormat::Jpeg},     {"a.jfif", ImageFormat::Jpeg},
        {"a.JFIF", ImageFormat::Jpeg},    {"a.png", ImageFormat::Png},
        {"a.PnG", ImageFormat::Png},      {"a.bmp", ImageFormat::Bmp},
        {"a", ImageFormat::Bmp},          {"a.", ImageFormat::Bmp},
        {"a.jpg.bak", ImageFormat::Bmp},  {"a.jpgx", ImageFormat::Bmp},
        {"a.gif", ImageFormat::Bmp},      {"dir.jpg/a", ImageFormat::Bmp},
        {"a.png.jpg", ImageFormat::Jpeg}, {".jpeg", ImageFormat::Jpeg},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageFormatOf(c.name), c.format) << c.name;
}

} // namespace
