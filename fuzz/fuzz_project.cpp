// Feeds any bytes to the project file reader (ParseProject, behind every .zlp the window or
// --export-pdf opens). Besides the sanitizers it checks that
// - it refuses the bytes with EProjectDamaged or returns a project within the bounds, every
//   board named by a path that stays in the project's folder;
// - an accepted project, written with ProjectBytes and read back, is the same project, and
//   writing it again gives the same bytes.
#include "fuzzcheck.h"
#include "io/projectfile.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TProject project;
    try {
        project = ParseProject(bytes);
    } catch (const EProjectDamaged& error) {
        FUZZ_CHECK(!error.Message.empty());
        return 0;
    }
    FUZZ_CHECK(project.Boards.size() <= static_cast<std::size_t>(kMaxProjectBoards));
    FUZZ_CHECK(project.Title.size() <= kMaxProjectTitle);
    for (const TProjectEntry& entry : project.Boards) {
        FUZZ_CHECK(ProjectPathProblem(entry.Path).isEmpty());
        FUZZ_CHECK(!entry.Path.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(!entry.Path.split(QLatin1Char('/')).contains(QStringLiteral("..")));
        FUZZ_CHECK(entry.Title.size() <= kMaxProjectTitle);
    }
    const QByteArray written = ProjectBytes(project);
    const TProject again = ParseProject(written);
    FUZZ_CHECK(again == project);
    FUZZ_CHECK(ProjectBytes(again) == written);
    return 0;
}
