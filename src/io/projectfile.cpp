/*
 * Turns a project into indented JSON and back, checking every field of a read file against the
 * bounds and path rules before any of it is returned. ParseProject reports the first fault it
 * meets as one sentence through Damaged. ReadProjectFile adds the file's name to that sentence and
 * leaves open and read failures with their own exceptions. ProjectPathProblem serves both the
 * parser and ProjectEntryPath, so a path this code hands out is one it accepts on reading.
 */
#include "io/projectfile.h"

#include "io/ansi.h"
#include "io/inputfile.h"
#include "io/safefile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Every parse fault ends here; the sentence names no file, which ReadProjectFile adds.
[[noreturn]] void Damaged(const QString& reason) {
    throw EProjectDamaged(DisplayFromQString(reason));
}

// Messages count boards from one: index 0 reads "board 1".
QString BoardName(qsizetype index) { return QStringLiteral("board %1").arg(index + 1); }

// A missing key gives an empty string unless it is required; a present key must be a JSON string
// of at most maxLength characters, counted as QString units, and a longer one is refused, not cut.
QString CheckedString(const QJsonObject& object, const char* key, const QString& where,
                      int maxLength, bool required) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required)
            Damaged(QStringLiteral("%1 has no \"%2\".").arg(where, QLatin1String(key)));
        return QString();
    }
    if (!value.isString())
        Damaged(QStringLiteral("\"%1\" of %2 is not text.").arg(QLatin1String(key), where));
    const QString text = value.toString();
    if (text.size() > maxLength)
        Damaged(QStringLiteral("\"%1\" of %2 is longer than %3 characters.")
                    .arg(QLatin1String(key), where)
                    .arg(maxLength));
    return text;
}

} // namespace

// Boards are written in the order of project.Boards, the same order ParseProject returns them in.
QByteArray ProjectBytes(const TProject& project) {
    QJsonArray boards;
    for (const TProjectEntry& entry : project.Boards)
        boards.append(QJsonObject{{QStringLiteral("path"), entry.Path},
                                  {QStringLiteral("title"), entry.Title}});
    // The keys come out sorted: "application" first, where a desktop looks for the file's type.
    const QJsonObject root{{QStringLiteral("application"), QLatin1String(kProjectApplication)},
                           {QStringLiteral("version"), kProjectVersion},
                           {QStringLiteral("title"), project.Title},
                           {QStringLiteral("boards"), boards}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Returns the end of a sentence that follows "The path of board 2", or empty when the path may
// stand; the first test that fails decides the wording.
QString ProjectPathProblem(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("is empty");
    if (path.size() > kMaxProjectPath)
        return QStringLiteral("is longer than %1 characters").arg(kMaxProjectPath);
    for (const QChar ch : path)
        if (ch.unicode() < 0x20 || ch == QLatin1Char('\\'))
            return QStringLiteral("holds a control character or a backslash");
    // A second character ':' counts as a drive, so "C:x" is refused as well as "C:/x".
    if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return QStringLiteral("is absolute; boards are named from the project's folder");
    // The split keeps empty parts, so "a//b" and a trailing "a/" are refused, and "a/../b" fails
    // on "..".
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return QStringLiteral("leads out of the project's folder with \"..\"");
        if (part.isEmpty() || part == QLatin1String("."))
            return QStringLiteral("has an empty or \".\" folder name");
    }
    return QString();
}

// The checks run in a fixed order: size, syntax, object, application, version, title, then each
// board in turn; the first fault throws.
TProject ParseProject(const QByteArray& bytes) {
    if (bytes.size() > kMaxProjectFileSize)
        Damaged(QStringLiteral("It is larger than %1 bytes.").arg(kMaxProjectFileSize));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // A file that ends inside its text is the commonest damage: a copy or a save cut short.
        const bool cut = error.error == QJsonParseError::UnterminatedObject ||
                         error.error == QJsonParseError::UnterminatedArray ||
                         error.error == QJsonParseError::UnterminatedString ||
                         error.offset >= bytes.size();
        // An error at or past the last byte also counts as cut short; that message gives the
        // file's length rather than the parser's offset.
        Damaged(cut ? QStringLiteral("It ends too early (cut short at byte %1).").arg(bytes.size())
                    : QStringLiteral("It is no JSON at byte %1: %2.")
                          .arg(error.offset)
                          .arg(error.errorString()));
    }
    if (!document.isObject())
        Damaged(QStringLiteral("It is no project: its JSON is not an object."));
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("application")).toString() != QLatin1String(kProjectApplication))
        Damaged(QStringLiteral("It is no project: \"application\" is not \"%1\".")
                    .arg(QLatin1String(kProjectApplication)));
    const QJsonValue version = root.value(QStringLiteral("version"));
    // toInt does not give a fraction back, so 1.5 is refused here; a whole 2 passes and is refused
    // below as another version.
    if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInt()))
        Damaged(QStringLiteral("\"version\" is not a whole number."));
    if (version.toInt() != kProjectVersion)
        Damaged(QStringLiteral("It is version %1; this program reads version %2.")
                    .arg(version.toInt())
                    .arg(kProjectVersion));

    TProject project;
    project.Title =
        CheckedString(root, "title", QStringLiteral("the project"), kMaxProjectTitle, false);
    const QJsonValue boards = root.value(QStringLiteral("boards"));
    if (!boards.isArray())
        Damaged(QStringLiteral("\"boards\" is not a list."));
    const QJsonArray list = boards.toArray();
    // A list one past the bound is refused whole; no boards are kept from it.
    if (list.size() > kMaxProjectBoards)
        Damaged(QStringLiteral("It names %1 boards; a project holds at most %2.")
                    .arg(list.size())
                    .arg(kMaxProjectBoards));
    project.Boards.reserve(static_cast<std::size_t>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            Damaged(QStringLiteral("%1 is not an object.").arg(BoardName(i)));
        const QJsonObject entry = list.at(i).toObject();
        TProjectEntry board;
        // CheckedString refuses an overlong path first, so ProjectPathProblem's own length test
        // only matters for ProjectEntryPath.
        board.Path = CheckedString(entry, "path", BoardName(i), kMaxProjectPath, true);
        // A path "../x" in the second board gives "The path of board 2 leads out of the project's
        // folder with ".."."
        if (const QString problem = ProjectPathProblem(board.Path); !problem.isEmpty())
            Damaged(QStringLiteral("The path of %1 %2.").arg(BoardName(i), problem));
        board.Title = CheckedString(entry, "title", BoardName(i), kMaxProjectTitle, false);
        project.Boards.push_back(std::move(board));
    }
    return project;
}

// Only faults found by ParseProject are rethrown, with the "Corrupt project" prefix and the file
// name in front of their sentence.
TProject ReadProjectFile(const AnsiString& fileName) {
    TInputFile file(ToNativePath(fileName));
    if (!file.IsOpen())
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + file.Failure());
    std::string bytes;
    if (!file.ReadAll(bytes, kMaxProjectFileSize))
        throw EReadError("Cannot read file \"" + fileName + "\". " + file.Failure());
    try {
        return ParseProject(QByteArray::fromStdString(bytes));
    } catch (const EProjectDamaged& error) {
        throw EProjectDamaged("Corrupt project - " + fileName + ": " + error.Message);
    }
}

// The bytes are built before the writer opens the file; if Write or Commit throws, the writer is
// dropped without Commit.
void WriteProjectFile(const AnsiString& fileName, const TProject& project) {
    const QByteArray bytes = ProjectBytes(project);
    TSafeFileWriter file(ToNativePath(fileName), fileName);
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.Commit();
}

// Resolves the entry against the absolute folder of the project file and cleans the result:
// project "/p/x" with entry "b/c" gives "/p/b/c". Entries from ParseProject hold no "..", so the
// result stays inside that folder.
AnsiString ProjectBoardFile(const AnsiString& projectFile, const QString& entryPath) {
    const QDir folder = QFileInfo(ToNativePath(projectFile)).absoluteDir();
    return FromNativePath(QDir::cleanPath(folder.absoluteFilePath(entryPath)));
}

// A board outside the folder gives a relative path starting with "..", which ProjectPathProblem
// refuses: project "/p/x" and board "/q/y" give "../q/y" and so an empty result.
QString ProjectEntryPath(const AnsiString& projectFile, const AnsiString& boardFile) {
    const QDir folder = QFileInfo(ToNativePath(projectFile)).absoluteDir();
    const QString relative =
        folder.relativeFilePath(QFileInfo(ToNativePath(boardFile)).absoluteFilePath());
    return ProjectPathProblem(relative).isEmpty() ? relative : QString();
}
