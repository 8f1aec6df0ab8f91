// Any file name, any map: boards saved under names with any characters reopen from the command
// line and save again under exactly that name, on their own map; a map picked from outside the
// maps folders stays reachable, or the user hears which map boards on it will open with.
#include "testsupport.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/maplookup.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct NameCase {
    const char* what;
    AnsiString name;   // as the file system spells it
    AnsiString stored; // the map name field of a board on "<name>.bmp"
};

const NameCase kNames[] = {
    {"Cyrillic", "\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD", "\xD0\xBF\xD0\xBB\xD0\xB0\xD0\xBD"},
    {"Greek", "\xCF\x83\xCF\x87\xCE\xAD\xCE\xB4\xCE\xB9\xCE\xBF",
     "\xCF\x83\xCF\x87\xCE\xAD\xCE\xB4\xCE\xB9\xCE\xBF"},
    {"CJK", "\xE4\xBD\x9C\xE6\x88\xA6", "\xE4\xBD\x9C\xE6\x88\xA6"},
    {"emoji", "rush \xF0\x9F\x8E\xAF", "RUSH \xF0\x9F\x8E\xAF"},
    {"Windows-1252 letter", "caf\xC3\xA9", "CAF\xE9"},
    {"space", "my plan", "MY PLAN"},
    {"quote", "it's \"B\" rush", "IT'S \"B\" RUSH"},
    {"colon", "de:dust", "DE:DUST"},
    {"backslash", "a\\b", "A\\B"},
    {"leading dot", ".plan", ".PLAN"},
    {"two dots", "harbour.night", "HARBOUR.NIGHT"},
};

QStringList Entries(const AnsiString& folder) {
    return QDir(ToNativePath(folder))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList ZolFiles(const AnsiString& folder) {
    return QDir(ToNativePath(folder)).entryList({"*.zol"}, QDir::Files | QDir::Hidden, QDir::Name);
}

void PressCtrl(MainWindowFixture& window, Qt::Key key) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
    QTest::keyClick(window->ClientWidget(), key, Qt::ControlModifier);
}

const char* const kCyrillicMap = "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0"; // карта

} // namespace

TEST(AnyFileName, SavedOpenedFromTheCommandLineAndSavedAgainUnderItsOwnName) {
    int width = 40;
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        ++width;
        MainWindowFixture window;
        const AnsiString map = window.Folder().AddMap(c.name + ".bmp", width, 30);
        const AnsiString path = window.Folder().File(c.name + ".zol");

        // New on the map, one player, then Ctrl+S on the unnamed board asks for a name.
        window.Script().Files = {map, path};
        PressCtrl(window, Qt::Key_N);
        ASSERT_EQ(window->MainImage->Width(), width);
        EXPECT_EQ(DisplayToQString(window.Panel(1)), QString::fromUtf8(c.name));
        auto* player = window->NewPlacedToken(window->CSPlayer1);
        player->SetLeft(60);
        player->SetTop(70);
        window->SetModified();
        PressCtrl(window, Qt::Key_S);
        const std::string saved = ReadBytes(path);
        EXPECT_EQ(saved, "KELVORAN\0"
                         "1.0\0"s +
                             c.stored +
                             "\0"
                             "1\0"
                             "\x01"
                             "52\0"
                             "30\0"
                             "1\0"
                             "16711680\0"
                             "\0"s);
        EXPECT_EQ(window.Panel(2), path);

        // Started with the file's path, the program opens the board on its own map.
        window.Restart({path});
        EXPECT_EQ(window->FFileName, path);
        EXPECT_EQ(window.Panel(0), "Zol loaded");
        EXPECT_EQ(DisplayToQString(window.Panel(1)), QString::fromUtf8(UpperCase(c.name)));
        EXPECT_EQ(DisplayToQString(window.Panel(2)), ToNativePath(path));
        EXPECT_EQ(window->MainImage->Width(), width);
        EXPECT_EQ(window->FItems->Count(), 1);

        // Ctrl+S writes the very same bytes to the very same file.
        PressCtrl(window, Qt::Key_S);
        EXPECT_EQ(window.Panel(0), "Zol saved");
        EXPECT_EQ(ReadBytes(path), saved);
        EXPECT_EQ(ZolFiles(window.Folder().Path()),
                  QStringList{QString::fromUtf8(c.name + ".zol")});
        for (const QString& entry :
             Entries(window.Folder().Path()) + Entries(window.Folder().MapsPath()))
            EXPECT_FALSE(entry.contains('?')) << entry.toStdString();

        // Load reopens the same map too.
        window.Script().Files = {path};
        PressCtrl(window, Qt::Key_L);
        EXPECT_EQ(window.Panel(0), "Zol loaded");
        EXPECT_EQ(window->MainImage->Width(), width);
        EXPECT_EQ(window.Script().Texts(), std::vector<AnsiString>{});
        // The map was found where it was: nothing was copied.
        EXPECT_TRUE(Entries(UserMapsFolder()).isEmpty());
    }
}

TEST(NewOnAMapFromElsewhere, CopiesItIntoTheUsersMapsAndTheBoardReopensOnIt) {
    struct Kind {
        const char* extension;
        std::string bytes;
    };
    const Kind kinds[] = {{".bmp", BitmapBytes(70, 50)},
                          {".png", PictureBytes(70, 50, "png")},
                          {".jpg", PictureBytes(70, 50, "jpeg")},
                          {".jpeg", PictureBytes(70, 50, "jpeg")}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        MainWindowFixture window;
        const AnsiString downloads = window.Folder().File("downloads");
        QDir().mkpath(ToNativePath(downloads));
        const AnsiString picked = downloads + "/" + kCyrillicMap + kind.extension;
        WriteBytes(picked, kind.bytes);
        const AnsiString copy = UserMapsFolder() + "/" + kCyrillicMap + kind.extension;

        window.Script().Files = {picked};
        window->mnu_NewZol->Click();
        EXPECT_EQ(window.Script().Texts(), std::vector<AnsiString>{});
        EXPECT_EQ(ReadBytes(copy), kind.bytes);
        EXPECT_EQ(window.Panel(0), "Map loaded");
        EXPECT_EQ(window.Panel(1), kCyrillicMap);
        EXPECT_EQ(window.Panel(2), "Map copied to " + copy);
        // The board shows the picture the user picked.
        EXPECT_EQ(window->MainImage->Width(), 70);

        // Saved anywhere, the board reopens on the copy.
        const AnsiString plan = window.Folder().File("plan.zol");
        window.Script().Files = {plan};
        window->mnu_SaveZolAs->Click();
        QFile::remove(ToNativePath(picked));
        window.Restart({plan});
        EXPECT_EQ(window.Script().Texts(), std::vector<AnsiString>{});
        EXPECT_EQ(window.Panel(0), "Zol loaded");
        EXPECT_EQ(window->MainImage->Width(), 70);

        // New on the same picture again finds the copy: nothing is copied twice and nothing is
        // said.
        WriteBytes(picked, kind.bytes);
        window.Script().Files = {picked};
        window->mnu_NewZol->Click();
        EXPECT_EQ(window.Script().Texts(), std::vector<AnsiString>{});
        EXPECT_EQ(Entries(UserMapsFolder()),
                  QStringList{QString::fromUtf8(kCyrillicMap) + kind.extension});
        EXPECT_EQ(window.Panel(2), plan);
    }
}

TEST(NewOnAMapFromElsewhere, ACopyThatCannotBeMadeIsReportedAndTheBoardStays) {
    MainWindowFixture window;
    const AnsiString picked = window.Folder().File("pic.bmp");
    WriteBytes(picked, BitmapBytes(70, 50));
    // A folder holds the name in the user's maps: it is no map, and it is never replaced.
    const AnsiString blocked = UserMapsFolder() + "/pic.bmp";
    QDir().mkpath(ToNativePath(blocked));

    window.Script().Files = {picked};
    window->mnu_NewZol->Click();
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_EQ(window.Script().Boxes[0].Kind, "ShowMessage");
    EXPECT_EQ(window.Script().Boxes[0].Text, "Copy map : Cannot copy \"" + picked + "\" to \"" +
                                                 blocked + "\". A file of that name exists");
    EXPECT_EQ(window->MainImage->Width(), 70);
    EXPECT_EQ(window.Panel(0), "Map loaded");
    EXPECT_EQ(Entries(UserMapsFolder()), QStringList{"pic.bmp"});
    EXPECT_TRUE(Entries(blocked).isEmpty());
}

TEST(NewOnAMapFromElsewhere, WhenAnotherMapOfThatNameWinsTheUserIsToldWhichOne) {
    struct Case {
        const char* what;
        AnsiString winner; // relative to the program folder, or "user:" + name
        AnsiString picked; // relative to the program folder
        bool sameBytes;    // the two files hold the same picture
    };
    const Case cases[] = {
        {"the same name in the maps folder", "maps/harbour.bmp", "downloads/harbour.bmp", false},
        {"the name with its extension replaced", "maps/HARBOUR.bmp", "maps/harbour.night.bmp",
         false},
        {"the same name in the user's maps", "user:Harbour.bmp", "downloads/harbour.bmp", false},
        {"the same picture in the maps folder", "maps/harbour.bmp", "downloads/harbour.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowFixture window;
        const bool user = c.winner.rfind("user:", 0) == 0;
        const AnsiString winner =
            user ? UserMapsFolder() + "/" + c.winner.substr(5) : window.Folder().File(c.winner);
        const AnsiString picked = window.Folder().File(c.picked);
        QDir().mkpath(ToNativePath(ExtractFilePath(winner)));
        QDir().mkpath(ToNativePath(ExtractFilePath(picked)));
        WriteBytes(winner, BitmapBytes(60, 40));
        WriteBytes(picked, c.sameBytes ? BitmapBytes(60, 40) : BitmapBytes(70, 50));
        const QStringList userMaps = Entries(UserMapsFolder());
        window->SetStatus("Zol saved", "OLD", "/old/plan.zol");

        window.Script().Files = {picked};
        window->mnu_NewZol->Click();
        if (c.sameBytes) {
            EXPECT_TRUE(window.Script().Boxes.empty());
        } else {
            ASSERT_EQ(window.Script().Boxes.size(), 1u);
            const AskedBox& box = window.Script().Boxes[0];
            EXPECT_EQ(box.Kind, "MessageBox");
            EXPECT_EQ(box.Caption, "New Zol");
            EXPECT_EQ(box.Flags, MB_OK);
            EXPECT_EQ(box.Text, "Boards made on this map will reopen with \"" + winner +
                                    "\", not with \"" + picked +
                                    "\": a different bitmap of the same name comes first in the "
                                    "maps folders.");
        }
        // The board shows what was picked; nothing was copied.
        EXPECT_EQ(window->MainImage->Width(), c.sameBytes ? 60 : 70);
        EXPECT_EQ(Entries(UserMapsFolder()), userMaps);
        EXPECT_EQ(window.Panel(2), "/old/plan.zol");
    }
}

TEST(AnyFileName, MessagesNameMapsAndFilesAsTheyAre) {
    struct Case {
        std::string stored;
        AnsiString shown; // display text (UTF-8)
    };
    const Case cases[] = {
        {kCyrillicMap, kCyrillicMap},
        {"CAF\xE9", "CAF\xC3\xA9"},
        {"\x80 1", "\xE2\x82\xAC 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        MainWindowFixture window;
        const AnsiString path = window.Folder().File(std::string(kCyrillicMap) + " 2.zol");
        WriteBytes(path, "KELVORAN\0"
                         "1.0\0"s +
                             c.stored + "\0"s + "0\0"s);
        window->LoadDocument(path);
        EXPECT_EQ(window.Script().Texts(),
                  std::vector<AnsiString>{"Map does not exist - " + c.shown});
    }
    MainWindowFixture window;
    const AnsiString broken = window.Folder().File(std::string(kCyrillicMap) + ".zol");
    WriteBytes(broken, "KELVO");
    window->LoadDocument(broken);
    EXPECT_EQ(window.Script().Texts(), std::vector<AnsiString>{"Corrupt file - " + broken});
    EXPECT_EQ(DisplayToQString(window.Script().Texts().at(0)),
              "Corrupt file - " + ToNativePath(broken));
}
