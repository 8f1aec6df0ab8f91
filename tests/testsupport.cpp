/*
 * Helpers shared by the GUI tests. ScriptedInteraction answers message boxes, file dialogs and
 * modal forms from queues the test fills, and records each request. ScriptedScope installs one on
 * the application for its own lifetime. ProgramFolder makes a temporary program folder with a maps
 * subfolder, and MainWindowFixture builds the main form with chosen parameters. The remaining
 * functions write patterned bitmaps and pictures, read and write files, grab the client area and
 * compare images pixel by pixel.
 */
#include "testsupport.h"

#include "io/ansi.h"
#include "io/maplookup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

// Queued answers are used first, in order. With none left, an OK-only box answers IDOK, and any
// other box fails the test, answering IDNO for yes/no and IDCANCEL otherwise.
int ScriptedInteraction::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
    Boxes.push_back({"MessageBox", text, caption, flags});
    if (!Answers.empty()) {
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    // The low four bits of the flags select the button set, as in the Windows MB_ constants.
    const int buttons = flags & 0x0F;
    if (buttons == MB_OK)
        return IDOK;
    ADD_FAILURE() << "unscripted question: " << text << " / " << caption;
    return buttons == MB_YESNO ? IDNO : IDCANCEL;
}

void ScriptedInteraction::ShowMessage(const AnsiString& text) {
    // It is recorded with the application title and MB_OK so Texts() lists it with the message
    // boxes; no answer is dequeued.
    Boxes.push_back({"ShowMessage", text, Application->Title(), MB_OK});
}

// Every dialog is recorded with its settings before an answer is taken. An empty queue fails the
// test, and a queued empty optional acts as Cancel. Otherwise the queued name becomes the dialog's
// FileName.
bool ScriptedInteraction::ExecuteFileDialog(TFileDialog& dialog) {
    FileDialogs.push_back({dialog.DialogKind, dialog.Title, dialog.Filter, dialog.FilterIndex,
                           dialog.DefaultExt, dialog.InitialDir, dialog.FileName, dialog.Options});
    if (Files.empty()) {
        ADD_FAILURE() << "unscripted file dialog";
        return false;
    }
    std::optional<AnsiString> choice = Files.front();
    Files.pop_front();
    if (!choice)
        return false;
    dialog.FileName = *choice;
    return true;
}

// Each queued callback handles one form and its return value becomes the modal result. With none
// queued, the test fails and gets mrCancel.
int ScriptedInteraction::ShowModal(TForm& form) {
    ModalCaptions.push_back(form.Caption());
    if (Modals.empty()) {
        ADD_FAILURE() << "unscripted modal form: " << form.Caption();
        return mrCancel;
    }
    auto run = std::move(Modals.front());
    Modals.pop_front();
    return run(form);
}

std::vector<AnsiString> ScriptedInteraction::Texts() const {
    std::vector<AnsiString> texts;
    for (const AskedBox& box : Boxes)
        texts.push_back(box.Text);
    return texts;
}

// The raw pointer lets the test fill the queues while the application owns the script; the
// destructor reinstalls the interaction that was there before.
ScriptedScope::ScriptedScope() {
    auto script = std::make_unique<ScriptedInteraction>();
    FScript = script.get();
    FPrevious = Application->SetInteraction(std::move(script));
}

ScriptedScope::~ScriptedScope() { Application->SetInteraction(std::move(FPrevious)); }

namespace {

// Only ever the temporary home's maps: a run without one leaves the user's real maps alone.
void EmptyUserMaps() {
    if (!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
        QDir(ToNativePath(UserMapsFolder())).removeRecursively();
}

} // namespace

// The user maps are cleared both here and in the destructor, so each test starts and ends without
// them.
ProgramFolder::ProgramFolder() {
    EmptyUserMaps();
    // An empty file with the program's name is created so the exe name points at a real file
    // inside the temporary folder.
    QFile(FDir.path() + "/kelvoran").open(QIODevice::WriteOnly);
    QDir(FDir.path()).mkdir("maps");
    Application->SetExeName(FromNativePath(FDir.path() + "/kelvoran"));
}

ProgramFolder::~ProgramFolder() {
    // The exe name is reset so later tests do not resolve paths against this deleted folder.
    Application->SetExeName({});
    EmptyUserMaps();
}

AnsiString ProgramFolder::Path() const { return FromNativePath(FDir.path()) + "/"; }

AnsiString ProgramFolder::MapsPath() const { return Path() + "maps/"; }

AnsiString ProgramFolder::File(const AnsiString& name) const { return Path() + name; }

AnsiString ProgramFolder::AddMap(const AnsiString& name, int width, int height) {
    const AnsiString path = MapsPath() + name;
    WriteBytes(path, BitmapBytes(width, height));
    return path;
}

MainWindowFixture::MainWindowFixture(std::vector<AnsiString> params, bool show) {
    Restart(std::move(params), show);
}

// Any earlier form is deleted first, and the params are set before construction, so they are in
// place when the new form is built.
void MainWindowFixture::Restart(std::vector<AnsiString> params, bool show) {
    Destroy();
    Application->SetParams(std::move(params));
    FForm = new TDlgKelvoran(Application);
    FForm->AfterConstruction();
    if (show)
        FForm->Show();
}

MainWindowFixture::~MainWindowFixture() { Destroy(); }

void MainWindowFixture::Destroy() {
    // The params are cleared so the next fixture starts with none.
    delete FForm;
    FForm = nullptr;
    Application->SetParams({});
}

AnsiString MainWindowFixture::Panel(int index) const {
    return FForm->StatusBar->Panels(index).Text;
}

// Each channel is linear in x and y, wrapped to 0..255. For example, (0, 0) gives #285A14, and
// (17, 5) gives #9F7356.
QRgb PatternColor(int x, int y) {
    return qRgb((x * 7 + 40) & 0xFF, (y * 5 + 90) & 0xFF, ((x + y) * 3 + 20) & 0xFF);
}

std::string BitmapBytes(int width, int height) {
    // Each row is padded to a multiple of four bytes: a width of 5 needs 15 bytes, which is
    // rounded up to 16.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t pixelBytes =
        static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height);
    std::string out;
    auto put16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // A 14-byte file header and a 40-byte info header put the pixels at offset 54. The format is
    // 24 bits per pixel with no compression, 2835 pixels per metre and no palette.
    out += "BM";
    put32(54 + pixelBytes);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    // Rows are stored bottom-up, and each pixel's bytes are in blue, green, red order.
    for (int y = height - 1; y >= 0; --y) {
        std::string row(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const QRgb c = PatternColor(x, y);
            row[static_cast<std::size_t>(x * 3)] = static_cast<char>(qBlue(c));
            row[static_cast<std::size_t>(x * 3 + 1)] = static_cast<char>(qGreen(c));
            row[static_cast<std::size_t>(x * 3 + 2)] = static_cast<char>(qRed(c));
        }
        out += row;
    }
    return out;
}

std::string PictureBytes(int width, int height, const char* format) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, PatternColor(x, y) | 0xFF000000);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format)) << format;
    return bytes.toStdString();
}

void WriteBytes(const AnsiString& fileName, const std::string& bytes) {
    QFile file(ToNativePath(fileName));
    // A failed ASSERT here only returns from this function; the calling test keeps running with
    // the file unwritten.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName;
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

std::string ReadBytes(const AnsiString& fileName) {
    QFile file(ToNativePath(fileName));
    // An unreadable file gives the same empty string as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

QImage GrabClient(TForm& form) {
    // The result is converted to RGB32 so that pixel() and ImageDifferences compare grabs in one
    // format.
    return form.ClientWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The function clicks the caption's spot in the bar as a user would, then waits for the popup. It
// returns nullptr if no caption matches, the action has no menu, or the popup does not show within
// qWaitFor's timeout.
QMenu* OpenMenuWithTheMouse(QMenuBar* bar, const QString& caption) {
    for (QAction* action : bar->actions())
        if (action->text() == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
            QMenu* popup = action->menu();
            return popup && QTest::qWaitFor([popup] { return popup->isVisible(); }) ? popup
                                                                                    : nullptr;
        }
    return nullptr;
}

std::string HexColour(QRgb colour) {
    char text[16];
    // Alpha is dropped, leaving six uppercase hex digits such as #0000FF.
    std::snprintf(text, sizeof text, "#%06X", colour & 0xFFFFFFu);
    return text;
}

// An empty result means the images match, ignoring alpha. Otherwise the text lists up to six
// differing pixels in row order and ends with the total count.
std::string ImageDifferences(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return "size differs";
    std::string out;
    int count = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb got = actual.pixel(x, y) & 0xFFFFFFu;
            const QRgb want = expected.pixel(x, y) & 0xFFFFFFu;
            // Every difference is counted, but only the first six are described.
            if (got != want && count++ < 6)
                out += "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + HexColour(got) +
                       " instead of " + HexColour(want) + "; ";
        }
    if (count > 0)
        out += std::to_string(count) + " pixels differ";
    return out;
}
