// The board at the display scales desktops use (Qt's scale factor 1, 1.25, 1.5 and 2, set for the
// whole run before Qt starts): the same layout in the same logical pixels, outlines and lines
// without blur, text inside the cells its 100 % metrics give, and an export that does not depend
// on the screen at all. The 100 % rendering, sizes and export come from this program run once
// more at scale 1 in a child process.
#include "testsupport.h"

#include "app/CSPlayer.h"
#include "base/sysutils.h"
#include "io/ansi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kReferenceFolder = "KELVORAN_SCALE_REFERENCE";

qreal Scale() {
    bool ok = false;
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

// A token as the window shows it, in client coordinates.
struct Token {
    AnsiString Name;
    TGraphicControl* Control = nullptr;
    QRect Bounds;
};

// The sample board on a map of its name in the maps folder, plus labels (one with an emptied
// text, one reaching far past the window's right edge) and two more grenades.
struct SampleBoard {
    SampleBoard() {
        window.Folder().AddMap("HARBOUR.bmp", 480, 280);
        const QString source = qEnvironmentVariable("KELVORAN_TEST_SOURCE_DIR");
        window->LoadDocument(FromNativePath(source + "/samples/harbour.zol"));
        for (const char* name : {"Custom Text", "Smoke mid"}) {
            auto* label = window->NewPlacedToken(window->CSBomspot_CustomText);
            label->SetLeft(window->MainImage->Left() + 300);
            label->SetTop(window->MainImage->Top() + (name[0] == 'C' ? 20 : 50));
            label->SetText(name);
        }
        // A label far wider than the window: only the part that shows is drawn.
        auto* wide = window->NewPlacedToken(window->CSBomspot_CustomText);
        wide->SetLeft(window->MainImage->Left() + 380);
        wide->SetTop(window->MainImage->Top() + 110);
        AnsiString text;
        for (int i = 0; i < 8; ++i)
            text += "line " + IntToStr(i) +
                    (i % 4 == 1 ? " AV To Ty W. " + AnsiString(300, 'w') : "") + "\r\n";
        wide->SetText(text);
        auto* empty = window->NewPlacedToken(window->CSBomspot_CustomText);
        empty->SetBounds(window->MainImage->Left() + 300, window->MainImage->Top() + 80, 1, 20);
        empty->SetTextLines(TStringList());
        for (TCSGrenade* from : {window->CSGrenade1, window->CSGrenade3}) {
            auto* grenade = window->NewPlacedToken(from);
            grenade->SetLeft(window->MainImage->Left() + (from == window->CSGrenade1 ? 40 : 60));
            grenade->SetTop(window->MainImage->Top() + 30);
        }
    }

    std::vector<Token> Tokens() {
        std::vector<Token> tokens;
        TPanel* palette = window->Panel1;
        for (int i = 0; i < palette->ControlCount(); ++i)
            if (auto* control = dynamic_cast<TGraphicControl*>(palette->Controls(i)))
                tokens.push_back(
                    {control->Name, control,
                     QRect(palette->Left() + control->Left(), palette->Top() + control->Top(),
                           control->Width(), control->Height())});
        for (int i = 0; i < window->FItems->Count(); ++i) {
            auto* control = dynamic_cast<TGraphicControl*>(window->FItems->Items(i));
            tokens.push_back(
                {"placed " + IntToStr(i), control,
                 QRect(control->Left(), control->Top(), control->Width(), control->Height())});
        }
        return tokens;
    }

    // What the window shows. Painted once before, so every grenade shows the outline that its
    // earlier paint left, as on the screen.
    QImage Client() {
        GrabClient(window.Form());
        return GrabClient(window.Form());
    }

    std::string Export(const QString& name) {
        const AnsiString path = FromNativePath(out.path() + "/" + name);
        window.Script().Files.push_back(path);
        window->mnu_SaveAsImage->Action()->trigger();
        return ReadBytes(path);
    }

    QTemporaryDir out;
    MainWindowFixture window;
};

std::string BoundsText(const std::vector<Token>& tokens) {
    std::ostringstream text;
    for (const Token& t : tokens)
        text << t.Name << ": " << t.Bounds.x() << ", " << t.Bounds.y() << ", " << t.Bounds.width()
             << " x " << t.Bounds.height() << "\n";
    return text.str();
}

// The cells that the tokens' TextOut calls fill, in client coordinates, by the painting rules:
// label lines at (2, 2 + i * step), the number centred with halves truncated toward zero, the
// grenade letter centred at row 6, in the font of the grenade's own canvas.
std::vector<QRect> TextCells(const std::vector<Token>& tokens) {
    std::vector<QRect> cells;
    for (const Token& t : tokens) {
        TCanvas canvas;
        const int x = t.Bounds.x();
        const int y = t.Bounds.y();
        if (auto* label = dynamic_cast<TCSBomspot*>(t.Control)) {
            canvas.Font.Assign(label->Font());
            const int step = canvas.TextHeight("X") + 2;
            TStrings* lines = label->GetTextLines();
            for (int i = 0; i < lines->Count(); ++i)
                cells.emplace_back(x + 2, y + 2 + i * step, canvas.TextWidth((*lines)[i]),
                                   canvas.TextHeight((*lines)[i]));
        } else if (auto* player = dynamic_cast<TCSPlayer*>(t.Control)) {
            canvas.Font.Assign(player->Font());
            const AnsiString number = IntToStr(player->Number());
            const int w = canvas.TextWidth(number);
            const int h = canvas.TextHeight(number);
            cells.emplace_back(x + (t.Bounds.width() - w - 1) / 2,
                               y + (t.Bounds.height() - h - 1) / 2, w, h);
        } else if (auto* grenade = dynamic_cast<TCSGrenade*>(t.Control)) {
            canvas.Font.Assign(grenade->Canvas()->Font);
            const AnsiString letter(1, "HFS"[grenade->GrenadeType() % 3]);
            const int w = canvas.TextWidth(letter);
            cells.emplace_back(x + (t.Bounds.width() - w - 1) / 2, y + 6, w,
                               canvas.TextHeight(letter));
        }
    }
    return cells;
}

// The logical pixels that a device pixel overlaps, first and last.
std::pair<int, int> LogicalSpan(int device, qreal scale) {
    const int first = static_cast<int>(std::floor(device / scale));
    const int last = static_cast<int>(std::floor((device + 1) / scale - 1e-9));
    return {first, std::max(first, last)};
}

QString ReferencePath(const QString& name) {
    static QTemporaryDir folder;
    static bool written = false;
    if (!written) {
        written = true;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_SCALE_FACTOR", "1");
        environment.insert(kReferenceFolder, folder.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ScaleReference.WriteThe100PercentBoard"});
        EXPECT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    }
    return folder.path() + "/" + name;
}

std::string ReferenceBytes(const QString& name) {
    return ReadBytes(FromNativePath(ReferencePath(name)));
}

} // namespace

// Run by the tests below in a child process at scale 1; skipped otherwise.
TEST(ScaleReference, WriteThe100PercentBoard) {
    const QString folder = qEnvironmentVariable(kReferenceFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "writes the 100 % reference for a run at another scale";
    ASSERT_EQ(Scale(), 1.0);
    SampleBoard board;
    ASSERT_TRUE(board.window.Script().Boxes.empty());
    ASSERT_TRUE(board.Client().save(folder + "/client.png"));
    WriteBytes(FromNativePath(folder + "/bounds.txt"), BoundsText(board.Tokens()));
    WriteBytes(FromNativePath(folder + "/board.bmp"), board.Export("board.bmp"));
    WriteBytes(FromNativePath(folder + "/board.jpg"), board.Export("board.jpg"));
}

TEST(Scale, TheScreenIsScaledAsThisRunAsks) {
    SampleBoard board;
    EXPECT_EQ(board.window->Handle()->devicePixelRatioF(), Scale());
    const QImage client = board.Client();
    EXPECT_EQ(client.width(), std::lround(board.window->ClientWidth() * Scale()));
}

TEST(Scale, EveryTokenAndTheWindowKeepTheir100PercentBounds) {
    SampleBoard board;
    ASSERT_TRUE(board.window.Script().Boxes.empty());
    std::vector<Token> tokens = board.Tokens();
    ASSERT_GE(tokens.size(), 18u + 9u);
    EXPECT_EQ(BoundsText(tokens), ReferenceBytes("bounds.txt"));
    const QImage reference(ReferencePath("client.png"));
    EXPECT_EQ(board.window->ClientWidth(), reference.width());
    EXPECT_EQ(board.window->ClientHeight(), reference.height());
}

// Labels' and grenades' outlines, fills and white lines, and whatever shows through their last
// column and row: each device pixel has the 100 % colour of a logical pixel it lies on, never a
// blend (no blur) and never a glyph's colour. Text cells and discs are left out: their glyphs and
// curves are drawn anew at the finer pixels. A glyph running over its label's outline fails here.
TEST(Scale, LabelsAndGrenadesCoverTheSameLogicalPixelsAndTextStaysInside) {
    SampleBoard board;
    const qreal scale = Scale();
    const QImage client = board.Client();
    const QImage reference =
        QImage(ReferencePath("client.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull());
    const std::vector<Token> tokens = board.Tokens();
    const std::vector<QRect> cells = TextCells(tokens);
    auto freeOfTextAndDiscs = [&](int x, int y) {
        for (const QRect& cell : cells)
            if (cell.contains(x, y))
                return false;
        for (const Token& t : tokens)
            if (dynamic_cast<TCSPlayer*>(t.Control) && t.Bounds.contains(x, y))
                return false;
        return true;
    };
    int checked = 0;
    std::ostringstream wrong;
    int wrongCount = 0;
    for (const Token& t : tokens) {
        if (dynamic_cast<TCSPlayer*>(t.Control))
            continue;
        const QRect device(static_cast<int>(std::floor(t.Bounds.left() * scale)),
                           static_cast<int>(std::floor(t.Bounds.top() * scale)),
                           static_cast<int>(std::ceil(t.Bounds.width() * scale)) + 1,
                           static_cast<int>(std::ceil(t.Bounds.height() * scale)) + 1);
        for (int dy = device.top(); dy <= device.bottom(); ++dy)
            for (int dx = device.left(); dx <= device.right(); ++dx) {
                const auto [x0, x1] = LogicalSpan(dx, scale);
                const auto [y0, y1] = LogicalSpan(dy, scale);
                bool inside = true;
                bool matches = false;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        inside = inside && t.Bounds.contains(x, y) && freeOfTextAndDiscs(x, y) &&
                                 reference.valid(x, y);
                        matches = matches || (reference.valid(x, y) &&
                                              reference.pixel(x, y) == client.pixel(dx, dy));
                    }
                if (!inside || !client.valid(dx, dy))
                    continue;
                ++checked;
                if (!matches && ++wrongCount <= 6)
                    wrong << " " << t.Name << " device (" << dx << "," << dy << ") #" << std::hex
                          << (client.pixel(dx, dy) & 0xFFFFFF) << " vs #"
                          << (reference.pixel(x0, y0) & 0xFFFFFF) << std::dec;
            }
    }
    EXPECT_GT(checked, 5000);
    EXPECT_EQ(wrongCount, 0) << wrong.str();
}

// Every label's glyphs lie inside its box: within the rows and columns inside the outline, and
// some glyph pixel is there at all.
TEST(Scale, EveryLabelsTextIsDrawnInsideItsBox) {
    SampleBoard board;
    const qreal scale = Scale();
    const QImage client = board.Client();
    int labels = 0;
    for (const Token& t : board.Tokens()) {
        auto* label = dynamic_cast<TCSBomspot*>(t.Control);
        if (!label || label->GetTextLines()->Count() == 0 || t.Bounds.width() < 3)
            continue;
        ++labels;
        SCOPED_TRACE(t.Name);
        const QRgb glyph = ColorToQColor(label->Font().Color).rgb();
        const QRgb fill = ColorToQColor(label->Background()).rgb();
        // Inside the outline: logical columns X + 1 .. X + Width - 3, rows Y + 1 .. Y + Height - 3.
        const QRectF inner(
            QPointF((t.Bounds.left() + 1) * scale, (t.Bounds.top() + 1) * scale),
            QPointF((t.Bounds.right() - 1) * scale, (t.Bounds.bottom() - 1) * scale));
        int glyphPixels = 0;
        int outside = 0;
        // The box covers the columns X .. X + Width - 2 and rows Y .. Y + Height - 2; device
        // pixels that lie partly outside it are left to the test above.
        for (int dy = static_cast<int>(std::ceil(t.Bounds.top() * scale));
             dy + 1 <= t.Bounds.bottom() * scale; ++dy)
            for (int dx = static_cast<int>(std::ceil(t.Bounds.left() * scale));
                 dx + 1 <= t.Bounds.right() * scale; ++dx) {
                if (!client.valid(dx, dy))
                    continue;
                const QRgb pixel = client.pixel(dx, dy) | 0xFF000000u;
                // A glyph pixel: nearer the font colour than the label's fill.
                const auto distance = [](QRgb a, QRgb b) {
                    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                           std::abs(qBlue(a) - qBlue(b));
                };
                if (distance(pixel, glyph) >= distance(pixel, fill))
                    continue;
                ++glyphPixels;
                if (!inner.contains(QPointF(dx + 0.5, dy + 0.5)) && ++outside <= 4)
                    ADD_FAILURE() << "glyph pixel #" << std::hex << (pixel & 0xFFFFFF) << std::dec
                                  << " at device " << dx << ", " << dy << " (logical "
                                  << (dx + 0.5) / scale - t.Bounds.left() << ", "
                                  << (dy + 0.5) / scale - t.Bounds.top() << " in the box)";
            }
        EXPECT_GT(glyphPixels, 0);
        EXPECT_EQ(outside, 0);
    }
    EXPECT_GE(labels, 5 + 3);
}

// At 200 % every logical pixel is a 2 x 2 block; averaged, the blocks give the 100 % picture
// back, apart from the glyphs drawn anew inside their cells (the tokens' and the status bar's) and
// the finer curves of the discs.
TEST(Scale, At200PercentBlocksAverageToThe100PercentRendering) {
    if (Scale() != 2.0)
        GTEST_SKIP() << "blocks of whole device pixels exist at 200 % only";
    SampleBoard board;
    const QImage client = board.Client();
    const QImage reference =
        QImage(ReferencePath("client.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(client.size(), reference.size() * 2);
    const std::vector<Token> tokens = board.Tokens();
    std::vector<QRect> cells = TextCells(tokens);
    std::vector<QRect> discs;
    for (const Token& t : tokens)
        if (dynamic_cast<TCSPlayer*>(t.Control))
            discs.push_back(t.Bounds);
    // The status bar's texts are glyphs too, inside the panels' bevels.
    TStatusBar* status = board.window->StatusBar;
    for (int i = 0; i < status->PanelCount(); ++i)
        cells.push_back(
            status->PanelRect(i).adjusted(1, 3, -3, -1).translated(status->Left(), status->Top()));
    long long compared = 0;
    long long differing = 0;
    long long offDisc = 0;
    double total = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            bool inCell = false;
            for (const QRect& cell : cells)
                inCell = inCell || cell.contains(x, y);
            if (inCell)
                continue;
            int worst = 0;
            for (const int shift : {16, 8, 0}) {
                const auto channel = [shift](QRgb c) {
                    return static_cast<int>((c >> shift) & 0xFF);
                };
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += channel(client.pixel(2 * x + dx, 2 * y + dy));
                worst = std::max(worst, std::abs((sum + 2) / 4 - channel(reference.pixel(x, y))));
            }
            ++compared;
            total += worst;
            differing += worst > 8;
            bool onDisc = false;
            for (const QRect& disc : discs)
                onDisc = onDisc || disc.contains(x, y);
            if (worst > 8 && !onDisc && ++offDisc <= 6)
                ADD_FAILURE() << "off the discs, (" << x << ", " << y << ") differs by " << worst;
        }
    const double mean = total / static_cast<double>(compared);
    const double share = static_cast<double>(differing) / static_cast<double>(compared);
    RecordProperty("mean_difference", std::to_string(mean));
    RecordProperty("share_differing", std::to_string(share));
    std::cout << "compared " << compared << " pixels: mean difference " << mean << ", " << differing
              << " differ by more than 8\n";
    // Only the discs' curves, drawn anew with the finer pixels, differ at all.
    EXPECT_EQ(offDisc, 0);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(share, 0.01);
}

TEST(Scale, ExportGivesTheSameBytesAsAt100Percent) {
    SampleBoard board;
    const std::string bmp = board.Export("board.bmp");
    const std::string jpeg = board.Export("board.jpg");
    ASSERT_GT(bmp.size(), 54u);
    ASSERT_GT(jpeg.size(), 100u);
    EXPECT_TRUE(bmp == ReferenceBytes("board.bmp")) << "BMP bytes differ";
    EXPECT_TRUE(jpeg == ReferenceBytes("board.jpg")) << "JPEG bytes differ";
}
