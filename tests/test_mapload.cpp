// Putting a map on the board: the window fitted around it, the board cleared, the name recorded.
#include "testsupport.h"

#include "io/ansi.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TCSPlayer* PlacePlayer(TDlgKelvoran& form, int left, int top) {
    auto* player = form.NewPlacedToken(form.CSPlayer1, left, top);
    return player;
}

} // namespace

TEST(LoadMap, FitsTheWindowAroundThePicture) {
    // Picture size in, expected client size out: the width is max(617, width + 16) and the height
    // is height + 67, e.g. 602×300 gives 618×367 and 100×50 gives 617×117.
    struct Case {
        int width, height, clientWidth, clientHeight;
    };
    // The width never drops below the designed client width; the height follows the picture.
    const Case cases[] = {
        {100, 50, 617, 117},
        {601, 144, 617, 211},
        {602, 300, 618, 367},
        {800, 20, 816, 87},
    };
    // One window serves every case, so each load refits from the size the previous one left,
    // including shrinking again for 800×20 after 602×300.
    MainWindowFixture window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const AnsiString map = window.Folder().AddMap("fit.bmp", c.width, c.height);
        ASSERT_TRUE(window->LoadMap(map));
        EXPECT_EQ(window->ClientWidth(), c.clientWidth);
        EXPECT_EQ(window->ClientHeight(), c.clientHeight);
        EXPECT_EQ(window->MainImage->Width(), c.width);
        EXPECT_EQ(window->MainImage->Height(), c.height);
        // The picture sits 8 from the left and 40 from the top. The 8 on the right make the 16
        // added to the width. The 8 above the 19-high status bar make the 67 added to the height.
        EXPECT_EQ(window->MainImage->Left(), 8);
        EXPECT_EQ(window->MainImage->Top(), 40);
        EXPECT_EQ(window->StatusBar->Top(), c.clientHeight - 19);
    }
    EXPECT_TRUE(window.Script().Boxes.empty());
}

TEST(LoadMap, ClearsTheBoardAndNamesTheMapAfterTheFile) {
    MainWindowFixture window;
    // Panels set beforehand show which ones a load rewrites: the first two change, the third keeps
    // its path.
    window->SetStatus("Zol saved", "OLD", "/old/path.zol");
    window->LoadMap(window.Folder().AddMap("first.bmp", 50, 40));
    PlacePlayer(window.Form(), 20, 60);
    PlacePlayer(window.Form(), 30, 70);
    // Marked as modified to show that LoadMap leaves the flag alone.
    window->FModified = true;

    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("my.map.bmp", 60, 30)));
    EXPECT_EQ(window->FItems->Count(), 0);
    // Only the last extension is dropped: my.map.bmp gives my.map.
    EXPECT_EQ(window->MapName(), "my.map");
    EXPECT_EQ(window.Panel(0), "Map loaded");
    EXPECT_EQ(window.Panel(1), "my.map");
    EXPECT_EQ(window.Panel(2), "/old/path.zol");
    // The document's own state is the caller's business.
    EXPECT_TRUE(window->FModified);
    // The picture shows at the map origin, pixel for pixel.
    const QImage shot = GrabClient(window.Form());
    // The grab has opaque alpha, so the expected colour gets its alpha byte set. The 60×30
    // picture's corners (0,0) and (59,29) land at client (8,40) and (67,69).
    EXPECT_EQ(shot.pixel(8, 40), PatternColor(0, 0) | 0xFF000000);
    EXPECT_EQ(shot.pixel(8 + 59, 40 + 29), PatternColor(59, 29) | 0xFF000000);
}

TEST(LoadMap, MissingFileChangesNothingAndSaysNothing) {
    MainWindowFixture window;
    window->LoadMap(window.Folder().AddMap("first.bmp", 50, 40));
    PlacePlayer(window.Form(), 20, 60);
    window->SetStatus("Zol Modified");

    // The path is built but never written, so LoadMap meets a file that does not exist.
    EXPECT_FALSE(window->LoadMap(window.Folder().MapsPath() + "nothere.bmp"));
    EXPECT_EQ(window->FItems->Count(), 1);
    EXPECT_EQ(window->MapName(), "first");
    EXPECT_EQ(window.Panel(0), "Zol Modified");
    EXPECT_TRUE(window.Script().Boxes.empty());
}

TEST(LoadMap, UnreadablePictureClearsTheBoardKeepsThePictureAndShowsTheError) {
    const std::string notABitmap = "this is not a bitmap";
    // A real bitmap cut after 200 bytes: its start looks right but the picture data is missing.
    const std::string truncated = BitmapBytes(40, 30).substr(0, 200);
    for (const std::string& bytes : {notABitmap, truncated}) {
        // A fresh window per kind, each starting from a loaded good map with one token on it.
        MainWindowFixture window;
        window->LoadMap(window.Folder().AddMap("good.bmp", 50, 40));
        PlacePlayer(window.Form(), 20, 60);
        const int width = window->ClientWidth();
        const int height = window->ClientHeight();
        const AnsiString bad = window.Folder().MapsPath() + "bad.bmp";
        WriteBytes(bad, bytes);

        EXPECT_FALSE(window->LoadMap(bad));
        // Unlike a missing file, an unreadable one empties the board, while the picture, window
        // size and map name stay those of the good map.
        EXPECT_EQ(window->FItems->Count(), 0);
        EXPECT_EQ(window->MapName(), "good");
        EXPECT_EQ(window->MainImage->Width(), 50);
        EXPECT_EQ(window->ClientWidth(), width);
        EXPECT_EQ(window->ClientHeight(), height);
        ASSERT_EQ(window.Script().Boxes.size(), 1u);
        EXPECT_EQ(window.Script().Boxes[0].Kind, "ShowMessage");
        EXPECT_FALSE(window.Script().Boxes[0].Text.empty());
        EXPECT_EQ(window.Panel(1), "good");
    }
}

TEST(LoadMap, NameWithoutExtensionIsRefusedAsAPicture) {
    MainWindowFixture window;
    const AnsiString path = window.Folder().MapsPath() + "plain";
    // Real bitmap bytes, yet the missing extension alone decides, and the message shows an empty
    // extension.
    WriteBytes(path, BitmapBytes(10, 10));
    EXPECT_FALSE(window->LoadMap(path));
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_EQ(window.Script().Boxes[0].Text, "Unknown picture file extension ()");
}

// An installed program lives in <prefix>/bin with its maps in <prefix>/share/kelvoran/maps; in its
// build folder the maps lie beside it. New starts in the first of the two that exists, and a
// board's map is looked for in both.
TEST(MapsFolder, AnInstalledProgramFindsItsMapsUnderShareAndBesideItself) {
    using namespace std::string_literals;
    MainWindowFixture window;
    const AnsiString prefix = window.Folder().File("prefix/");
    const AnsiString installedMaps = prefix + "share/kelvoran/maps";
    ASSERT_TRUE(QDir().mkpath(ToNativePath(prefix + "bin")));
    ASSERT_TRUE(QDir().mkpath(ToNativePath(installedMaps)));
    WriteBytes(installedMaps + "/harbour.bmp", BitmapBytes(40, 30));
    // The program now seems to run from prefix/bin, so its map folders are prefix/bin/maps and
    // prefix/share/kelvoran/maps.
    Application->SetExeName(prefix + "bin/kelvoran");

    const AnsiString board = window.Folder().File("board.zol");
    // The s suffix makes a std::string whose length counts the embedded zero bytes, so every field
    // ends in one. The stored name HARBOUR finds harbour.bmp despite the case.
    WriteBytes(board, "KELVORAN\0"
                      "1.0\0"
                      "HARBOUR\0"
                      "0\0"s);
    window->LoadDocument(board);
    EXPECT_TRUE(window.Script().Boxes.empty());
    EXPECT_EQ(window->MapName(), "HARBOUR");
    EXPECT_EQ(window->MainImage->Width(), 40);

    // One scripted dialog answer without a file, so New opens its dialog and goes no further.
    window.Script().Files = {std::nullopt};
    window->mnu_NewZolClick(window->mnu_NewZol);
    ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
    // With no prefix/bin/maps yet, the installed folder is the first that exists.
    EXPECT_EQ(window.Script().FileDialogs[0].InitialDir, installedMaps);

    // An empty folder beside the program now comes first for New, yet loading the board still
    // finds the map under share.
    ASSERT_TRUE(QDir().mkpath(ToNativePath(prefix + "bin/maps")));
    window.Script().Files = {std::nullopt};
    window->mnu_NewZolClick(window->mnu_NewZol);
    ASSERT_EQ(window.Script().FileDialogs.size(), 2u);
    EXPECT_EQ(window.Script().FileDialogs[1].InitialDir, prefix + "bin/maps");
    window->LoadDocument(board);
    EXPECT_TRUE(window.Script().Boxes.empty());
    EXPECT_EQ(window->MainImage->Width(), 40);
}
