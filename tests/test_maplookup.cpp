// Paths as the system's own names, display text, the map name a board stores, where its map is
// looked for, and the copy that keeps a map picked from anywhere reachable.
#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/mapcopy.h"
#include "io/maplookup.h"
#include "io/mapname.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Names as the file system spells them (UTF-8).
const char* const kCyrillic = "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0";      // карта
// The same word as kCyrillic with its first letter in upper case, for lookups that ignore case.
const char* const kCyrillicUpper = "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"; // Карта
const char* const kGreek = "\xCF\x87\xCE\xAC\xCF\x81\xCF\x84\xCE\xB7\xCF\x82"; // χάρτης
const char* const kCjk = "\xE5\x9C\xB0\xE5\x9B\xBE";                           // 地图
const char* const kEmoji = "\xF0\x9F\x97\xBA";                                 // world map
const char* const kCafe = "caf\xC3\xA9";                                       // café

// Bytes(ToQString(x)) spells x's Windows-1252 reading in UTF-8, which is how a stored name looks
// when read that way.
std::string Bytes(const QString& text) { return text.toUtf8().toStdString(); }

// Creates the parent folders and writes over any old content; a failed ASSERT here ends only this
// helper, not the calling test.
void Put(const AnsiString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(ToNativePath(path)).absolutePath());
    QFile file(ToNativePath(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// Returns a marker instead of failing, so a missing file shows up in the comparison that follows.
std::string Get(const AnsiString& path) {
    QFile file(ToNativePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot open>";
    return file.readAll().toStdString();
}

// Hidden and system entries count too, so a leftover file starting with a dot is seen; sorting by
// name makes two listings comparable.
QStringList Entries(const AnsiString& folder) {
    return QDir(ToNativePath(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
}

} // namespace

// ---- Paths and display text

TEST(PathText, EveryUnicodeNameSurvivesTheWayToTheFileSystemAndBack) {
    QTemporaryDir dir;
    const AnsiString base = FromNativePath(dir.path()) + "/";
    // Quotes, a colon, a backslash, a leading dot or a second dot are plain name characters here
    // and must pass unchanged.
    const std::vector<AnsiString> names = {
        kCyrillic,       kGreek,    kCjk,   kEmoji,  kCafe,          "my plan",
        "it's \"plan\"", "de:dust", "a\\b", ".plan", "harbour.night"};
    for (const AnsiString& name : names) {
        SCOPED_TRACE(name);
        const AnsiString path = base + name + ".zol";
        // The bytes are the name: what Qt hands the file system is their UTF-8 reading.
        EXPECT_EQ(ToNativePath(path), dir.path() + "/" + QString::fromUtf8(name) + ".zol");
        // Converting back gives the same bytes, so no name is altered on the round trip.
        EXPECT_EQ(FromNativePath(ToNativePath(path)), path);
        Put(path, "x");
    }
    const QStringList entries = Entries(FromNativePath(dir.path()));
    // As many entries as names: no two names collapsed into one file.
    EXPECT_EQ(entries.size(), static_cast<qsizetype>(names.size()));
    // A question mark would mean a character was replaced on the way.
    for (const QString& entry : entries)
        EXPECT_FALSE(entry.contains('?')) << entry.toStdString();
}

TEST(PathText, DisplayTextShowsUtf8AndWindows1252WhereBytesAreNoUtf8) {
    struct Case {
        std::string display;
        QString shown;
    };
    // Display text is read as UTF-8 where its bytes are valid UTF-8 and byte by byte as
    // Windows-1252 elsewhere, even within one string.
    const Case cases[] = {
        {"Corrupt file - /tmp/" + std::string(kCyrillic) + ".zol",
         QString::fromUtf8("Corrupt file - /tmp/\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0.zol")},
        {kEmoji, QString::fromUtf8(kEmoji)},
        // A stray 8-bit byte is shown as the character Windows-1252 gives it, not as garbage.
        {"caf\xE9 \x80", QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")},
        {"\xD0\xBA\xE9", QString::fromUtf8("\xD0\xBA\xC3\xA9")},
        // Overlong forms and encoded surrogates are no UTF-8.
        {"\xC0\xAF", QString::fromUtf8("\xC3\x80\xC2\xAF")},
        {"\xED\xA0\x80", QString::fromUtf8("\xC3\xAD\xC2\xA0\xE2\x82\xAC")},
        {"", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(DisplayToQString(c.display), c.shown);
    }
}

TEST(PathText, WindowsTextBecomesDisplayTextWithoutLoss) {
    // Every byte value from 1 to 255 once.
    AnsiString all;
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    // The round trip through display text must equal reading the bytes straight as Windows-1252.
    EXPECT_EQ(DisplayToQString(AnsiToDisplay(all)), ToQString(all));
    // Text that happens to look like UTF-8 keeps its Windows-1252 meaning.
    EXPECT_EQ(DisplayToQString(AnsiToDisplay("\xC3\xA9")), QString::fromUtf8("\xC3\x83\xC2\xA9"));
}

// ---- The stored map name

TEST(MapName, NamesWindows1252CanHoldAreStoredAsBeforeOthersAsUtf8) {
    struct Case {
        AnsiString file;
        AnsiString stored;
    };
    const Case cases[] = {
        {"/maps/harbour.bmp", "harbour"},
        {"/maps/my.map.bmp", "my.map"},
        {"/maps/de:dust.bmp", "de:dust"},
        {"/maps/a\\b.bmp", "a\\b"},
        {"/maps/.karte.bmp", ".karte"},
        {"/maps/" + AnsiString(kCafe) + ".bmp", "caf\xE9"},
        {"/maps/\xE2\x82\xAC 1.bmp", "\x80 1"},
        {"/maps/" + AnsiString(kCyrillic) + ".bmp", kCyrillic},
        {"/maps/" + AnsiString(kGreek) + ".BMP", kGreek},
        {"/maps/" + AnsiString(kCjk) + ".bmp", kCjk},
        {"/maps/" + AnsiString(kEmoji) + ".bmp", kEmoji},
        // One character Windows-1252 lacks puts the whole name into UTF-8.
        {"/maps/caf\xC3\xA9 \xD0\xBA.bmp", "caf\xC3\xA9 \xD0\xBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The folder and last extension go. The rest is stored in Windows-1252 when every
        // character fits, else kept as UTF-8, as the two 8-bit cases show against the other
        // scripts.
        const AnsiString stored = MapNameOfFile(c.file);
        EXPECT_EQ(stored, c.stored);
        // Shown, the stored name is the file's own name again.
        const AnsiString name = ChangeFileExt(ExtractFileName(c.file), "");
        EXPECT_EQ(MapNameForDisplay(stored), name);
        // And the first reading that is no mere Windows-1252 guess names that file.
        EXPECT_EQ(MapNameReadings(stored).back(), name);
    }
}

TEST(MapName, ReadingsTryWindows1252FirstAndUtf8OnlyWhereItSpellsMore) {
    struct Case {
        std::string stored;
        // Every reading in order, each as UTF-8: the Windows-1252 one always, the stored bytes
        // themselves only when they are valid UTF-8 spelling a character Windows-1252 lacks.
        std::vector<AnsiString> readings;
        // What is shown is the last reading.
        AnsiString shown;
    };
    const Case cases[] = {
        {"HARBOUR", {"HARBOUR"}, "HARBOUR"},
        {"CAF\xE9", {"CAF\xC3\xA9"}, "CAF\xC3\xA9"},
        // Valid UTF-8, but only for characters Windows-1252 has: never written as UTF-8.
        {"\xC3\xA9", {"\xC3\x83\xC2\xA9"}, "\xC3\x83\xC2\xA9"},
        {kCyrillic, {Bytes(ToQString(kCyrillic)), kCyrillic}, kCyrillic},
        {kEmoji, {Bytes(ToQString(kEmoji)), kEmoji}, kEmoji},
        // Broken UTF-8 is read as Windows-1252 only.
        {"\xD0\xBA\xD0", {Bytes(ToQString("\xD0\xBA\xD0"))}, Bytes(ToQString("\xD0\xBA\xD0"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(MapNameReadings(c.stored), c.readings);
        EXPECT_EQ(MapNameForDisplay(c.stored), c.shown);
    }
}

// ---- Where a map is looked for

namespace {

// An installed program ("<root>/bin/kelvoran" with maps beside it and under "<root>/share"), the
// user's data folder and a folder holding the board: one fixture tree per case.
class MapTree {
public:
    // XDG_DATA_HOME points into the temporary folder for the tree's lifetime, so the user folder
    // lies inside it. FDir is declared before FData, so it exists when this initializer reads its
    // path, and the variable is restored before the folder goes.
    MapTree() : FData("XDG_DATA_HOME", FDir.path() + "/data") {
        // Only bin and the board's folder exist at first; map folders appear when Put writes into
        // them.
        QDir().mkpath(FDir.path() + "/root/bin");
        QDir().mkpath(FDir.path() + "/boards");
    }
    AnsiString Root() const { return FromNativePath(FDir.path()); }
    AnsiString Exe() const { return Root() + "/root/bin/kelvoran"; }
    AnsiString Board() const { return Root() + "/boards/plan.zol"; }
    // "maps", "share", "user" or "board".
    AnsiString Folder(const std::string& key) const {
        // at throws for any other key, so a misspelt key fails the test at once.
        static const std::map<std::string, std::string> kFolders = {
            {"maps", "/root/bin/maps"},
            {"share", "/root/share/kelvoran/maps"},
            {"user", "/data/kelvoran/maps"},
            {"board", "/boards"}};
        return Root() + kFolders.at(key);
    }
    std::vector<AnsiString> Folders() const { return MapFolders(Exe(), Board()); }

private:
    QTemporaryDir FDir;
    ScopedEnv FData;
};

// A file to create: a MapTree folder key and the file name inside it.
struct Placed {
    std::string folder;
    AnsiString name;
};

} // namespace

TEST(MapLookup, FoldersComeInTheirOrder) {
    MapTree tree;
    // Beside the program, installed, the user's, then the board's folder.
    EXPECT_EQ(tree.Folders(), (std::vector<AnsiString>{tree.Folder("maps"), tree.Folder("share"),
                                                       tree.Folder("user"), tree.Folder("board")}));
    // No board path, no board folder.
    EXPECT_EQ(
        MapFolders(tree.Exe(), ""),
        (std::vector<AnsiString>{tree.Folder("maps"), tree.Folder("share"), tree.Folder("user")}));
    // A board name without a folder part gives the current folder as ".".
    EXPECT_EQ(MapFolders(tree.Exe(), "plan.zol").back(), ".");
    // A program directly in the root has only the folder beside it; no share folder is derived.
    EXPECT_EQ(ProgramMapFolders("/kelvoran"), std::vector<AnsiString>{"/maps"});
    EXPECT_EQ(ProgramMapFolders("/opt/k/bin/kelvoran"),
              (std::vector<AnsiString>{"/opt/k/bin/maps", "/opt/k/share/kelvoran/maps"}));
}

TEST(MapLookup, UserMapsFolderFollowsXdgDataHomeOrHome) {
    // HOME is set for every case, so the fallback has a known value.
    ScopedEnv home("HOME", "/home/anna");
    {
        // A trailing slash is not doubled: /data/anna/ gives /data/anna/kelvoran/maps.
        ScopedEnv data("XDG_DATA_HOME", "/data/anna/");
        EXPECT_EQ(UserMapsFolder(), "/data/anna/kelvoran/maps");
    }
    // Empty or relative values are ignored in favour of HOME/.local/share.
    for (const char* unusable : {"", "relative/data"}) {
        ScopedEnv data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(UserMapsFolder(), "/home/anna/.local/share/kelvoran/maps") << unusable;
    }
}

TEST(MapLookup, FirstFileThatExistsWinsInTheOrderOfFoldersFormsAndCase) {
    struct Case {
        const char* what;
        std::vector<Placed> files;
        std::string stored;
        std::optional<Placed> found; // nullopt: nothing is found
        // The name the board would then store, taken from the stored name rather than the file:
        // Harbour.BMP still gives HARBOUR, and MY.MAP found as my.bmp gives MY.
        AnsiString mapName;
    };
    const std::string cyrillic = kCyrillic;
    // The cases fix the order. Picture type comes first (bmp, png, jpg, jpeg), so a bitmap in the
    // board's folder beats a PNG beside the program. Then folder, then the name with its extension
    // replaced before the whole name. Then the Windows-1252 reading before the UTF-8 one, and an
    // exact spelling before one in other case.
    const Case cases[] = {
        {"maps folder, exact",
         {{"maps", "HARBOUR.bmp"}},
         "HARBOUR",
         Placed{"maps", "HARBOUR.bmp"},
         "HARBOUR"},
        {"maps folder, other case",
         {{"maps", "Harbour.BMP"}},
         "HARBOUR",
         Placed{"maps", "Harbour.BMP"},
         "HARBOUR"},
        {"exact name before other case",
         {{"maps", "harbour.bmp"}, {"maps", "HARBOUR.bmp"}},
         "HARBOUR",
         Placed{"maps", "HARBOUR.bmp"},
         "HARBOUR"},
        {"replaced extension", {{"maps", "my.bmp"}}, "MY.MAP", Placed{"maps", "my.bmp"}, "MY"},
        {"whole name with .bmp",
         {{"maps", "harbour.night.bmp"}},
         "HARBOUR.NIGHT",
         Placed{"maps", "harbour.night.bmp"},
         "HARBOUR.NIGHT"},
        {"replaced extension before whole name",
         {{"maps", "harbour.night.bmp"}, {"maps", "harbour.bmp"}},
         "HARBOUR.NIGHT",
         Placed{"maps", "harbour.bmp"},
         "HARBOUR"},
        {"beside the program before the installed maps",
         {{"share", "dust.bmp"}, {"maps", "dust.bmp"}},
         "DUST",
         Placed{"maps", "dust.bmp"},
         "DUST"},
        {"installed maps", {{"share", "dust.bmp"}}, "DUST", Placed{"share", "dust.bmp"}, "DUST"},
        {"program's whole name before the user's replaced extension",
         {{"user", "harbour.bmp"}, {"maps", "harbour.night.bmp"}},
         "HARBOUR.NIGHT",
         Placed{"maps", "harbour.night.bmp"},
         "HARBOUR.NIGHT"},
        {"user maps folder",
         {{"user", "canyon.bmp"}},
         "CANYON",
         Placed{"user", "canyon.bmp"},
         "CANYON"},
        {"user maps before the board's folder",
         {{"board", "canyon.bmp"}, {"user", "canyon.bmp"}},
         "CANYON",
         Placed{"user", "canyon.bmp"},
         "CANYON"},
        {"beside the board",
         {{"board", "canyon.bmp"}},
         "CANYON",
         Placed{"board", "canyon.bmp"},
         "CANYON"},
        {"beside the board, whole name",
         {{"board", "v1.2.bmp"}},
         "V1.2",
         Placed{"board", "v1.2.bmp"},
         "V1.2"},
        {"a name as long as a file name can be",
         {{"maps", "H.bmp"}},
         "H." + std::string(253, 'E'),
         Placed{"maps", "H.bmp"},
         "H"},
        // No file has a longer name, so no folder is searched for one.
        {"a name longer than a file name can be is refused",
         {{"maps", "H.bmp"}},
         "H." + std::string(254, 'E'),
         std::nullopt,
         ""},
        {"nowhere", {{"maps", "other.bmp"}}, "HARBOUR", std::nullopt, ""},
        {"a folder is no map", {{"maps", "HARBOUR.bmp/inner.bmp"}}, "HARBOUR", std::nullopt, ""},
        {"a folder part is refused",
         {{"maps", "sub/HARBOUR.bmp"}},
         "sub/HARBOUR",
         std::nullopt,
         ""},
        {"a way up is refused",
         {{"share", "HARBOUR.bmp"}},
         "../../share/kelvoran/maps/HARBOUR",
         std::nullopt,
         ""},
        {"\":\" and \"\\\" are name characters",
         {{"maps", "de:dust.bmp"}, {"maps", "a\\b.bmp"}},
         "DE:DUST",
         Placed{"maps", "de:dust.bmp"},
         "DE:DUST"},
        {"\"\\\" in a name", {{"maps", "a\\b.bmp"}}, "A\\B", Placed{"maps", "a\\b.bmp"}, "A\\B"},
        {"leading dot", {{"user", ".karte.bmp"}}, ".KARTE", Placed{"user", ".karte.bmp"}, ".KARTE"},
        {"Windows-1252 name",
         {{"maps", kCafe + std::string(".bmp")}},
         "CAF\xE9",
         Placed{"maps", kCafe + std::string(".bmp")},
         "CAF\xE9"},
        {"Windows-1252 name in other case",
         {{"maps", "CAF\xC3\x89.bmp"}},
         "CAF\xE9",
         Placed{"maps", "CAF\xC3\x89.bmp"},
         "CAF\xE9"},
        {"UTF-8 name",
         {{"user", cyrillic + ".bmp"}},
         cyrillic,
         Placed{"user", cyrillic + ".bmp"},
         cyrillic},
        {"UTF-8 name in other case",
         {{"maps", kCyrillicUpper + std::string(".bmp")}},
         cyrillic,
         Placed{"maps", kCyrillicUpper + std::string(".bmp")},
         cyrillic},
        {"the Windows-1252 reading before the UTF-8 one",
         {{"maps", "\xD0\xB0.bmp"}, {"maps", Bytes(ToQString("\xD0\xB0")) + ".bmp"}},
         "\xD0\xB0",
         Placed{"maps", Bytes(ToQString("\xD0\xB0")) + ".bmp"},
         "\xD0\xB0"},
        {"PNG", {{"maps", "harbour.png"}}, "HARBOUR", Placed{"maps", "harbour.png"}, "HARBOUR"},
        {"JPEG as .jpg", {{"user", "Dust.JPG"}}, "DUST", Placed{"user", "Dust.JPG"}, "DUST"},
        {"JPEG as .jpeg", {{"board", "v1.2.jpeg"}}, "V1.2", Placed{"board", "v1.2.jpeg"}, "V1.2"},
        {"a bitmap in the last folder before a PNG in the first",
         {{"maps", "canyon.png"}, {"board", "canyon.bmp"}},
         "CANYON",
         Placed{"board", "canyon.bmp"},
         "CANYON"},
        {"PNG before .jpg before .jpeg",
         {{"board", "canyon.png"}, {"maps", "canyon.jpg"}, {"maps", "canyon.jpeg"}},
         "CANYON",
         Placed{"board", "canyon.png"},
         "CANYON"},
        {".jpg before .jpeg",
         {{"board", "canyon.jpg"}, {"maps", "canyon.jpeg"}},
         "CANYON",
         Placed{"board", "canyon.jpg"},
         "CANYON"},
        {"replaced extension with .png",
         {{"maps", "my.png"}, {"maps", "my.map.png"}},
         "MY.MAP",
         Placed{"maps", "my.png"},
         "MY"},
        {"other picture kinds are no maps",
         {{"maps", "harbour.gif"}, {"maps", "harbour.tif"}, {"maps", "harbour.jpe"}},
         "HARBOUR",
         std::nullopt,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapTree tree;
        // Each file's content names its folder and file, so no two placed files are alike.
        for (const Placed& file : c.files)
            Put(tree.Folder(file.folder) + "/" + file.name, "BM " + file.folder + file.name);
        // "H." plus 253 or 254 letters makes 255 or 256 characters; only the first is looked up,
        // and replacing its extension finds H.bmp.
        const std::optional<FoundMap> found = FindMap(c.stored, tree.Folders());
        // Found or not must match first; a case expecting nothing ends here.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found)
            continue;
        EXPECT_EQ(found->Path, tree.Folder(c.found->folder) + "/" + c.found->name);
        EXPECT_EQ(found->MapName, c.mapName);
        // The caller's own folder, put first, comes first.
        const AnsiString own = tree.Root() + "/own";
        Put(own + "/" + c.found->name, "own");
        std::vector<AnsiString> folders = tree.Folders();
        folders.insert(folders.begin(), own);
        EXPECT_EQ(FindMap(c.stored, folders)->Path, own + "/" + c.found->name);
    }
}

TEST(MapLookup, ABoardWithoutAFolderLooksInTheCurrentOne) {
    MapTree tree;
    // The current folder is restored before any assertion that could return early, so later tests
    // run where they started.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ToNativePath(tree.Root() + "/boards")));
    Put(tree.Folder("board") + "/canyon.bmp", "BM");
    // A bare board name makes the board's folder ".", which is the boards folder now; the found
    // path keeps that relative form.
    const std::optional<FoundMap> found = FindMap("CANYON", MapFolders(tree.Exe(), "plan.zol"));
    QDir::setCurrent(before);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Path, "./canyon.bmp");
}

// ---- Copying a map picked from elsewhere

TEST(MapCopy, CopiesIntoANewFolderUnderItsOwnName) {
    QTemporaryDir dir;
    const AnsiString root = FromNativePath(dir.path());
    const AnsiString picked = root + "/downloads/" + kCyrillic + ".bmp";
    // Four header bytes including a zero and 0xFF, given with their length so the zero counts,
    // then 3 << 20 = 3,145,728 filler bytes; the copy must keep them all.
    const std::string bytes = std::string("BM\0\xFF", 4) + std::string(3 << 20, 'p');
    Put(picked, bytes);
    // This folder does not exist yet; CopyFileInto creates it.
    const AnsiString folder = root + "/data/kelvoran/maps";

    const AnsiString copy = CopyFileInto(picked, folder);
    EXPECT_EQ(copy, folder + "/" + kCyrillic + ".bmp");
    EXPECT_EQ(Get(copy), bytes);
    // Only the copy is there, so no temporary file was left.
    EXPECT_EQ(Entries(folder), QStringList{QString::fromUtf8(kCyrillic) + ".bmp"});
    // The copy counts as the same map as the picked file, whose bytes stay untouched.
    EXPECT_TRUE(SameMapFile(copy, picked));
    EXPECT_EQ(Get(picked), bytes);
}

TEST(MapCopy, NeverReplacesWhatHasTheNameAlready) {
    QTemporaryDir dir;
    const AnsiString root = FromNativePath(dir.path());
    const AnsiString picked = root + "/elsewhere/pic.bmp";
    Put(picked, "BM picked");
    const AnsiString folder = root + "/maps";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // A clashing file with other bytes, or a folder of that name.
    const Case cases[] = {
        {"a different file", [&] { Put(folder + "/pic.bmp", "BM other"); }},
        {"a folder", [&] { Put(folder + "/pic.bmp/inside", "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no folder at all.
        QDir(ToNativePath(folder)).removeRecursively();
        c.make();
        const QStringList before = Entries(folder);
        // Only a thrown Exception is the expected outcome; returning normally counts as failure.
        try {
            CopyFileInto(picked, folder);
            ADD_FAILURE() << "copied over " << c.what;
        } catch (const Exception& error) {
            // The message quotes both the picked path and the path the copy would have taken.
            EXPECT_NE(error.Message.find("\"" + picked + "\""), std::string::npos) << error.Message;
            EXPECT_NE(error.Message.find("\"" + folder + "/pic.bmp\""), std::string::npos)
                << error.Message;
        }
        // Nothing changed and no temporary file was left behind.
        EXPECT_EQ(Entries(folder), before);
    }
    // The last case's folder and the file inside it survive.
    EXPECT_EQ(Get(folder + "/pic.bmp/inside"), "x");
}

TEST(MapCopy, SameMapFileIsTheSameFileOrTheSameBytes) {
    QTemporaryDir dir;
    const AnsiString root = FromNativePath(dir.path());
    Put(root + "/a.bmp", "BM one");
    Put(root + "/same.bmp", "BM one");
    Put(root + "/other.bmp", "BM two");
    Put(root + "/longer.bmp", "BM one and more");
    // A symbolic link gives a.bmp a second name.
    ASSERT_TRUE(QFile::link(ToNativePath(root + "/a.bmp"), ToNativePath(root + "/link.bmp")));
    // True for one path, a link to it, or another file with equal bytes. False for other bytes, a
    // longer file that starts the same, or a missing one.
    EXPECT_TRUE(SameMapFile(root + "/a.bmp", root + "/a.bmp"));
    EXPECT_TRUE(SameMapFile(root + "/a.bmp", root + "/link.bmp"));
    EXPECT_TRUE(SameMapFile(root + "/a.bmp", root + "/same.bmp"));
    EXPECT_FALSE(SameMapFile(root + "/a.bmp", root + "/other.bmp"));
    EXPECT_FALSE(SameMapFile(root + "/a.bmp", root + "/longer.bmp"));
    EXPECT_FALSE(SameMapFile(root + "/a.bmp", root + "/missing.bmp"));
}
