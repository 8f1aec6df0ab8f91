// The program run from a shell without a display: pictures of boards written by --export and
// --export-dir, held byte for byte against Save as Image in the window on the same boards, the
// messages of boards that fail, and the options every command-line user expects.
#include "testsupport.h"

#include "app/commandline.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/maplookup.h"
#include "render/animationexport.h"
#include "render/boardfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The result of one run of the program: its exit status, what it printed on standard output, and
// its standard error split into lines.
struct Finished {
    // Stays -1 when the run did not finish within the wait or ended by a crash rather than a
    // normal exit, so no expected status can match it.
    int Status = -1;
    QString Out;
    // Empty parts are dropped, so a message's trailing newline adds no blank line, and a count of
    // one means exactly one printed message.
    QStringList ErrorLines;
};

// A home that an ordinary user may write, for the font cache and the like.
const QTemporaryDir& SharedHome() {
    // Made on first use and kept as a function-local static until the test program exits, so every
    // ordinary-user run shares one home and its caches.
    static const QTemporaryDir home = [] {
        QTemporaryDir dir;
        // 0x7777 sets Qt's read, write and execute flags for owner, user, group and other, so a
        // user who owns nothing in the folder can still write there.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        return dir;
    }();
    return home;
}

// Lets everyone through a test's folder, for the runs as an ordinary user.
void OpenToAll(const QString& folder) {
    // Root ignores folder modes, but an ordinary user needs execute on every folder above a path
    // and write on the folder it changes.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
}

enum class User { Root, Ordinary };

// Runs the built program as a shell would on a machine without any display; as root, or as an
// ordinary user, whom folder modes bind.
Finished RunKelvoran(const QStringList& arguments, const QString& folder = QString(),
                     User user = User::Root) {
    // Each run gets its own process and environment, so nothing set for one run leaks into the
    // next.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these removed, the program sees no display and no forced Qt platform, as from a bare
    // shell. Otherwise a platform set for the test process would reach the child.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    if (user == User::Ordinary) {
        // The ordinary user cannot write root's home, so home and cache point into the shared open
        // folder.
        environment.insert("HOME", SharedHome().path());
        environment.insert("XDG_CACHE_HOME", SharedHome().path() + "/cache");
        // Runs in the child after fork and before exec. Supplementary groups go first, then the
        // group id, then the user id; once the user id is dropped, the process may no longer
        // change its groups.
        process.setChildProcessModifier([] {
            // Exit status 90 marks a failed drop of rights. No case expects 90, so such a run
            // fails its status check and never runs with root's rights.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(90);
        });
    }
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    // KELVORAN_EXE is the built program's path, fixed at compile time.
    process.start(QStringLiteral(KELVORAN_EXE), arguments);
    Finished result;
    // Waits up to 120000 ms, two minutes. A program that blocks, on a named pipe for example,
    // fails the test here instead of hanging the suite; it is then killed and reaped.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << "the program did not finish";
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash reports -1 instead of Qt's exit code, so it cannot pass for status 0, 1 or 2.
    result.Status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // Every check on messages counts these lines, so each message must fit on a single line to be
    // counted once.
    result.ErrorLines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

QString Native(const AnsiString& path) { return ToNativePath(path); }

// Every kind of token, with values that test the drawing rules: numbers wider than the disc,
// labels of several lines and of none, grenade kinds beyond the three, tokens over the edges.
std::string BoardBytes(const char* mapName) {
    // The board is built in memory in the tactics file's layout and named after the map it asks
    // for. A different mapName gives the same tokens on another map.
    zol::Writer writer(mapName, 16);
    writer.Player(6, 4, 1, clBlue, "");
    writer.Player(32, 4, 5, clRed, "entry");
    // 12345 has more digits than the disc can hold, and the background is a raw colour value, not
    // a named one.
    writer.Player(60, 30, 12345, 0x00336699, "");
    // Negative x places part of this token off the left edge of the map.
    writer.Player(-8, 60, -3, clBlue, "");
    writer.Label(150, 6, "bsa\r\n");
    writer.Label(18, 40, "Smoke mid\r\nB long\r\n");
    writer.Label(90, 100, "a much longer line of text\r\n");
    // A label holding only a line break, so its text is empty.
    writer.Label(120, 126, "\r\n");
    writer.Grenade(120, 90, gtHighExplosive, "");
    writer.Grenade(142, 90, gtFlashBang, "wait");
    writer.Grenade(164, 90, gtSmoke, "");
    writer.Player(180, 60, 2, clRed, "");
    // Grenade kinds 7, 2 and 1 are passed as plain numbers, next to the three named kinds.
    writer.Grenade(190, 120, 7, "");
    writer.Grenade(40, 130, 2, "");
    // At 2000,2000 this token is far outside the 203 by 141 map, so nothing of it falls on the
    // picture.
    writer.Player(2000, 2000, 4, clBlue, "");
    writer.Grenade(10, 100, 1, "");
    return writer.Bytes();
}

// Each test gets a window fixture with a maps folder holding dust.bmp, plus two fresh temporary
// folders: one for boards and one for the pictures written.
class CommandLine : public ::testing::Test {
protected:
    // Every picture, written by the program or by the window, is this map's size; the PNG and
    // export-dir tests check it.
    static constexpr int kMapWidth = 203;
    static constexpr int kMapHeight = 141;

    void SetUp() override {
        // A board naming dust, DUST or Dust finds this map, which shows that map names are matched
        // without regard to case.
        window.Folder().AddMap("dust.bmp", kMapWidth, kMapHeight);
        maps = Native(window.Folder().MapsPath());
    }

    // Writes the bytes as a board in the boards folder and returns its path in the program's own
    // path form, ready for the window or for Native.
    AnsiString Board(const QString& name, const std::string& bytes) {
        const AnsiString path = FromNativePath(boards.path() + "/" + name);
        WriteBytes(path, bytes);
        return path;
    }

    // Save as Image in the window, on the board opened from the file.
    std::string WindowExport(const AnsiString& board, const QString& name) {
        // Opening must show no message box, or the picture would be of a board the window refused.
        window->LoadDocument(board);
        EXPECT_TRUE(window.Script().Boxes.empty());
        const AnsiString path = FromNativePath(out.path() + "/window-" + name);
        // Queued as the answer to the save dialog that Save as Image opens, so the picture goes to
        // this path. A different name per call keeps pictures from overwriting each other.
        window.Script().Files.push_back(path);
        window->mnu_SaveAsImage->Action()->trigger();
        EXPECT_TRUE(window.Script().Boxes.empty());
        return ReadBytes(path);
    }

    MainWindowFixture window;
    QString maps;
    QTemporaryDir boards;
    QTemporaryDir out;
};

// For every output name, the program's file must equal the file the window writes under that same
// name, so format and encoding choices are compared too.
TEST_F(CommandLine, ExportWritesTheWindowsPictureByteForByte) {
    const AnsiString board = Board("plan.zol", BoardBytes("dust"));
    // Extensions in several spellings and cases: all JPEG forms must be recognised regardless of
    // case.
    for (const char* name : {"plan.jpg", "plan.bmp", "plan.JPEG", "plan.jfif", "plan.Jpe"}) {
        SCOPED_TRACE(name);
        const QString output = out.path() + "/" + name;
        const Finished run = RunKelvoran({"--maps", maps, "--export", output, Native(board)});
        EXPECT_EQ(run.Status, 0);
        EXPECT_TRUE(run.ErrorLines.isEmpty()) << run.ErrorLines.join("\n").toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
        const std::string written = ReadBytes(FromNativePath(output));
        ASSERT_FALSE(written.empty());
        // The window writes under the same base name, so the format it picks from the extension
        // matches the program's choice.
        EXPECT_TRUE(written == WindowExport(board, name)) << "not the window's bytes";
    }
}

// The animation of a board's steps: the window's Export Animation on the same board, byte for
// byte. On a terminal the frames are counted on one line; elsewhere nothing is printed.
TEST_F(CommandLine, ExportAnimationWritesTheWindowsAnimationByteForByte) {
    // A plan of two steps, saved by the window: a disc crosses the map in the second.
    const AnsiString board = Board("plan.zol", BoardBytes("dust"));
    // The window edits the board and saves it back to the same file, so the program and the window
    // then read one saved plan of two steps.
    window->LoadDocument(board);
    window->mnu_NewStep->Action()->trigger();
    const board::Token& moved = window->Document().At(1);
    // In the new second step, token 1 moves to 150,20 from the map's origin, so the frames between
    // the steps differ.
    window->MoveToken(window->ControlOf(moved.Id), window->OriginX() + 150, window->OriginY() + 20);
    window->SaveDocument(board);
    ASSERT_TRUE(window.Script().Boxes.empty());
    // The frame count expected from the window's own timing for two steps; both the written GIF
    // and the terminal progress must show it.
    const int frames = AnimationFrameCount(2, AnimationTiming());

    const QString output = out.path() + "/plan.gif";
    const Finished run = RunKelvoran({"--maps", maps, "--export-animation", output, Native(board)});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.ErrorLines.isEmpty()) << run.ErrorLines.join("\n").toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    const std::string written = ReadBytes(FromNativePath(output));
    // GIF89a is the GIF header, checked before the frames are counted.
    ASSERT_EQ(written.substr(0, 6), "GIF89a");
    // Qt's GIF reader counts the frames written, and the count must match the timing's count.
    QImageReader reader(output, "gif");
    EXPECT_EQ(reader.imageCount(), frames);
    const AnsiString inWindow = FromNativePath(out.path() + "/window.gif");
    window.Script().Files.push_back(inWindow);
    window->mnu_ExportAnimation->Action()->trigger();
    EXPECT_TRUE(window.Script().Boxes.empty());
    // The window's Export Animation on the same open board must produce identical bytes.
    EXPECT_TRUE(written == ReadBytes(inWindow)) << "not the window's bytes";

    // On a terminal (script gives the program one).
    QProcess script;
    // Only DISPLAY and QT_QPA_PLATFORM are removed here, since script runs the program through a
    // shell of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    script.setProcessEnvironment(environment);
    const QString counted = out.path() + "/counted.gif";
    // script runs the command on a pseudo-terminal: -q silences script's own lines, -e passes on
    // the command's exit code, -c gives the command, and /dev/null discards the typescript. The
    // program's terminal output then arrives on script's standard output.
    script.start("script", {"-qec",
                            QStringLiteral("%1 --maps %2 --export-animation %3 %4")
                                .arg(QStringLiteral(KELVORAN_EXE), maps, counted, Native(board)),
                            "/dev/null"});
    ASSERT_TRUE(script.waitForFinished(120000));
    EXPECT_EQ(script.exitCode(), 0);
    const QString shown = QString::fromLocal8Bit(script.readAllStandardOutput());
    // With three frames, say, the terminal shows [1/3], then [3/3], then "3 frames -> path"; the
    // first and last counter prove the count runs across all the frames.
    EXPECT_TRUE(shown.contains(QStringLiteral("[1/%1] %2").arg(frames).arg(counted)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("[%1/%1] %2").arg(frames).arg(counted)))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("%1 frames -> %2").arg(frames).arg(counted)))
        << shown.toStdString();
    EXPECT_TRUE(ReadBytes(FromNativePath(counted)) == written);

    // Nowhere to write: said on one line, nothing written, the status 1.
    const QString nowhere = out.path() + "/gone/plan.gif";
    const Finished failed =
        RunKelvoran({"--maps", maps, "--export-animation", nowhere, Native(board)});
    EXPECT_EQ(failed.Status, 1);
    ASSERT_EQ(failed.ErrorLines.size(), 1);
    EXPECT_EQ(failed.ErrorLines[0],
              QStringLiteral("%1: Cannot write the animation %2: the folder %3 does not exist.")
                  .arg(Native(board), nowhere, out.path() + "/gone"));
    EXPECT_FALSE(QFile::exists(nowhere));
}

// Puts every compared field of a token into one string, so a mismatch prints both tokens in full
// instead of a bare false.
std::string Describe(const board::Token& token) {
    return std::to_string(static_cast<int>(token.Kind)) + " at " + std::to_string(token.X) + "," +
           std::to_string(token.Y) + " " + std::to_string(token.Width) + "x" +
           std::to_string(token.Height) + " number " + std::to_string(token.Number) +
           " background " + std::to_string(token.Background) + " kind " +
           std::to_string(token.GrenadeType) + " text [" + token.Text + "] hint [" + token.Hint +
           "]";
}

// The board read for its picture alone is the document the window reads from the same file.
TEST_F(CommandLine, BoardReadWithoutAWindowIsTheWindowsBoard) {
    // The board read for export and the window's document are compared field by field, token by
    // token, in order.
    const AnsiString board = Board("plan.zol", BoardBytes("dust"));
    window->LoadDocument(board);
    ASSERT_TRUE(window.Script().Boxes.empty());
    const ::board::Document& shown = window->Document();
    ::board::Document read;
    // Reads the file as the command line does, with only the --maps folder to search.
    ReadBoardFile(board, {FromNativePath(maps)}, read);
    ASSERT_EQ(read.Count(), shown.Count());
    for (int i = 0; i < shown.Count(); ++i)
        EXPECT_EQ(Describe(read.At(i)), Describe(shown.At(i))) << "token " << i;
    EXPECT_EQ(read.MapWidth(), shown.MapWidth());
    EXPECT_EQ(read.MapHeight(), shown.MapHeight());
    // The map pictures must match too, not only their sizes.
    EXPECT_TRUE(read.Map() == shown.Map());
}

// No window writes PNG here: the PNG's pixels are held against the window's BMP after both are
// converted to 32-bit RGB.
TEST_F(CommandLine, PngHasTheBitmapsPixels) {
    // The board names DUST in upper case; the map file is dust.bmp, so the lookup must ignore
    // case.
    const AnsiString board = Board("plan.zol", BoardBytes("DUST"));
    const QString png = out.path() + "/plan.png";
    const Finished run = RunKelvoran({"--export", png, "--maps", maps, Native(board)});
    EXPECT_EQ(run.Status, 0);
    const QImage fromPng(png, "png");
    const std::string bmp = WindowExport(board, "plan.bmp");
    const QImage fromBmp =
        QImage::fromData(QByteArray(bmp.data(), static_cast<qsizetype>(bmp.size())), "bmp");
    ASSERT_FALSE(fromPng.isNull());
    ASSERT_FALSE(fromBmp.isNull());
    // A PNG with an alpha channel would differ from the BMP even when the colours match, so the
    // picture must be opaque.
    EXPECT_FALSE(fromPng.hasAlphaChannel());
    EXPECT_EQ(fromPng.size(), QSize(kMapWidth, kMapHeight));
    EXPECT_TRUE(fromPng.convertToFormat(QImage::Format_RGB32) ==
                fromBmp.convertToFormat(QImage::Format_RGB32));
}

// Every step's picture, each the one Save as Image writes in the window showing that step.
TEST_F(CommandLine, ExportStepsWritesEveryStepAsTheWindowSavesIt) {
    const AnsiString board = Board("plan.zol", BoardBytes("dust"));
    window->LoadDocument(board);
    // Steps 1 and 2 are added, three in all. Token 0 moves to 20,10 and then 40,20, so each step's
    // picture differs from the one before.
    for (int step = 1; step < 3; ++step) {
        window->mnu_NewStep->Action()->trigger();
        window->Document().Move(window->Document().At(0).Id, 20 * step, 10 * step);
    }
    window->SaveDocument(board);
    const QString folder = out.path() + "/steps";
    const Finished run =
        RunKelvoran({"--maps", maps, "--export-steps", folder, "--format", "bmp", Native(board)});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.ErrorLines.isEmpty()) << run.ErrorLines.join("\n").toStdString();
    // Pictures are named after the board with a step number counted from 1, in the format --format
    // gives.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"plan-1.bmp", "plan-2.bmp", "plan-3.bmp"}));
    // The reloaded board is the saved file; the loop counts on it showing the first step and walks
    // on with Next Step.
    window->LoadDocument(board);
    std::vector<std::string> pictures;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const std::string written =
            ReadBytes(FromNativePath(folder + QStringLiteral("/plan-%1.bmp").arg(step + 1)));
        const AnsiString path =
            FromNativePath(out.path() + QStringLiteral("/window-%1.bmp").arg(step));
        window.Script().Files.push_back(path);
        window->mnu_SaveAsImage->Action()->trigger();
        EXPECT_TRUE(written == ReadBytes(path)) << "not the window's bytes";
        pictures.push_back(written);
        // Next Step moves the window on after each step's picture, so folder picture step+1 meets
        // window step step.
        window->mnu_NextStep->Action()->trigger();
    }
    // Neighbouring steps must differ, or the byte comparisons above could pass with one picture
    // written three times.
    EXPECT_NE(pictures[0], pictures[1]);
    EXPECT_NE(pictures[1], pictures[2]);
}

TEST_F(CommandLine, BatchWritesTheGoodBoardsAndNamesTheBrokenOne) {
    const AnsiString first = Board("first.zol", BoardBytes("dust"));
    // The second record is cut short.
    const AnsiString broken = Board("broken.zol", BoardBytes("dust").substr(0, 60));
    // Map name Dust draws the same picture as dust, so last.bmp must equal first.bmp.
    const AnsiString last = Board("last.zol", BoardBytes("Dust"));
    const QString folder = out.path() + "/pictures";
    ASSERT_TRUE(QDir().mkpath(folder));

    const Finished run = RunKelvoran({"--maps", maps, "--export-dir", folder, "--format", "bmp",
                                      Native(first), Native(broken), Native(last)});

    // One broken board makes the run end with status 1, yet the good boards before and after it
    // are still written.
    EXPECT_EQ(run.Status, 1);
    ASSERT_EQ(run.ErrorLines.size(), 1) << run.ErrorLines.join("\n").toStdString();
    // The message is the board's path, a colon, and the window's Corrupt file text, which repeats
    // the path.
    EXPECT_EQ(run.ErrorLines[0].toStdString(), broken + ": Corrupt file - " + broken);
    EXPECT_TRUE(run.Out.isEmpty()) << "progress lines only on a terminal";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"first.bmp", "last.bmp"}));
    const std::string expected = WindowExport(first, "first.bmp");
    EXPECT_TRUE(ReadBytes(FromNativePath(folder + "/first.bmp")) == expected);
    // Both good boards are held against one window export, since they differ only in the case of
    // the map name.
    EXPECT_TRUE(ReadBytes(FromNativePath(folder + "/last.bmp")) == expected);
}

// Where the command line looked for a board's map, as its message lists them.
std::string LookedIn(const QString& maps, const AnsiString& board) {
    // The message lists --maps first, then each folder MapFolders gives for this program and
    // board, in that order.
    QStringList folders{maps};
    std::vector<AnsiString> others = MapFolders(FromNativePath(KELVORAN_EXE), board);
    for (const AnsiString& folder : others)
        folders << ToNativePath(folder);
    // Trailing slashes are trimmed, but a lone / is kept, as the expected message lists each
    // folder without them.
    for (QString& folder : folders)
        while (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
    return " (looked in " + folders.join(", ").toStdString() + ")";
}

// Each broken board must give status 1, one line of the form board path, colon, the window's
// message, and no picture under either output name.
TEST_F(CommandLine, EachFailureIsOneLineWithTheWindowsMessage) {
    const AnsiString nomap = FromNativePath(boards.path() + "/nomap.zol");
    struct Case {
        const char* file;
        std::string bytes; // empty: no file at all
        const char* output;
        std::string message; // after "<board>: "; "@" stands for the board's path
        bool pipe = false;   // the board is a named pipe that nobody writes
    };
    // The header spells out a version the reader does not accept. The nine bytes after it are
    // given with their length, since the embedded nulls would end a C string.
    std::string lateVersion = "KELVORAN";
    lateVersion += '\0';
    // 3 + 1 + 4 + 1 = 9 bytes: the version, a null, the map name, a null.
    lateVersion += std::string("2.0\0dust\0", 9);
    // Cases with empty bytes write no file. The pipe case then makes a FIFO at that path, so the
    // board exists but is not a regular file.
    const Case cases[] = {
        {"gone.zol", "", "a.jpg", "Load zol : Cannot open file \"@\". No such file or directory"},
        {"pipe.zol", "", "a.jpg",
         "Load zol : Cannot open file \"@\". It is a named pipe, not a file", true},
        {"nomap.zol", BoardBytes("nowhere"), "a.jpg",
         "Map does not exist - NOWHERE" + LookedIn(maps, nomap)},
        {"version.zol", lateVersion, "a.jpg", "Zol file is wrong version ; needed 1.0 , got 2.0"},
        {"magic.zol", "KELVORA", "a.jpg", "Corrupt file - @"},
        {"count.zol",
         std::string("KELVORAN\0"
                     "1.0\0"
                     "DUST\0"
                     "7 \0",
                     21),
         "a.bmp", "Corrupt file - @"},
        {"few.zol", BoardBytes("dust").substr(0, 40), "a.bmp", "Corrupt file - @"},
    };
    // The board paths are the FromNativePath form, which is also what the message must contain.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AnsiString board = FromNativePath(boards.path() + "/" + c.file);
        // An empty bytes string means no file is written, so gone.zol does not exist.
        if (!c.bytes.empty())
            WriteBytes(board, c.bytes);
        // A FIFO with no writer would block an open for reading; the program must refuse it, or
        // the two-minute wait fails the test.
        if (c.pipe) {
            ASSERT_EQ(mkfifo(board.c_str(), 0600), 0);
        }
        const Finished run =
            RunKelvoran({"--maps", maps, "--export", out.path() + "/" + c.output, Native(board)});
        EXPECT_EQ(run.Status, 1);
        std::string message = c.message;
        // Only the first @ is replaced; each message holds at most one.
        if (const std::size_t at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, board);
        ASSERT_EQ(run.ErrorLines.size(), 1) << run.ErrorLines.join("\n").toStdString();
        EXPECT_EQ(run.ErrorLines[0].toStdString(), board + ": " + message);
        // Both names are checked on every case: no output of either format may be left by a failed
        // board.
        EXPECT_FALSE(QFileInfo::exists(out.path() + "/a.jpg"));
        EXPECT_FALSE(QFileInfo::exists(out.path() + "/a.bmp"));
    }
}

// The map search must not open a FIFO found under the map's name, or the run would block with no
// writer.
TEST_F(CommandLine, AMapThatIsANamedPipeIsRefusedNotWaitedOn) {
    // The pipe's path is the maps folder path with PIPE.bmp joined straight onto it, and the board
    // asks for map pipe.
    const AnsiString pipeMap = FromNativePath(maps) + "PIPE.bmp";
    ASSERT_EQ(mkfifo(pipeMap.c_str(), 0600), 0);
    const AnsiString board = Board("p.zol", BoardBytes("pipe"));
    const Finished run =
        RunKelvoran({"--maps", maps, "--export", out.path() + "/a.jpg", Native(board)});
    EXPECT_EQ(run.Status, 1);
    // Two lines: why the pipe was refused, then the window's usual map-not-found message with
    // every folder searched.
    ASSERT_EQ(run.ErrorLines.size(), 2) << run.ErrorLines.join("\n").toStdString();
    EXPECT_EQ(run.ErrorLines[0].toStdString(),
              board + ": Cannot open file " + pipeMap + ". It is a named pipe, not a file");
    EXPECT_EQ(run.ErrorLines[1].toStdString(),
              board + ": Map does not exist - PIPE" + LookedIn(maps, board));
    EXPECT_FALSE(QFileInfo::exists(out.path() + "/a.jpg"));
}

// A map name with CR LF must not split the message over lines, which would break the count of one
// line per failure.
TEST_F(CommandLine, MapNameWithLineBreaksStaysOnOneLine) {
    const AnsiString board = Board("odd.zol", BoardBytes("no\r\nsuch"));
    const Finished run =
        RunKelvoran({"--maps", maps, "--export", out.path() + "/a.jpg", Native(board)});
    EXPECT_EQ(run.Status, 1);
    ASSERT_EQ(run.ErrorLines.size(), 1);
    // Each of the two line-break characters is a space in the message, and the name is in upper
    // case, as the window shows map names.
    EXPECT_EQ(run.ErrorLines[0].toStdString(),
              board + ": Map does not exist - NO  SUCH" + LookedIn(maps, board));
}

// Places for pictures that cannot be written, each for its own reason.
class OutputPlaces : public CommandLine {
protected:
    // Ordinary-user runs must reach the board, the maps and the output folder, so each is opened
    // to all. Then each kind of unwritable place is made in the output folder.
    void SetUp() override {
        CommandLine::SetUp();
        board = Board("plan.zol", BoardBytes("dust"));
        // An ordinary user reaches the boards, the maps and the pictures' folder.
        for (const QString& folder :
             {out.path(), boards.path(), Native(window.Folder().Path()), maps})
            OpenToAll(folder);
        ASSERT_TRUE(QDir(out.path()).mkdir("locked"));
        // 0x5555 is read and execute for all and write for none: an ordinary user may enter locked
        // but not create in it.
        QFile::setPermissions(out.path() + "/locked", QFileDevice::Permissions(0x5555));
        ASSERT_TRUE(QDir(out.path()).mkdir("open"));
        OpenToAll(out.path() + "/open");
        // A picture that already exists but may not be overwritten; 0x4444 is read only for all.
        WriteBytes(FromNativePath(out.path() + "/open/ro.jpg"), "old picture");
        QFile::setPermissions(out.path() + "/open/ro.jpg", QFileDevice::Permissions(0x4444));
        WriteBytes(FromNativePath(out.path() + "/afile"), "not a folder");
        // A folder named like a picture, so the output path is a folder, not a file.
        ASSERT_TRUE(QDir(out.path()).mkdir("folder.jpg"));
    }

    // What the output folder holds, every level, with the bytes of the files.
    QStringList Contents() const {
        // Every path under the output folder, relative to it, with each file's bytes after it.
        // Comparing two such lists shows any file made, removed or changed.
        QStringList entries;
        // System adds entries such as FIFOs and broken links, so nothing a failed run leaves
        // behind escapes the list.
        QDirIterator it(out.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString entry = path.mid(out.path().size() + 1);
            if (it.fileInfo().isFile())
                entry += " " + QString::fromStdString(ReadBytes(FromNativePath(path)));
            entries << entry;
        }
        // Sorted, since the iterator's order is not fixed.
        entries.sort();
        return entries;
    }

    AnsiString board;
};

// Each case fails with status 1 and one line that names the board, the picture path and the
// reason. The output folder must stay exactly as before.
TEST_F(OutputPlaces, AnOutputThatFailsIsNamedWithWhy) {
    struct Case {
        const char* output;
        User user;
        const char* reason; // "@" stands for the pictures' folder
    };
    // Permission cases run as the ordinary user, since root would pass the folder and file modes;
    // the rest run as root.
    const Case cases[] = {
        {"missing/a.bmp", User::Root, "the folder @/missing does not exist"},
        {"missing/a.jpg", User::Ordinary, "the folder @/missing does not exist"},
        {"locked/a.jpg", User::Ordinary, "permission to write in the folder @/locked is refused"},
        {"open/ro.jpg", User::Ordinary, "permission to write the file is refused"},
        {"afile/a.png", User::Root, "@/afile is not a folder"},
        {"folder.jpg", User::Root, "it is a folder"},
    };
    // Taken once before all cases, so a leftover from any case fails every later comparison.
    const QStringList before = Contents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const QString output = out.path() + "/" + c.output;
        const Finished run =
            RunKelvoran({"--maps", maps, "--export", output, Native(board)}, QString(), c.user);
        EXPECT_EQ(run.Status, 1);
        ASSERT_EQ(run.ErrorLines.size(), 1) << run.ErrorLines.join("\n").toStdString();
        QString reason = QString::fromLatin1(c.reason);
        reason.replace("@", out.path());
        EXPECT_EQ(run.ErrorLines[0],
                  Native(board) + ": Cannot write the picture " + output + ": " + reason + ".");
        // A failed write must leave ro.jpg with its old bytes and add no partial file anywhere.
        EXPECT_EQ(Contents(), before);
    }
}

// --export-dir makes its folder with every missing parent. When it cannot, the run ends before any
// board is read.
TEST_F(OutputPlaces, ExportDirMakesItsFolderOrSaysWhyNot) {
    struct Case {
        const char* folder;
        User user;
        const char* reason; // empty when the folder is made; "@" stands for the pictures' folder
    };
    // newer/and/deeper makes three folders in one run as the ordinary user, which relies on the
    // output folder being open to all.
    const Case cases[] = {
        {"new", User::Root, ""},
        {"newer/and/deeper", User::Ordinary, ""},
        {"afile/sub", User::Root, "@/afile is not a folder"},
        {"locked/new", User::Ordinary, "permission to write in the folder @/locked is refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = out.path() + "/" + c.folder;
        const Finished run =
            RunKelvoran({"--maps", maps, "--export-dir", folder, "--format", "png", Native(board)},
                        QString(), c.user);
        QString reason = QString::fromLatin1(c.reason);
        reason.replace("@", out.path());
        if (reason.isEmpty()) {
            EXPECT_EQ(run.Status, 0);
            EXPECT_TRUE(run.ErrorLines.isEmpty()) << run.ErrorLines.join("\n").toStdString();
            EXPECT_TRUE(QImage(folder + "/plan.png", "png").size() == QSize(kMapWidth, kMapHeight));
            continue;
        }
        EXPECT_EQ(run.Status, 1);
        ASSERT_EQ(run.ErrorLines.size(), 1) << run.ErrorLines.join("\n").toStdString();
        // The failure comes before any board is read, so the line starts with the program's name
        // instead of a board's path.
        EXPECT_EQ(run.ErrorLines[0],
                  "kelvoran: Cannot make the folder " + folder + ": " + reason + ".");
        // A refused folder must not be made, not even in part.
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

// Each refused output is a usage error: status 2, the reason on the first line, a second line
// after it, and no file in the boards folder made or changed.
TEST_F(CommandLine, ExportWillNotWriteOverABoardNorGuessAFormat) {
    const std::string planBytes = BoardBytes("dust");
    const std::string otherBytes = BoardBytes("Dust").substr(0, 80);
    const AnsiString plan = Board("plan.zol", planBytes);
    Board("b2.zol", otherBytes);
    Board("old.bmp", otherBytes); // a board under an odd name
    ASSERT_TRUE(QDir(boards.path()).mkdir("sub"));
    // link.png is a symbolic link to b2.zol, so writing through it would overwrite a board.
    ASSERT_TRUE(QFile::link(boards.path() + "/b2.zol", boards.path() + "/link.png"));
    // plan.zol is 8 characters, so the substring is the boards folder with its trailing separator.
    // copy.jpg becomes a hard link to plan.zol, the same file under another name.
    ASSERT_EQ(link(plan.c_str(), (plan.substr(0, plan.size() - 8) + "copy.jpg").c_str()), 0);
    // The list of extensions the program writes, as its messages give it.
    const QString formats = ".jpg, .jpeg, .jpe, .jfif (JPEG); .png (PNG); .bmp (BMP)";
    struct Case {
        QStringList arguments; // run in the boards' folder
        QString reason;
    };
    // Arguments run in the boards folder, so relative names resolve there. The reason for link.png
    // names the link's target as an absolute path, while the others name the board as given.
    const Case cases[] = {
        {{"--export", "b2.zol", "plan.zol"}, "it has a tactics file's extension"},
        {{"--export", "plan.zol", "plan.zol"}, "it has a tactics file's extension"},
        {{"--export", "B2.ZOL", "plan.zol"}, "it has a tactics file's extension"},
        {{"--export", "new.Zlp", "plan.zol"}, "it has a tactics file's extension"},
        {{"--export", "out.gif", "plan.zol"},
         "its extension .gif names no format that Kelvoran writes; use " + formats},
        {{"--export", "out", "plan.zol"}, "it has no extension to name a format; use " + formats},
        {{"--export", "copy.jpg", "plan.zol"}, "it is the board plan.zol"},
        {{"--export", "link.png", "plan.zol"},
         "it is the tactics file " + boards.path() + "/b2.zol"},
        {{"--export", "sub/../old.bmp", "old.bmp"}, "it is the board old.bmp"},
    };
    const QStringList files =
        QDir(boards.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // --maps is prefixed to each case, so every run differs only in its output and board.
        const Finished run = RunKelvoran(QStringList{"--maps", maps} + c.arguments, boards.path());
        EXPECT_EQ(run.Status, 2);
        // The second line is the usage hint that every usage error prints.
        ASSERT_EQ(run.ErrorLines.size(), 2) << run.ErrorLines.join("\n").toStdString();
        EXPECT_EQ(run.ErrorLines[0], "kelvoran: Will not write a picture to " + c.arguments[1] +
                                         ": " + c.reason + ".");
        // The folder listing and every board's bytes are checked after each case, so a refused run
        // has written nothing.
        EXPECT_EQ(QDir(boards.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
        EXPECT_TRUE(ReadBytes(plan) == planBytes);
        EXPECT_TRUE(ReadBytes(FromNativePath(boards.path() + "/b2.zol")) == otherBytes);
        EXPECT_TRUE(ReadBytes(FromNativePath(boards.path() + "/old.bmp")) == otherBytes);
    }

    // Among many boards, the one whose picture would be another board is left out.
    const Finished overBoard = RunKelvoran(
        {"--maps", maps, "--export-dir", "sub/..", "--format", "bmp", "old.bmp", "plan.zol"},
        boards.path());
    // In a batch the clash ends only that board, with status 1, and the message is led by the
    // board as given; plan.zol is still written beside it.
    EXPECT_EQ(overBoard.Status, 1);
    ASSERT_EQ(overBoard.ErrorLines.size(), 1) << overBoard.ErrorLines.join("\n").toStdString();
    EXPECT_EQ(overBoard.ErrorLines[0],
              "old.bmp: Will not write a picture to sub/../old.bmp: it is the board old.bmp.");
    EXPECT_TRUE(ReadBytes(FromNativePath(boards.path() + "/old.bmp")) == otherBytes);
    EXPECT_TRUE(ReadBytes(FromNativePath(boards.path() + "/plan.bmp")) ==
                WindowExport(plan, "plan.bmp"));
}

// A board on a PNG or JPEG map is found and drawn without a window as the window draws it.
TEST_F(CommandLine, PngAndJpegMapsAreFoundAndDrawnAsTheWindowDrawsThem) {
    struct Kind {
        const char* extension;
        const char* format;
    };
    // The map is written in each format and named with the extension in the case given, including
    // .JPEG in upper case.
    for (const Kind& kind : {Kind{".png", "png"}, Kind{".jpg", "jpeg"}, Kind{".JPEG", "jpeg"}}) {
        SCOPED_TRACE(kind.extension);
        const AnsiString map = window.Folder().MapsPath() + "quarry" + kind.extension;
        WriteBytes(map, PictureBytes(kMapWidth, kMapHeight, kind.format));
        const AnsiString board = Board("quarry.zol", BoardBytes("QUARRY"));
        const QString name = QString("quarry") + kind.extension + ".bmp";
        const QString output = out.path() + "/" + name;
        const Finished run = RunKelvoran({"--maps", maps, "--export", output, Native(board)});
        EXPECT_EQ(run.Status, 0);
        EXPECT_TRUE(run.ErrorLines.isEmpty()) << run.ErrorLines.join("\n").toStdString();
        const std::string written = ReadBytes(FromNativePath(output));
        ASSERT_FALSE(written.empty());
        EXPECT_TRUE(written == WindowExport(board, name)) << "not the window's bytes";
        // Only the PNG map keeps exact colours, since JPEG is lossy, so only there is a pixel
        // checked against the pattern.
        if (std::string(kind.format) == "png") {
            const QImage picture = QImage::fromData(
                QByteArray(written.data(), static_cast<qsizetype>(written.size())), "bmp");
            // QImage::pixel returns ARGB, so the opaque alpha byte is added to the pattern's
            // colour.
            EXPECT_EQ(picture.pixel(kMapWidth - 1, 0), PatternColor(kMapWidth - 1, 0) | 0xFF000000);
        }
        // Each iteration uses the same map name quarry, so the map is removed before the next
        // format is written.
        QFile::remove(Native(map));
    }
}

// After --, a name starting with - is a board; without it, the same name is read as an option.
TEST_F(CommandLine, DoubleDashLetsABoardNameStartWithADash) {
    Board("-x.zol", BoardBytes("dust"));
    const Finished run = RunKelvoran(
        {"--maps", maps, "--export", out.path() + "/x.bmp", "--", "-x.zol"}, boards.path());
    EXPECT_EQ(run.Status, 0) << run.ErrorLines.join("\n").toStdString();
    EXPECT_TRUE(ReadBytes(FromNativePath(out.path() + "/x.bmp")) ==
                WindowExport(FromNativePath(boards.path() + "/-x.zol"), "x.bmp"));

    // Without --, -x.zol is taken as single-dash options, and the unknown-option message quotes
    // x.zol.
    const Finished without =
        RunKelvoran({"--maps", maps, "--export", out.path() + "/y.bmp", "-x.zol"}, boards.path());
    EXPECT_EQ(without.Status, 2);
    ASSERT_FALSE(without.ErrorLines.isEmpty());
    EXPECT_TRUE(without.ErrorLines[0].contains("Unknown option 'x.zol'"))
        << without.ErrorLines[0].toStdString();
}

// The short forms -h and -v must print exactly what the long forms print.
TEST(CommandLineOptions, HelpAndVersion) {
    const Finished help = RunKelvoran({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.ErrorLines.isEmpty());
    for (const char* text :
         {"Usage: ", "--export <OUTPUT>", "--export-dir <FOLDER>", "--format <FORMAT>",
          "--maps <FOLDER>", "--version", "--help", "BOARD.zol", "--export-pdf <OUTPUT.pdf>",
          "PROJECT.zlp", "--export-animation <OUTPUT.gif>", "--export-steps <FOLDER>"})
        EXPECT_TRUE(help.Out.contains(QString::fromLatin1(text))) << text;
    // Compares the whole output, not just the listed pieces.
    EXPECT_EQ(RunKelvoran({"-h"}).Out, help.Out);

    const Finished version = RunKelvoran({"--version"});
    EXPECT_EQ(version.Status, 0);
    // The version line goes to standard output, with a newline.
    EXPECT_EQ(version.Out.toStdString(), "kelvoran 1.02\n");
    EXPECT_EQ(RunKelvoran({"-v"}).Out, version.Out);
}

// Each case is a usage error: status 2, a first line that starts with the program's name, then the
// usage hint, and nothing on standard output.
TEST(CommandLineOptions, WrongUseSaysWhatIsWrongAndExitsWithTwo) {
    // Cases cover a missing board, too many boards, clashing actions, formats an action does not
    // take, --maps with no action, and mistyped options. None may fall back to opening a window.
    const QStringList cases[] = {
        {"--export", "a.jpg"},
        {"--export", "a.jpg", "one.zol", "two.zol"},
        {"--export", "a.jpg", "--export-dir", "x", "one.zol"},
        {"--export-dir", "x", "--format", "gif", "one.zol"},
        {"--export", "a.jpg", "--format", "png", "one.zol"},
        {"--export-steps", "x", "one.zol", "two.zol"},
        {"--export-steps", "x", "--export-dir", "y", "one.zol"},
        {"--export-steps", "x", "--format", "gif", "one.zol"},
        {"--maps", "x", "one.zol"},
        {"--export"},
        // Mistyped, with no display to open a window on.
        {"--exprot", "a.jpg", "one.zol"},
        {"-x"},
        {"one.zol", "--fromat", "png"},
        {"--export-animation", "a.jpg", "one.zol"},
        {"--export-animation", "a.gif", "one.zol", "two.zol"},
        {"--export-animation", "a.gif"},
        {"--export-animation", "a.gif", "--export", "b.jpg", "one.zol"},
        {"--export-animation", "a.gif", "--format", "png", "one.zol"},
        {"--export-animation", "a.gif", "--host", "one.zol"},
        {"--export-animation", "a.gif", "--export-steps", "x", "one.zol"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Finished run = RunKelvoran(arguments);
        EXPECT_EQ(run.Status, 2);
        ASSERT_EQ(run.ErrorLines.size(), 2);
        EXPECT_TRUE(run.ErrorLines[0].startsWith("kelvoran: "));
        EXPECT_EQ(run.ErrorLines[1], "Try 'kelvoran --help' for more information.");
        EXPECT_TRUE(run.Out.isEmpty());
    }
    // A mistyped long option also says how to pass a file whose name starts with a dash.
    const Finished mistyped = RunKelvoran({"--exprot", "a.jpg", "one.zol"});
    ASSERT_FALSE(mistyped.ErrorLines.isEmpty());
    EXPECT_EQ(mistyped.ErrorLines[0], "kelvoran: Unknown option 'exprot'. A file whose name starts "
                                      "with \"-\" goes after \"--\".");
}

// Anything that would open a window fails with status 1, not 2, and offers an --export command
// built from the board given.
TEST(CommandLineOptions, AWindowWithoutADisplaySaysSoAndSuggestsExport) {
    struct Case {
        QStringList arguments;
        const char* suggestion;
    };
    // The suggestion turns the board's extension into .jpg, quotes paths with spaces, and puts ./
    // before a name starting with a dash, so the line can be pasted into a shell.
    const Case cases[] = {
        {{}, "kelvoran --export PICTURE.jpg BOARD.zol"},
        {{"plan.zol"}, "kelvoran --export plan.jpg plan.zol"},
        {{"-style", "fusion", "boards/my plan.zol"},
         "kelvoran --export 'boards/my plan.jpg' 'boards/my plan.zol'"},
        {{"--", "-x.zol"}, "kelvoran --export ./-x.jpg ./-x.zol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Finished run = RunKelvoran(c.arguments);
        EXPECT_EQ(run.Status, 1);
        ASSERT_EQ(run.ErrorLines.size(), 2) << run.ErrorLines.join("\n").toStdString();
        EXPECT_EQ(run.ErrorLines[0], "kelvoran: The window needs a display, and there is none "
                                     "here (DISPLAY and WAYLAND_DISPLAY are not set).");
        EXPECT_EQ(run.ErrorLines[1],
                  QString("To write a board's picture without one: ") + c.suggestion);
        EXPECT_TRUE(run.Out.isEmpty());
    }
}

// ParseCommandLine is called directly, with the program's name as the first argument, as main
// receives it.
TEST(CommandLineOptions, EachCommandLineIsReadBeforeQtStarts) {
    using Action = ::CommandLine::Action;
    struct Case {
        QStringList arguments;
        Action action;
    };
    // A board alone, a project alone, Qt's own options, --host and a full invitation open the
    // window. --maps without an action, an invitation with too short a key, and --host combined
    // with an export or --join are usage errors.
    const Case cases[] = {
        {{"kelvoran"}, Action::Window},
        {{"kelvoran", "board.zol"}, Action::Window},
        {{"kelvoran", "-platform", "xcb", "board.zol"}, Action::Window},
        {{"kelvoran", "--", "--export"}, Action::Window},
        {{"kelvoran", "--export", "a.jpg", "b.zol"}, Action::Export},
        {{"kelvoran", "--export=a.jpg", "b.zol"}, Action::Export},
        {{"kelvoran", "b.zol", "--export-dir", "x"}, Action::ExportDir},
        {{"kelvoran", "--export-pdf", "out.pdf", "--maps", "m", "play.zlp"}, Action::ExportPdf},
        {{"kelvoran", "play.zlp"}, Action::Window},
        {{"kelvoran", "--help"}, Action::Help},
        {{"kelvoran", "-h"}, Action::Help},
        {{"kelvoran", "--help-all"}, Action::Help},
        {{"kelvoran", "--version"}, Action::Version},
        {{"kelvoran", "-v"}, Action::Version},
        {{"kelvoran", "--maps", "m", "b.zol"}, Action::UsageError},
        {{"kelvoran", "--exprot", "a.jpg", "b.zol"}, Action::UsageError},
        {{"kelvoran", "--style=fusion", "-reverse", "b.zol"}, Action::Window},
        {{"kelvoran", "--host", "b.zol"}, Action::Window},
        {{"kelvoran", "--join", "kelvoran:ws://h:1/0123456789abcdef0123456789abcdef"},
         Action::Window},
        {{"kelvoran", "--join", "kelvoran:ws://h:1/0123456789abcdef"}, Action::UsageError},
        {{"kelvoran", "--host", "b.zol", "--export", "a.jpg"}, Action::UsageError},
        {{"kelvoran", "--host", "b.zol", "--join", "ws://h:1/0123456789abcdef0123456789abcdef"},
         Action::UsageError},
        {{"kelvoran", "kelvoran:ws://h:1/0123456789abcdef0123456789abcdef"}, Action::Window},
        {{"kelvoran", "kelvoran:ws://h:1/0123"}, Action::UsageError},
        {{"kelvoran", "kelvoran:ws://h:1/0123456789abcdef0123456789abcdef", "--export", "a.jpg"},
         Action::Export},
    };
    // Only the chosen action is compared here; the tests that follow check the other fields.
    for (const Case& c : cases)
        EXPECT_EQ(ParseCommandLine(c.arguments).What, c.action)
            << c.arguments.join(' ').toStdString();

    // Qt's own options go to Qt, and only they do.
    const ::CommandLine window =
        ParseCommandLine({"kelvoran", "-platform", "xcb", "--style=fusion", "-reverse", "b.zol"});
    EXPECT_EQ(window.Boards, QStringList{"b.zol"});
    QStringList qt = window.QtOptions;
    qt.sort();
    // Sorted before comparing, so only which words go to Qt is checked, not their order.
    // --style=fusion arrives as -style and fusion.
    EXPECT_EQ(qt, (QStringList{"-platform", "-reverse", "-style", "fusion", "xcb"}));
}

// --host keeps the board to open; --join and a bare invitation keep the invitation and open no
// board.
TEST(CommandLineOptions, HostOpensTheBoardItHostsAndJoinKeepsTheInvitation) {
    const ::CommandLine host = ParseCommandLine({"kelvoran", "--host", "plan.zol"});
    EXPECT_TRUE(host.Host);
    EXPECT_EQ(host.Boards, QStringList{"plan.zol"});
    // The key after the last slash has 32 hex characters; the key of 16 in the earlier test is
    // refused.
    const QString invitation = "kelvoran:ws://10.0.0.2:1234/0123456789abcdef0123456789abcdef";
    const ::CommandLine join = ParseCommandLine({"kelvoran", "--join", invitation});
    EXPECT_FALSE(join.Host);
    EXPECT_EQ(join.Join, invitation);
    EXPECT_TRUE(join.Boards.isEmpty());
    // A link opened from the desktop: the invitation is the only argument.
    const ::CommandLine link = ParseCommandLine({"kelvoran", invitation});
    EXPECT_EQ(link.Join, invitation);
    EXPECT_TRUE(link.Boards.isEmpty());
    // A short key is refused with a message that quotes the whole invitation.
    EXPECT_EQ(ParseCommandLine({"kelvoran", "kelvoran:ws://h:1/short"}).Error,
              "Not an invitation to a live board: kelvoran:ws://h:1/short");
}

// Every board named is kept in order. After --, even --export is a board's name.
TEST(CommandLineOptions, WindowOpensTheFileNamedFirstAlsoAfterDoubleDash) {
    const auto files = [](const QStringList& arguments) {
        return ParseCommandLine(arguments).Boards;
    };
    EXPECT_EQ(files({"kelvoran"}), QStringList{});
    EXPECT_EQ(files({"kelvoran", "plan.zol"}), QStringList{"plan.zol"});
    EXPECT_EQ(files({"kelvoran", "plan.zol", "more.zol"}), (QStringList{"plan.zol", "more.zol"}));
    EXPECT_EQ(files({"kelvoran", "--", "-x.zol"}), QStringList{"-x.zol"});
    EXPECT_EQ(files({"kelvoran", "--", "--export"}), QStringList{"--export"});
    // Without --, -x.zol is an unknown option, so the window is not opened.
    EXPECT_EQ(ParseCommandLine({"kelvoran", "-x.zol"}).What, ::CommandLine::Action::UsageError);
}

} // namespace
