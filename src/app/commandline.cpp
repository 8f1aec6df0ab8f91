/*
 * Turns the program's arguments into one CommandLine action and carries out the actions that need
 * no window. ParseCommandLine checks which options go together and fills Boards, Output, Format,
 * MapFolders, QtOptions, Host and Join; it prints nothing itself, and any misuse becomes a
 * UsageError command. RunCommandLine then either prints the usage error, the version or the advice
 * given when no display exists, or starts an offscreen Qt application and writes one picture, a
 * folder of pictures, a picture per step, a project PDF or an animated GIF. Boards are read
 * through ReadForPictures or its PDF twin with the map folders in order, and problems go to
 * standard error prefixed with the board's name; the exit status is 0 on full success, 1 when
 * anything failed and 2 for usage errors.
 */
#include "app/commandline.h"

#include "app/picturetarget.h"
#include "app/playback.h"
#include "app/recovery.h"
#include "app/version.h"
#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/maplookup.h"
#include "io/projectfile.h"
#include "live/invitation.h"
#include "render/animationexport.h"
#include "render/boardfile.h"
#include "render/projectpdf.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace {

// Program name that starts usage and folder errors, the version line and the suggested command
// printed when no display is found.
constexpr const char* kProgram = "kelvoran";

// Qt's own options for a window (its platform, style, geometry and the like), which Qt takes
// from the command line when the window starts: those that take a value, then those that do not.
constexpr const char* kQtOptionsWithValue[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "geometry",
                                               "qwindowtitle",
                                               "title",
                                               "qwindowicon",
                                               "icon",
                                               "session",
                                               "style",
                                               "stylesheet",
                                               "display",
                                               "name",
                                               "qmljsdebugger"};
// Every name in both tables is registered as a hidden option, so the parser accepts Qt's window
// options instead of failing, and ParseCommandLine hands those given back out through QtOptions.
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// One line on the terminal, whatever the text holds: line breaks and other control characters
// from names inside files become blanks.
void PrintLine(std::FILE* stream, const QString& text) {
    // Every character below U+0020, tab and carriage return included, becomes a space, so a name
    // holding a break can neither split the message nor move the cursor back over it.
    QString line = text;
    for (QChar& ch : line)
        if (ch.unicode() < 0x20)
            ch = QLatin1Char(' ');
    // The single newline is appended after the cleanup, so it is the only break written, then the
    // whole line goes out in the locale's 8-bit encoding.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushed at once, so lines on stdout and stderr keep the order they were written in when both
    // reach the same terminal.
    std::fflush(stream);
}

// Text as it is, for help.
void PrintText(std::FILE* stream, const QString& text) {
    // Unlike PrintLine, control characters are kept, so the help text's own line breaks and
    // indentation come through.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Qt's own notices (a missing runtime folder and the like) would come between the program's
// lines; only what stops Qt altogether is let through.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages of every other type, warnings and debug output included, are dropped; a fatal one
    // is still printed before Qt ends the program.
    if (type == QtFatalMsg)
        PrintLine(stderr, message);
}

// Two lines on stderr: the message after the program's name, then the pointer to --help;
// RunCommandLine follows this with exit status 2.
void PrintUsageError(const QString& text) {
    PrintLine(stderr, QStringLiteral("%1: %2").arg(QLatin1String(kProgram), text));
    PrintLine(stderr,
              QStringLiteral("Try '%1 --help' for more information.").arg(QLatin1String(kProgram)));
}

// The error box adds a full stop to a message whose last character sorts after "."; the same
// text goes to the terminal.
AnsiString AsShownInTheErrorBox(AnsiString message) {
    // Compared as unsigned bytes: "Cannot open" ends in 'n' (0x6E > 0x2E) and gains a stop, "(see
    // log)" ends in ')' (0x29) and does not, and a message already ending in '.' is left alone
    // because '.' is not greater than itself. Digits and bytes of 0x80 and up count as above '.'.
    // An empty message stays empty.
    if (!message.empty() &&
        static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

// One instance lives beside each parser, and the QCommandLineOption objects in it are what isSet,
// value and values are asked with afterwards.
struct Options {
    QCommandLineOption Export{QStringLiteral("export"),
                              QStringLiteral("Write the picture of BOARD to OUTPUT, as Save as "
                                             "Image writes it: JPEG for .jpg, .jpeg, .jpe and "
                                             ".jfif, PNG for .png, a bitmap for .bmp. A board or "
                                             "any .zol or .zlp file is never overwritten."),
                              QStringLiteral("OUTPUT")};
    QCommandLineOption ExportDir{QStringLiteral("export-dir"),
                                 QStringLiteral("Write the picture of every BOARD to FOLDER (made "
                                                "when missing), named as the board with the "
                                                "format's extension."),
                                 QStringLiteral("FOLDER")};
    QCommandLineOption ExportPdf{QStringLiteral("export-pdf"),
                                 QStringLiteral("Write the project PROJECT.zlp as one PDF to "
                                                "OUTPUT.pdf: a page listing its boards, then "
                                                "each board's picture with its title and map."),
                                 QStringLiteral("OUTPUT.pdf")};
    QCommandLineOption ExportAnimation{
        QStringLiteral("export-animation"),
        QStringLiteral("Write the steps of BOARD as an animated GIF to OUTPUT.gif, as Export "
                       "Animation writes it: each step held for a second, the tokens gliding to "
                       "the next in the step duration last chosen in the window, 12.5 frames a "
                       "second, at most 1024 pixels a side, looping."),
        QStringLiteral("OUTPUT.gif")};
    QCommandLineOption ExportSteps{
        QStringLiteral("export-steps"),
        QStringLiteral("Write a picture of every step of BOARD to FOLDER (made when missing), "
                       "named as the board with the step's number and the format's extension: "
                       "plan-1.jpg, plan-2.jpg..."),
        QStringLiteral("FOLDER")};
    // Defaults to jpg, so parser.value gives "jpg" when --format is absent, while isSet still
    // tells whether the user typed it, which the combination checks in ParseCommandLine rely on.
    QCommandLineOption Format{QStringLiteral("format"),
                              QStringLiteral("Format for --export-dir and --export-steps: jpg "
                                             "(the default), bmp or png."),
                              QStringLiteral("FORMAT"), QStringLiteral("jpg")};
    // Multi-valued: each occurrence adds a folder, read back with parser.values in the order
    // given.
    QCommandLineOption Maps{QStringLiteral("maps"),
                            QStringLiteral("Look for the boards' maps in FOLDER first (may be "
                                           "given more than once), then where the window "
                                           "looks: the program's maps, the user's maps and "
                                           "the board's own folder."),
                            QStringLiteral("FOLDER")};
    QCommandLineOption Host{QStringLiteral("host"),
                            QStringLiteral("Open BOARD and host it as a live board; prints the "
                                           "invitation that teammates join with."),
                            QStringLiteral("BOARD")};
    QCommandLineOption Join{QStringLiteral("join"),
                            QStringLiteral("Join the live board of an invitation "
                                           "(kelvoran:ws://HOST:PORT/ROOM)."),
                            QStringLiteral("INVITATION")};
    // Filled in the constructor from the two name tables: the valued ones expect a VALUE, the
    // flags take none.
    std::vector<QCommandLineOption> QtOptions;

    Options() {
        for (const char* name : kQtOptionsWithValue)
            QtOptions.emplace_back(QLatin1String(name), QString(), QStringLiteral("VALUE"));
        for (const char* name : kQtFlags)
            QtOptions.emplace_back(QLatin1String(name));
        // Hidden so the help listing shows only the program's own options, while parsing still
        // accepts these.
        for (QCommandLineOption& option : QtOptions)
            option.setFlags(QCommandLineOption::HiddenFromHelp);
    }
};

// Used both for the parser that reads the command and for the one that prints help, so help lists
// exactly the options that parsing accepts.
void SetUp(QCommandLineParser& parser, const Options& options) {
    parser.setApplicationDescription(
        QStringLiteral("Tactics boards on top-down maps.\n\n"
                       "Without options, opens the window, and the first BOARD when one is named "
                       "(a .zlp opens as a project, with its first board).\n"
                       "With --export or --export-dir, writes pictures of boards without a "
                       "window or a display; with --export-pdf, a project's boards as one PDF; "
                       "with --export-animation, a board's steps as an animated GIF.\n"
                       "A file whose name starts with \"-\" goes after \"--\"."));
    // A single-dash word such as -platform or -style is read as one long option, the way Qt's own
    // options are written, so -abc means the option abc and not a, b and c.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Besides --help this registers a help-all option, which ParseCommandLine also looks for among
    // the option names given.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.Export);
    parser.addOption(options.ExportDir);
    parser.addOption(options.ExportPdf);
    parser.addOption(options.ExportAnimation);
    parser.addOption(options.ExportSteps);
    parser.addOption(options.Format);
    parser.addOption(options.Maps);
    parser.addOption(options.Host);
    parser.addOption(options.Join);
    for (const QCommandLineOption& option : options.QtOptions)
        parser.addOption(option);
    // Positional words are collected in order; a word starting with '-' is taken as an option
    // unless it comes after --.
    parser.addPositionalArgument(QStringLiteral("BOARD"),
                                 QStringLiteral("Tactics files (.zol), or a project (.zlp)."),
                                 QStringLiteral("[BOARD.zol... | PROJECT.zlp]"));
}

// Case-insensitive: "JPG" and "jpeg" both give Jpeg, while a name such as "gif" gives nullopt,
// which FolderExport turns into a usage error.
std::optional<ImageFormat> FormatNamed(const QString& name) {
    const QString lower = name.toLower();
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg"))
        return ImageFormat::Jpeg;
    if (lower == QLatin1String("bmp"))
        return ImageFormat::Bmp;
    if (lower == QLatin1String("png"))
        return ImageFormat::Png;
    return std::nullopt;
}

// Bmp breaks out of the switch, so the single return after it covers Bmp as well as any value
// outside the three named ones.
const char* ExtensionOf(ImageFormat format) {
    switch (format) {
    case ImageFormat::Jpeg:
        return ".jpg";
    case ImageFormat::Png:
        return ".png";
    case ImageFormat::Bmp:
        break;
    }
    return ".bmp";
}

// Only What and Error are set; callers return this in place of the command they were building, so
// nothing gathered so far survives.
CommandLine UsageError(const QString& text) {
    CommandLine command;
    command.What = CommandLine::Action::UsageError;
    command.Error = text;
    return command;
}

// Says on standard error why no picture of BOARD may go to OUTPUT, when none may; true then.
bool RefusesPicture(const QString& board, const QString& output, const QStringList& boards) {
    // RefusedPicture gives its reason as text, empty when the output is allowed; the input boards
    // are passed along with the output for it to check against.
    const QString refused = RefusedPicture(output, boards);
    if (refused.isEmpty())
        return false;
    PrintLine(stderr,
              board + QStringLiteral(": Will not write a picture to %1: %2.").arg(output, refused));
    return true;
}

// A command that writes pictures into a folder, in the format --format names.
CommandLine FolderExport(CommandLine command, CommandLine::Action what, const QString& folder,
                         const QString& formatName) {
    // The command arrives by value so it can be filled and returned; an unknown format name
    // abandons it for a usage error before any folder is set.
    const std::optional<ImageFormat> format = FormatNamed(formatName);
    if (!format)
        return UsageError(
            QStringLiteral("Unknown format '%1': use jpg, bmp or png.").arg(formatName));
    command.What = what;
    command.Output = folder;
    command.Format = *format;
    return command;
}

// A folder as a user reads it in a list: no separator at its end.
QString FolderForDisplay(const AnsiString& folder) {
    QString shown = ToNativePath(folder);
    // Trailing slashes are cut one at a time while more than one character remains, so
    // "/srv/maps//" shows as "/srv/maps" and a bare "/" stays "/".
    while (shown.size() > 1 && shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return shown;
}

// Prefix of the reader's missing-map message; only a message starting with it gains the list of
// folders searched.
const char kMapMissing[] = "Map does not exist - ";

// Reads a board for its pictures; prints its messages and returns false when it could not.
bool ReadForPictures(const QString& board, const QStringList& mapFolders,
                     ::board::Document& document) {
    const QString prefix = board + QStringLiteral(": ");
    // The folders named on the command line come first, then those the window searches.
    std::vector<AnsiString> folders;
    // The --maps folders keep the order they were given in and come before every folder MapFolders
    // adds for the program and the board.
    for (const QString& folder : mapFolders)
        folders.push_back(FromNativePath(folder));
    for (AnsiString& folder :
         MapFolders(FromNativePath(QCoreApplication::applicationFilePath()), FromNativePath(board)))
        folders.push_back(std::move(folder));
    // A board whose save in place was cut short is put back before it is read, as the window
    // does when it opens one; a board that could not be put back is not read as it lies.
    std::vector<AnsiString> interrupted;
    // The restore messages are printed whether or not the board could be put back, so a restored
    // board still tells what happened; only a false result stops the read.
    const bool readable = PutBackInterruptedSaves(FromNativePath(board), interrupted);
    for (const AnsiString& message : interrupted)
        PrintLine(stderr, prefix + DisplayToQString(message));
    if (!readable)
        return false;
    // Catch clauses are tried in order, so EBoardUnreadable is matched before the general handlers
    // and each of its messages gets a line of its own.
    try {
        ReadBoardFile(FromNativePath(board), folders, document);
    } catch (const EBoardUnreadable& error) {
        // The searched folders are listed in search order without trailing separators, giving a
        // tail such as "(looked in ./maps, /usr/share/maps)".
        QStringList looked;
        for (const AnsiString& folder : folders)
            looked << FolderForDisplay(folder);
        for (const AnsiString& message : error.Messages) {
            // rfind from position 0 can only match at the very start, which makes the test below a
            // prefix check.
            QString line = prefix + DisplayToQString(message);
            // The window's message names the map; a shell user also needs to know where to put it.
            if (message.rfind(kMapMissing, 0) == 0)
                line += QStringLiteral(" (looked in %1)").arg(looked.join(QStringLiteral(", ")));
            PrintLine(stderr, line);
        }
        return false;
    } catch (const Exception& error) {
        PrintLine(stderr, prefix + DisplayToQString(AsShownInTheErrorBox(error.Message)));
        return false;
    } catch (const std::exception& error) {
        // Any other standard exception gives its what() text, read in the locale's encoding.
        PrintLine(stderr, prefix + QString::fromLocal8Bit(error.what()));
        return false;
    }
    return true;
}

// Why a picture or an animation could not be written, as a shell user reads it.
QString WriteFailure(const std::exception& error, const QString& output) {
    // The writers' own messages name the file, bare; what the disk says is more use here.
    if (const QString problem = OutputProblem(output); !problem.isEmpty())
        return problem;
    // The creation and write error types are tested before Exception, so their fixed wording is
    // used even when they are Exceptions themselves; anything else falls back to its own message
    // or what() text.
    if (dynamic_cast<const EFCreateError*>(&error))
        return QStringLiteral("it cannot be created");
    if (dynamic_cast<const EWriteError*>(&error))
        return QStringLiteral("writing it failed");
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return DisplayToQString(own->Message);
    return QString::fromLocal8Bit(error.what());
}

// Prints one line naming the board, the picture it could not write and the reason, closed by a
// full stop; ExportOne and WritePicture both report through it.
QString OutputFailed(const QString& board, const QString& output, const QString& reason) {
    PrintLine(stderr,
              board + QStringLiteral(": Cannot write the picture %1: %2.").arg(output, reason));
    return {};
}

// Writes the picture of the step the board shows; prints its messages and returns false when it
// could not.
bool WritePicture(const ::board::Document& document, const QString& board, const QString& output,
                  ImageFormat format) {
    // The lambda prints and yields false, so the catch below reports and returns in one
    // expression.
    const auto outputFailed = [&](const QString& reason) {
        OutputFailed(board, output, reason);
        return false;
    };
    try {
        // The picture is of the step the document is on; ExportSteps moves the document with
        // GoToStep before each call.
        ExportBoardPicture(document, FromNativePath(output), format);
        return true;
    } catch (const std::exception& error) {
        return outputFailed(WriteFailure(error, output));
    }
}

// A board's steps as one animated GIF. On a terminal the frames are counted as they are written.
int ExportAnimationOf(const CommandLine& command) {
    // ParseCommandLine has checked that exactly one board was given, so constFirst always has an
    // element.
    const QString& board = command.Boards.constFirst();
    const QString& output = command.Output;
    const auto outputFailed = [&](const QString& reason) {
        PrintLine(stderr,
                  board +
                      QStringLiteral(": Cannot write the animation %1: %2.").arg(output, reason));
        return 1;
    };
    // The destination is checked first, so a bad output fails before any board or map is read.
    if (const QString problem = OutputProblem(output); !problem.isEmpty())
        return outputFailed(problem);
    ::board::Document document;
    if (!ReadForPictures(board, command.MapFolders, document))
        return 1;
    AnimationTiming timing;
    // The step duration is the one last saved from the window; the other timing values stay at
    // AnimationTiming's defaults.
    timing.StepSeconds = SavedStepSeconds();
    // When stdout is not a terminal neither the progress updates nor the closing summary line are
    // printed; errors still go to stderr.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const auto progress = [&](int done, int total) {
        if (!terminal)
            return;
        // Each update starts with a carriage return and ends without a newline, so "[3/40]
        // out.gif" is overwritten in place by "[4/40] out.gif".
        const QByteArray line =
            QStringLiteral("\r[%1/%2] %3").arg(done).arg(total).arg(output).toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
        std::fflush(stdout);
    };
    int frames = 0;
    try {
        const std::vector<::board::StepView> steps = BoardSteps(document);
        // The frame total depends only on the step count and the timing, and is worked out before
        // writing so the summary can state it once the export returns.
        frames = AnimationFrameCount(static_cast<int>(steps.size()), timing);
        ExportAnimation(BoardFrameMap(document), steps, FromNativePath(output), timing, progress);
    } catch (const std::exception& error) {
        // A newline first ends the half-written progress line, so the error appears on a line of
        // its own.
        if (terminal)
            std::fputc('\n', stdout);
        return outputFailed(WriteFailure(error, output));
    }
    if (terminal)
        PrintLine(stdout, QStringLiteral("\r%1 frames -> %2").arg(frames).arg(output));
    return 0;
}

// Writes one board's picture; prints its messages and returns false when it could not.
bool ExportOne(const QString& board, const QString& output, ImageFormat format,
               const QStringList& mapFolders) {
    // Nothing is read while the picture has nowhere to go.
    if (const QString problem = OutputProblem(output); !problem.isEmpty()) {
        OutputFailed(board, output, problem);
        return false;
    }
    ::board::Document document;
    // && stops after a failed read, so nothing is written for a board that could not be read; each
    // step prints its own messages.
    return ReadForPictures(board, mapFolders, document) &&
           WritePicture(document, board, output, format);
}

// A picture of every step of one board: FOLDER/NAME-N.EXT, N counted from 1 and as wide as the
// last step's number, so the pictures list in their order.
int ExportSteps(const CommandLine& command) {
    // The folder is made, or found, before the board is read; if that fails, nothing else happens
    // and the status is 1.
    if (const QString problem = MakeFolder(command.Output); !problem.isEmpty()) {
        PrintLine(stderr, QStringLiteral("%1: Cannot make the folder %2: %3.")
                              .arg(QLatin1String(kProgram), command.Output, problem));
        return 1;
    }
    const QString& board = command.Boards.constFirst();
    ::board::Document document;
    if (!ReadForPictures(board, command.MapFolders, document))
        return 1;
    // With a count of 0 the loop below writes nothing and the status is 0.
    const int count = document.StepCount();
    // width is the digit count of the step total: 12 steps give width 2 and names plan-01 to
    // plan-12, while 9 steps give plan-1 to plan-9.
    const int width = static_cast<int>(QString::number(count).size());
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    // stem is FOLDER/NAME with the board's extension dropped: folder out and board maps/plan.zol
    // give out/plan, to which each step adds -N and the format's extension.
    const AnsiString stem = IncludeTrailingPathDelimiter(FromNativePath(command.Output)) +
                            ChangeFileExt(ExtractFileName(FromNativePath(board)), "");
    int failed = 0;
    // Steps are visited from 0 while names count from 1; a failing step is counted and the loop
    // goes on, so one bad step does not stop the rest.
    for (int step = 0; step < count; ++step) {
        const QString output = ToNativePath(
            stem + "-" +
            FromQString(QStringLiteral("%1").arg(step + 1, width, 10, QLatin1Char('0'))) +
            ExtensionOf(command.Format));
        if (terminal)
            PrintLine(
                stdout,
                QStringLiteral("[%1/%2] %3 -> %4").arg(step + 1).arg(count).arg(board, output));
        // Checked for each output, since a step's picture could take the name of a board among the
        // inputs.
        if (RefusesPicture(board, output, command.Boards)) {
            ++failed;
            continue;
        }
        // The document is moved to the step before drawing, because WritePicture draws whatever
        // step the document shows.
        document.GoToStep(step);
        if (!WritePicture(document, board, output, command.Format))
            ++failed;
    }
    // Status 1 if any step failed, even when all the others were written.
    return failed > 0 ? 1 : 0;
}

int ExportBatch(const CommandLine& command) {
    if (const QString problem = MakeFolder(command.Output); !problem.isEmpty()) {
        PrintLine(stderr, QStringLiteral("%1: Cannot make the folder %2: %3.")
                              .arg(QLatin1String(kProgram), command.Output, problem));
        return 1;
    }
    const QStringList& boards = command.Boards;
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    // Only pictures actually written are recorded, so a board that failed does not block a later
    // board of the same name.
    std::map<QString, QString> written; // output -> the board it came from
    int failed = 0;
    for (qsizetype i = 0; i < boards.size(); ++i) {
        const QString& board = boards.at(i);
        // Every picture lands directly in FOLDER under the board's own name: a/plan.zol and
        // b/plan.zol both map to FOLDER/plan.jpg, which the check below catches.
        const QString output =
            ToNativePath(IncludeTrailingPathDelimiter(FromNativePath(command.Output)) +
                         ChangeFileExt(ExtractFileName(FromNativePath(board)), "") +
                         ExtensionOf(command.Format));
        if (terminal)
            PrintLine(stdout, QStringLiteral("[%1/%2] %3 -> %4")
                                  .arg(i + 1)
                                  .arg(boards.size())
                                  .arg(board, output));
        // Two boards of the same name from different folders would share one picture.
        if (const auto earlier = written.find(output); earlier != written.end()) {
            PrintLine(stderr, board + QStringLiteral(": %1 is the picture of %2 already")
                                          .arg(output, earlier->second));
            ++failed;
            continue;
        }
        // A board among the inputs may have the name that another board's picture takes.
        if (RefusesPicture(board, output, boards)) {
            ++failed;
            continue;
        }
        // ExportOne checks the output, reads the board and writes it; only on success is the name
        // recorded for the duplicate check.
        if (ExportOne(board, output, command.Format, command.MapFolders))
            written.emplace(output, board);
        else
            ++failed;
    }
    return failed > 0 ? 1 : 0;
}

// The project's playbook as one PDF. A board that cannot be drawn gets a page saying why, is told
// on stderr, and makes the exit status 1; the other pages are written all the same.
int ExportPdf(const CommandLine& command) {
    // The single positional argument is the project file here; ParseCommandLine has checked that
    // there is exactly one.
    const QString& projectName = command.Boards.constFirst();
    const AnsiString projectFile = FromNativePath(projectName);
    const QString& output = command.Output;
    if (const QString problem = OutputProblem(output); !problem.isEmpty()) {
        PrintLine(stderr,
                  projectName +
                      QStringLiteral(": Cannot write the PDF %1: %2.").arg(output, problem));
        return 1;
    }
    // Only Exception is caught around reading the project; its message gets the error box's full
    // stop before it is printed.
    TProject project;
    try {
        project = ReadProjectFile(projectFile);
    } catch (const Exception& error) {
        PrintLine(stderr, projectName + QStringLiteral(": ") +
                              DisplayToQString(AsShownInTheErrorBox(error.Message)));
        return 1;
    }
    std::vector<AnsiString> files;
    std::vector<TPdfBoard> boards;
    // files and boards are filled in the same order, so an index passed to load or progress names
    // the same board in both.
    for (const TProjectEntry& entry : project.Boards) {
        files.push_back(ProjectBoardFile(projectFile, entry.Path));
        boards.push_back({entry.Title, entry.Path});
    }
    // Reads one board by index as ReadForPictures does, with each board's own folder among the map
    // folders, but throws on failure instead of printing it.
    const auto load = [&](std::size_t index, ::board::Document& document) {
        const AnsiString& file = files[index];
        std::vector<AnsiString> folders;
        for (const QString& folder : command.MapFolders)
            folders.push_back(FromNativePath(folder));
        for (AnsiString& folder :
             MapFolders(FromNativePath(QCoreApplication::applicationFilePath()), file))
            folders.push_back(std::move(folder));
        std::vector<AnsiString> interrupted;
        const bool readable = PutBackInterruptedSaves(file, interrupted);
        for (const AnsiString& message : interrupted)
            PrintLine(stderr,
                      ToNativePath(file) + QStringLiteral(": ") + DisplayToQString(message));
        if (!readable)
            throw Exception("Its last save was cut short and could not be put back.");
        ReadBoardFile(file, folders, document);
    };
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const auto progress = [&](std::size_t index, std::size_t total) {
        if (!terminal)
            return;
        // An index below total names the board about to be drawn, as in "[2/5] path"; an index
        // equal to total prints the closing "5 boards -> out.pdf" line.
        if (index < total)
            PrintLine(stdout, QStringLiteral("[%1/%2] %3")
                                  .arg(index + 1)
                                  .arg(total)
                                  .arg(ToNativePath(files[index])));
        else
            PrintLine(stdout, QStringLiteral("%1 boards -> %2").arg(total).arg(output));
    };
    std::vector<AnsiString> failures;
    try {
        // ExportProjectPdf returns the messages of boards it could not draw; an Exception from it
        // means the PDF itself could not be written.
        failures = ExportProjectPdf(FromNativePath(output), project.Title, boards, load, progress);
    } catch (const Exception& error) {
        PrintLine(stderr, projectName + QStringLiteral(": Cannot write the PDF %1: %2")
                                            .arg(output, DisplayToQString(
                                                             AsShownInTheErrorBox(error.Message))));
        return 1;
    }
    for (const AnsiString& failure : failures)
        PrintLine(stderr, projectName + QStringLiteral(": ") +
                              DisplayToQString(AsShownInTheErrorBox(failure)));
    // The failures are printed after the PDF is done and make the status 1, though the file itself
    // was written.
    return failures.empty() ? 0 : 1;
}

// A file name as a shell takes it back, and as no option.
QString ShellWord(const QString& name) {
    // A name starting with '-' gets "./" in front so the shell command does not read it as an
    // option: "-x.zol" becomes "./-x.zol".
    const QString word = name.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + name : name;
    // Names made only of these characters need no quoting in a POSIX shell and are returned bare.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:=@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Inside single quotes only the quote itself is special, so each ' closes the quoting, adds an
    // escaped quote and reopens: it's.zol becomes 'it'\''s.zol'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const Options options;
    SetUp(parser, options);
    // A parse failure, such as an unknown option or a missing value, becomes a usage error with
    // the advice on '-' names appended; nothing else is read.
    if (!parser.parse(arguments))
        return UsageError(
            parser.errorText() +
            QStringLiteral(" A file whose name starts with \"-\" goes after \"--\"."));

    CommandLine command;
    // Positional words keep their order; with --host the hosted board is put in front of them
    // further down.
    command.Boards = parser.positionalArguments();
    command.MapFolders = parser.values(options.Maps);
    for (const QCommandLineOption& option : options.QtOptions) {
        // Each Qt option is passed back with one leading dash, as Qt reads its own options: a flag
        // appears once when set, a valued option once per value, as in "-platform", "offscreen".
        const QString name = QLatin1Char('-') + option.names().constFirst();
        if (option.valueName().isEmpty()) {
            if (parser.isSet(option))
                command.QtOptions << name;
            continue;
        }
        for (const QString& value : parser.values(option))
            command.QtOptions << name << value;
    }
    // Help is answered before version and before any combination check, so --help alongside
    // conflicting options still prints help.
    if (parser.isSet(QStringLiteral("help")) ||
        parser.optionNames().contains(QStringLiteral("help-all"))) {
        command.What = CommandLine::Action::Help;
        return command;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        command.What = CommandLine::Action::Version;
        return command;
    }

    const bool single = parser.isSet(options.Export);
    const bool batch = parser.isSet(options.ExportDir);
    const bool live = parser.isSet(options.Host) || parser.isSet(options.Join);
    // The checks run in a fixed order: live options against exports, then --export-animation,
    // --export-pdf and --export-steps, each of which returns, then the window, --export and
    // --export-dir cases.
    if (live && (single || batch || parser.isSet(options.ExportPdf)))
        return UsageError(QStringLiteral("--host and --join open the window; they do not go with "
                                         "--export, --export-dir or --export-pdf."));
    if (parser.isSet(options.ExportAnimation)) {
        if (live)
            return UsageError(QStringLiteral("--host and --join open the window; they do not go "
                                             "with --export-animation."));
        if (single || batch || parser.isSet(options.ExportPdf) || parser.isSet(options.ExportSteps))
            return UsageError(QStringLiteral("--export-animation cannot be used together with "
                                             "--export, --export-dir, --export-pdf or "
                                             "--export-steps."));
        if (parser.isSet(options.Format))
            return UsageError(
                QStringLiteral("--format goes with --export-dir and --export-steps."));
        // Exactly one positional argument: none and two both fail.
        if (command.Boards.size() != 1)
            return UsageError(QStringLiteral("--export-animation takes one board."));
        command.Output = parser.value(options.ExportAnimation);
        // The output name is judged while parsing, so a refused name is a usage error with status
        // 2 rather than a write failure.
        if (const QString refused = RefusedAnimation(command.Output, command.Boards);
            !refused.isEmpty())
            return UsageError(QStringLiteral("Will not write an animation to %1: %2.")
                                  .arg(command.Output, refused));
        command.What = CommandLine::Action::ExportAnimation;
        return command;
    }
    if (parser.isSet(options.ExportPdf)) {
        if (single || batch)
            return UsageError(QStringLiteral(
                "--export-pdf cannot be used together with --export or --export-dir."));
        if (parser.isSet(options.ExportSteps))
            return UsageError(
                QStringLiteral("--export-pdf cannot be used together with --export-steps."));
        if (parser.isSet(options.Format))
            return UsageError(QStringLiteral("--format goes with --export-dir."));
        if (command.Boards.size() != 1)
            return UsageError(QStringLiteral("--export-pdf takes one project (.zlp)."));
        command.Output = parser.value(options.ExportPdf);
        // The extension test ignores case, so OUT.PDF is accepted while out.pdfx or a name without
        // an extension is not.
        if (!SameText(ExtractFileExt(FromNativePath(command.Output)), ".pdf"))
            return UsageError(
                QStringLiteral("Will not write a PDF to %1: its name does not end in .pdf.")
                    .arg(command.Output));
        command.What = CommandLine::Action::ExportPdf;
        return command;
    }
    if (parser.isSet(options.ExportSteps)) {
        if (single || batch || live)
            return UsageError(QStringLiteral("--export-steps cannot be used together with "
                                             "--export, --export-dir, --host or --join."));
        if (command.Boards.size() != 1)
            return UsageError(QStringLiteral("--export-steps takes one board (.zol)."));
        // --format is allowed here and checked by FolderExport; --maps is allowed with every
        // export.
        return FolderExport(command, CommandLine::Action::ExportSteps,
                            parser.value(options.ExportSteps), parser.value(options.Format));
    }
    if (single && batch)
        return UsageError(QStringLiteral("--export and --export-dir cannot be used together."));
    if (parser.isSet(options.Host) && parser.isSet(options.Join))
        return UsageError(QStringLiteral("--host and --join cannot be used together."));
    // The hosted board goes first in Boards, ahead of any positional boards, so it is the one the
    // window opens first.
    if (parser.isSet(options.Host)) {
        command.Host = true;
        command.Boards.prepend(parser.value(options.Host));
    }
    // An invitation link opened from the desktop comes as the only argument, as a file does.
    if (!live && !single && !batch && command.Boards.size() == 1 &&
        command.Boards.front().startsWith(QLatin1String(live::kInvitationScheme)) &&
        !QFileInfo::exists(command.Boards.front()))
        command.Join = command.Boards.takeFirst();
    // Join is filled here either from the lone positional word or from --join's value, never both,
    // since the positional case needs neither --host nor --join; either way it must parse as an
    // invitation.
    if (!command.Join.isEmpty() || parser.isSet(options.Join)) {
        if (command.Join.isEmpty())
            command.Join = parser.value(options.Join);
        if (!live::ParseInvitation(command.Join))
            return UsageError(
                QStringLiteral("Not an invitation to a live board: %1").arg(command.Join));
    }
    // Without --export or --export-dir the command is returned for the window with What not set
    // here; --format and --maps are refused because they only serve picture exports.
    if (!single && !batch) {
        if (parser.isSet(options.Format) || parser.isSet(options.Maps))
            return UsageError(
                QStringLiteral("--format and --maps go with --export or --export-dir."));
        return command;
    }
    // From here on exactly one of --export and --export-dir is set.
    if (command.Boards.isEmpty())
        return UsageError(QStringLiteral("No board given."));
    if (single && command.Boards.size() != 1)
        return UsageError(
            QStringLiteral("--export writes one board; use --export-dir for several."));
    if (single && parser.isSet(options.Format))
        return UsageError(QStringLiteral("--format goes with --export-dir; --export takes the "
                                         "output's extension."));
    if (single) {
        command.What = CommandLine::Action::Export;
        command.Output = parser.value(options.Export);
        if (const QString refused = RefusedPicture(command.Output, command.Boards);
            !refused.isEmpty())
            return UsageError(
                QStringLiteral("Will not write a picture to %1: %2.").arg(command.Output, refused));
        // The format comes from the output's extension, which is why --format was refused for
        // --export above.
        command.Format = ImageFormatOf(FromNativePath(command.Output));
        return command;
    }
    // --export-dir takes any number of boards and one folder, in the format from --format or its
    // jpg default.
    return FolderExport(command, CommandLine::Action::ExportDir, parser.value(options.ExportDir),
                        parser.value(options.Format));
}

int RunCommandLine(const CommandLine& command, const char* programName) {
    // Usage errors, the version and the window case return without making a Qt application; every
    // other action falls through to the offscreen setup below.
    switch (command.What) {
    case CommandLine::Action::UsageError:
        PrintUsageError(command.Error);
        return 2;
    case CommandLine::Action::Version:
        PrintLine(stdout, QStringLiteral("%1 %2").arg(QLatin1String(kProgram),
                                                      QLatin1String(kKelvoranVersion)));
        return 0;
    case CommandLine::Action::Window:
        return RefuseWindowWithoutDisplay(command);
    case CommandLine::Action::Help:
    case CommandLine::Action::Export:
    case CommandLine::Action::ExportDir:
    case CommandLine::Action::ExportPdf:
    case CommandLine::Action::ExportAnimation:
    case CommandLine::Action::ExportSteps:
        break;
    }
    // Pictures need fonts and a palette, never a display. Qt's window options have no say here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before the application, so notices printed during its start-up are filtered as
    // well.
    qInstallMessageHandler(QuietQt);
    // argc is 1: only the program name reaches Qt, so window options from the command line are
    // never applied here.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programName), nullptr};
    // The application lives until this function returns, so every writer below runs while it
    // exists.
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(kProgram));
    QCoreApplication::setApplicationVersion(QLatin1String(kKelvoranVersion));

    if (command.What == CommandLine::Action::Help) {
        QCommandLineParser parser;
        const Options options;
        SetUp(parser, options);
        // A fresh parser set up the same way gives the help text; trimmed drops its trailing
        // newline so PrintText adds the only one.
        PrintText(stdout, parser.helpText().trimmed());
        return 0;
    }
    if (command.What == CommandLine::Action::ExportPdf)
        return ExportPdf(command);
    if (command.What == CommandLine::Action::ExportAnimation)
        return ExportAnimationOf(command);
    if (command.What == CommandLine::Action::ExportSteps)
        return ExportSteps(command);
    if (command.What == CommandLine::Action::Export)
        return ExportOne(command.Boards.constFirst(), command.Output, command.Format,
                         command.MapFolders)
                   ? 0
                   : 1;
    // Every action not handled above is --export-dir.
    return ExportBatch(command);
}

bool WindowCanOpen(const CommandLine& command) {
    // Any of these three variables set and non-empty counts as a way to show the window.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    // QtOptions holds names with one dash, as ParseCommandLine builds them, so "-platform" is the
    // form to look for.
    return command.QtOptions.contains(QStringLiteral("-platform"));
}

int RefuseWindowWithoutDisplay(const CommandLine& command) {
    PrintLine(stderr, QStringLiteral("%1: The window needs a display, and there is none here "
                                     "(DISPLAY and WAYLAND_DISPLAY are not set).")
                          .arg(QLatin1String(kProgram)));
    // With no board named, placeholder names are shown; otherwise the board's own path, with .jpg
    // in place of its extension, becomes the picture.
    const QString board =
        command.Boards.isEmpty() ? QStringLiteral("BOARD.zol") : command.Boards.constFirst();
    const QString picture = command.Boards.isEmpty()
                                ? QStringLiteral("PICTURE.jpg")
                                : ToNativePath(ChangeFileExt(FromNativePath(board), ".jpg"));
    // Both words are made fit for a shell: for the board "my plan.zol" the advice reads kelvoran
    // --export 'my plan.jpg' 'my plan.zol'.
    PrintLine(stderr, QStringLiteral("To write a board's picture without one: %1 --export %2 %3")
                          .arg(QLatin1String(kProgram), ShellWord(picture), ShellWord(board)));
    // Status 1, since the window that was asked for cannot open.
    return 1;
}
