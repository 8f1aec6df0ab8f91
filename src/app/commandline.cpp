#include "app/commandline.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/maplookup.h"
#include "render/boardexport.h"
#include "render/boardfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <map>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kProgram = "kelvoran";
constexpr const char* kVersion = KELVORAN_VERSION;

// Options that make the program render or answer without opening a window.
constexpr std::string_view kCommandLineOptions[] = {
    "export", "export-dir", "format", "maps", "help", "h", "?", "help-all", "version", "v"};

QString Local(const char* argument) { return QString::fromLocal8Bit(argument); }

// One line on the terminal, whatever the text holds: line breaks and other control characters
// from names inside files become blanks.
void PrintLine(std::FILE* stream, const QString& text) {
    QString line = text;
    for (QChar& ch : line)
        if (ch.unicode() < 0x20)
            ch = QLatin1Char(' ');
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Text as it is, for help.
void PrintText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Qt's own notices (a missing runtime folder and the like) would come between the program's
// lines; only what stops Qt altogether is let through.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg)
        PrintLine(stderr, message);
}

void PrintUsageError(const QString& text) {
    PrintLine(stderr, QStringLiteral("%1: %2").arg(QLatin1String(kProgram), text));
    PrintLine(stderr,
              QStringLiteral("Try '%1 --help' for more information.").arg(QLatin1String(kProgram)));
}

// The error box adds a full stop to a message whose last character sorts after "."; the same
// text goes to the terminal.
AnsiString AsShownInTheErrorBox(AnsiString message) {
    if (!message.empty() &&
        static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}

struct Options {
    QCommandLineOption Export{QStringLiteral("export"),
                              QStringLiteral("Write the picture of BOARD to OUTPUT, as Save as "
                                             "Image writes it: JPEG for .jpg, .jpeg, .jpe and "
                                             ".jfif, PNG for .png, a bitmap otherwise."),
                              QStringLiteral("OUTPUT")};
    QCommandLineOption ExportDir{QStringLiteral("export-dir"),
                                 QStringLiteral("Write the picture of every BOARD to FOLDER, "
                                                "named as the board with the format's extension."),
                                 QStringLiteral("FOLDER")};
    QCommandLineOption Format{QStringLiteral("format"),
                              QStringLiteral("Format for --export-dir: jpg (the default), bmp or "
                                             "png."),
                              QStringLiteral("FORMAT"), QStringLiteral("jpg")};
    QCommandLineOption Maps{QStringLiteral("maps"),
                            QStringLiteral("Look for the boards' maps in FOLDER first (may be "
                                           "given more than once), then where the window "
                                           "looks: the program's maps, the user's maps and "
                                           "the board's own folder."),
                            QStringLiteral("FOLDER")};
};

void SetUp(QCommandLineParser& parser, const Options& options) {
    parser.setApplicationDescription(
        QStringLiteral("Tactics boards on top-down maps.\n\n"
                       "Without options, opens the window, and the first BOARD when one is named.\n"
                       "With --export or --export-dir, writes pictures of boards without a "
                       "window or a display.\n"
                       "A file whose name starts with \"-\" goes after \"--\"."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.Export);
    parser.addOption(options.ExportDir);
    parser.addOption(options.Format);
    parser.addOption(options.Maps);
    parser.addPositionalArgument(QStringLiteral("BOARD"), QStringLiteral("Tactics files (.zol)."),
                                 QStringLiteral("[BOARD.zol...]"));
}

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

// Writes one board's picture; prints its messages and returns false when it could not.
bool ExportOne(const AnsiString& board, const AnsiString& output, ImageFormat format,
               const std::vector<AnsiString>& mapFolders) {
    const QString prefix = ToNativePath(board) + QStringLiteral(": ");
    try {
        // The folders named on the command line come first, then those the window searches.
        std::vector<AnsiString> folders = mapFolders;
        for (AnsiString& folder :
             MapFolders(FromNativePath(QCoreApplication::applicationFilePath()), board))
            folders.push_back(std::move(folder));
        const std::unique_ptr<BoardDocument> document = ReadBoardDocument(board, folders);
        ExportBoardPicture(document->Scene, output, format);
        return true;
    } catch (const EBoardUnreadable& error) {
        for (const AnsiString& message : error.Messages)
            PrintLine(stderr, prefix + DisplayToQString(message));
    } catch (const Exception& error) {
        PrintLine(stderr, prefix + DisplayToQString(AsShownInTheErrorBox(error.Message)));
    } catch (const std::exception& error) {
        PrintLine(stderr, prefix + QString::fromLocal8Bit(error.what()));
    }
    return false;
}

} // namespace

bool WantsCommandLineOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return false;
        if (argument.size() < 2 || argument[0] != '-')
            continue;
        std::string_view name = argument.substr(argument[1] == '-' ? 2 : 1);
        name = name.substr(0, name.find('='));
        for (std::string_view option : kCommandLineOptions)
            if (name == option)
                return true;
    }
    return false;
}

int RunCommandLine(int argc, char** argv) {
    // Pictures need fonts and a palette, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQt);
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(kProgram));
    QCoreApplication::setApplicationVersion(QLatin1String(kVersion));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << Local(argv[i]);
    QCommandLineParser parser;
    const Options options;
    SetUp(parser, options);
    if (!parser.parse(arguments)) {
        PrintUsageError(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        PrintText(stdout, parser.helpText().trimmed());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        PrintLine(stdout,
                  QStringLiteral("%1 %2").arg(QLatin1String(kProgram), QLatin1String(kVersion)));
        return 0;
    }

    const QStringList boards = parser.positionalArguments();
    const bool single = parser.isSet(options.Export);
    const bool batch = parser.isSet(options.ExportDir);
    if (single && batch) {
        PrintUsageError(QStringLiteral("--export and --export-dir cannot be used together."));
        return 2;
    }
    if (!single && !batch) {
        PrintUsageError(QStringLiteral("--format and --maps go with --export or --export-dir."));
        return 2;
    }
    if (boards.isEmpty()) {
        PrintUsageError(QStringLiteral("No board given."));
        return 2;
    }
    if (single && boards.size() != 1) {
        PrintUsageError(QStringLiteral("--export writes one board; use --export-dir for several."));
        return 2;
    }
    if (single && parser.isSet(options.Format)) {
        PrintUsageError(
            QStringLiteral("--format goes with --export-dir; --export takes the output's "
                           "extension."));
        return 2;
    }
    const std::optional<ImageFormat> batchFormat = FormatNamed(parser.value(options.Format));
    if (batch && !batchFormat) {
        PrintUsageError(QStringLiteral("Unknown format '%1': use jpg, bmp or png.")
                            .arg(parser.value(options.Format)));
        return 2;
    }

    std::vector<AnsiString> mapFolders;
    for (const QString& folder : parser.values(options.Maps))
        mapFolders.push_back(FromNativePath(folder));

    if (single) {
        const AnsiString output = FromNativePath(parser.value(options.Export));
        return ExportOne(FromNativePath(boards.constFirst()), output, ImageFormatOf(output),
                         mapFolders)
                   ? 0
                   : 1;
    }

    const AnsiString folder = FromNativePath(parser.value(options.ExportDir));
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    std::map<AnsiString, AnsiString> written; // output -> the board it came from
    int failed = 0;
    for (qsizetype i = 0; i < boards.size(); ++i) {
        const AnsiString board = FromNativePath(boards.at(i));
        const AnsiString output = IncludeTrailingPathDelimiter(folder) +
                                  ChangeFileExt(ExtractFileName(board), "") +
                                  ExtensionOf(*batchFormat);
        if (terminal)
            PrintLine(stdout, QStringLiteral("[%1/%2] %3 -> %4")
                                  .arg(i + 1)
                                  .arg(boards.size())
                                  .arg(ToNativePath(board), ToNativePath(output)));
        // Two boards of the same name from different folders would share one picture.
        if (const auto earlier = written.find(output); earlier != written.end()) {
            PrintLine(stderr, ToNativePath(board) +
                                  QStringLiteral(": %1 is the picture of %2 already")
                                      .arg(ToNativePath(output), ToNativePath(earlier->second)));
            ++failed;
            continue;
        }
        if (ExportOne(board, output, *batchFormat, mapFolders))
            written.emplace(output, board);
        else
            ++failed;
    }
    return failed > 0 ? 1 : 0;
}

std::optional<std::vector<AnsiString>> WindowFiles(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments)) {
        PrintUsageError(parser.errorText() +
                        QStringLiteral(" A file whose name starts with \"-\" goes after \"--\"."));
        return std::nullopt;
    }
    std::vector<AnsiString> files;
    for (const QString& file : parser.positionalArguments())
        files.push_back(FromNativePath(file));
    return files;
}
