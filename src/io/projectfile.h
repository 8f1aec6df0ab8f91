// Project files (.zlp): a playbook, an ordered list of boards with a title each, kept as plain
// JSON beside the boards it names (docs/zlp-format.md). The file comes from outside, often from
// another machine inside a zip, so every field is checked before any of it is used: a board is
// always named relative to the project's folder, never above it or elsewhere on the disk.
#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct TProjectEntry {
    // Relative to the project file's folder, folders separated by "/".
    QString Path;
    QString Title;
    bool operator==(const TProjectEntry&) const = default;
};

struct TProject {
    QString Title;
    std::vector<TProjectEntry> Boards;
    bool operator==(const TProject&) const = default;
};

// What the file says it is, and the one version this program writes.
inline constexpr char kProjectApplication[] = "kelvoran-project";
inline constexpr int kProjectVersion = 1;

// Bounds on what a project may hold; a file past them is refused, not cut.
inline constexpr std::int64_t kMaxProjectFileSize = 4 * 1024 * 1024;
inline constexpr int kMaxProjectBoards = 1000;
inline constexpr int kMaxProjectTitle = 200;
inline constexpr int kMaxProjectPath = 1024;

// A project file that cannot be used; Message says why and names the file where one is known.
class EProjectDamaged : public Exception {
public:
    using Exception::Exception;
};

// The file's bytes: indented UTF-8 JSON that ends with a line break.
QByteArray ProjectBytes(const TProject& project);

// Reads the bytes of a project. Throws EProjectDamaged with the reason, in one sentence, when
// they are not JSON, are cut short, hold a field of the wrong type, name a board by an absolute
// path or above the project's folder, or pass the bounds above. Fields it does not know are
// left alone, so a later version's additions do not stop it.
TProject ParseProject(const QByteArray& bytes);

// Why a board's path may not stand in a project, or empty when it may.
QString ProjectPathProblem(const QString& path);

// Opens the file through the one opener of outside files and reads it. EFOpenError or
// EReadError when it cannot be read; EProjectDamaged "Corrupt project - FILE: reason".
TProject ReadProjectFile(const AnsiString& fileName);

// Writes the whole file or nothing, through the safe writer.
void WriteProjectFile(const AnsiString& fileName, const TProject& project);

// A board's full path from its entry, and the entry's path for a board's full path: empty when
// the board does not lie in the project's folder or below it.
AnsiString ProjectBoardFile(const AnsiString& projectFile, const QString& entryPath);
QString ProjectEntryPath(const AnsiString& projectFile, const AnsiString& boardFile);
