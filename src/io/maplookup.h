// Where a board's map is found: the folders searched, in order, and the search itself. Free of
// widgets, so that the window and a command-line renderer look maps up the same way.
#pragma once

#include "base/types.h"

#include <optional>
#include <string_view>
#include <vector>

// The maps that come with the program, first to last: "<program folder>/maps" beside the
// executable, then "<prefix>/share/kelvoran/maps" of an installed program in "<prefix>/bin".
std::vector<AnsiString> ProgramMapFolders(std::string_view exeName);

// The user's own maps: "$XDG_DATA_HOME/kelvoran/maps", or "~/.local/share/kelvoran/maps" when
// XDG_DATA_HOME is unset, empty or not absolute. Maps picked from elsewhere are copied here.
AnsiString UserMapsFolder();

// The folder a tactics file lies in, "." for a bare file name.
AnsiString DocumentFolder(std::string_view documentPath);

// Every folder a board's map is looked for in, in order: the program's maps, the user's maps and,
// when the board has a file, the folder of that file, so a board and its map shared together in
// one folder open anywhere. A caller with folders of its own puts them into the list where they
// belong before calling FindMap.
std::vector<AnsiString> MapFolders(std::string_view exeName, std::string_view documentPath);

struct FoundMap {
    AnsiString Path;    // the bitmap file
    AnsiString MapName; // the name the board takes: the stored name without what the file lacks
};

// Looks for the picture of a stored map name. For each folder in turn: the name with its last
// extension replaced by ".bmp", then the whole name with ".bmp" appended ("HARBOUR.NIGHT" finds
// "harbour.night.bmp"); each first exactly, then regardless of letter case. The first file that
// exists wins. When no folder holds a bitmap, the same search runs for ".png", then ".jpg", then
// ".jpeg" (kMapExtensions). A name with a folder part (IsPlainMapName) finds nothing.
std::optional<FoundMap> FindMap(std::string_view storedName,
                                const std::vector<AnsiString>& folders);
