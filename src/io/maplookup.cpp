/*
 * Turns a program path, the user's environment and a board's file into the ordered list of folders
 * a map is looked for in, and searches those folders for a stored map name. FindMap refuses names
 * that fail IsPlainMapName, then tries every extension, folder, name form and reading in nested
 * order. For each candidate, FindFile checks the exact path first and then a case-insensitive
 * match against a folder listing. That listing is read at most once per folder for each FindMap
 * call.
 */
#include "io/maplookup.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"
#include "io/mapfile.h"
#include "io/mapname.h"

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// A lone "/" is kept so the root folder never becomes empty: "/opt/app//" gives "/opt/app", "/"
// stays "/".
AnsiString WithoutTrailingSlashes(AnsiString folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// An empty folder leaves the name bare, so it is taken relative to the current folder.
AnsiString InFolder(const AnsiString& folder, const AnsiString& name) {
    return folder.empty() ? name : IncludeTrailingPathDelimiter(folder) + name;
}

// The file names of a folder, sorted by their bytes so that the same files always give the same
// choice; read once per look-up.
class FolderListing {
public:
    // Keyed by the folder string, so a look-up that asks about one folder for several names and
    // extensions lists it only once.
    const std::vector<QString>& Of(const AnsiString& folder) {
        auto found = FListings.find(folder);
        if (found != FListings.end())
            return found->second;
        std::vector<QString> names;
        const QDir dir(ToNativePath(folder));
        for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted))
            names.push_back(entry);
        // With several case variants, the byte-smallest wins: "MAP.bmp" comes before "Map.bmp"
        // because 'A' (0x41) sorts below 'a' (0x61).
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
        // The returned reference stays valid while the listing lives, since std::map never moves
        // its elements on insertion.
        return FListings.emplace(folder, std::move(names)).first->second;
    }

private:
    std::map<AnsiString, std::vector<QString>> FListings;
};

// The exact name first; otherwise the first file whose name matches regardless of letter case.
std::optional<AnsiString> FindFile(const AnsiString& folder, const AnsiString& fileName,
                                   FolderListing& listing) {
    const AnsiString exact = InFolder(folder, fileName);
    if (FileExists(exact))
        return exact;
    const QString wanted = ToNativePath(fileName);
    for (const QString& entry : listing.Of(folder)) {
        if (entry.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // The listing is a snapshot taken once, so the candidate is checked again before it is
        // returned.
        const AnsiString candidate = InFolder(folder, FromNativePath(entry));
        if (FileExists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace

std::vector<AnsiString> ProgramMapFolders(std::string_view exeName) {
    const AnsiString programFolder = WithoutTrailingSlashes(ExtractFilePath(exeName));
    // A bare executable name gives an empty program folder, and so the relative folder "maps".
    std::vector<AnsiString> folders{InFolder(programFolder, "maps")};
    // An installed program lies in "<prefix>/bin"; its maps in "<prefix>/share/kelvoran/maps".
    if (programFolder.size() > 1 && programFolder.find('/') != AnsiString::npos) {
        // For "/usr/bin" the prefix is "/usr", giving "/usr/share/kelvoran/maps"; a folder without
        // a slash, or the root itself, adds nothing.
        const AnsiString prefix = WithoutTrailingSlashes(ExtractFilePath(programFolder));
        folders.push_back(InFolder(prefix, "share/kelvoran/maps"));
    }
    return folders;
}

AnsiString UserMapsFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    AnsiString base;
    // Only an absolute XDG_DATA_HOME is used; otherwise HOME, or Qt's home path when HOME is unset
    // or empty.
    if (dataHome && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = home && home[0] ? AnsiString(home) : FromNativePath(QDir::homePath());
        base = InFolder(WithoutTrailingSlashes(base), ".local/share");
    }
    return InFolder(WithoutTrailingSlashes(base), "kelvoran/maps");
}

AnsiString DocumentFolder(std::string_view documentPath) {
    const AnsiString folder = WithoutTrailingSlashes(ExtractFilePath(documentPath));
    return folder.empty() ? AnsiString(".") : folder;
}

std::vector<AnsiString> MapFolders(std::string_view exeName, std::string_view documentPath) {
    std::vector<AnsiString> folders = ProgramMapFolders(exeName);
    folders.push_back(UserMapsFolder());
    if (!documentPath.empty())
        folders.push_back(DocumentFolder(documentPath));
    return folders;
}

std::optional<FoundMap> FindMap(std::string_view storedName,
                                const std::vector<AnsiString>& folders) {
    // Refused before any folder is listed or any file is checked.
    if (!IsPlainMapName(storedName))
        return std::nullopt;
    const std::vector<AnsiString> readings = MapNameReadings(storedName);
    struct Form {
        bool ReplaceExtension;
        AnsiString MapName;
    };
    // A file found by its replaced extension names a map without that extension, as it always has.
    const Form forms[] = {{true, ChangeFileExt(storedName, "")}, {false, AnsiString(storedName)}};
    FolderListing listing;
    // A bitmap anywhere comes before a picture of another kind, so a board that opened with a
    // bitmap still does.
    for (const char* extension : kMapExtensions)
        for (const AnsiString& folder : folders) {
            for (const Form& form : forms) {
                for (const AnsiString& reading : readings) {
                    const AnsiString fileName = form.ReplaceExtension
                                                    ? ChangeFileExt(reading, extension)
                                                    : reading + extension;
                    // The first file found ends the whole search, so the order of the four loops
                    // decides which match wins.
                    if (auto path = FindFile(folder, fileName, listing))
                        return FoundMap{*path, form.MapName};
                }
            }
        }
    return std::nullopt;
}
