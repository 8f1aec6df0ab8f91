// Tactics files through the main window: saving the board, loading it back, every failure with its
// message and the board state it leaves, and the file named on the command line.
#include "testsupport.h"
#include "watchdog.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <climits>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// A board on the map HARBOUR: a blue player 1 at X 100, Y 50 without a hint, the label bsa at
// X 200, Y 80, and a smoke grenade at X 10, Y 20 with the hint wait.
const std::string kExample = "KELVORAN\0"
                             "1.0\0"
                             "HARBOUR\0"
                             "3\0"
                             "\x01"
                             "100\0"
                             "50\0"
                             "1\0"
                             "16711680\0"
                             "\0"
                             "\x02"
                             "200\0"
                             "80\0"
                             "bsa\r\n\0"
                             "\x03"
                             "10\0"
                             "20\0"
                             "2\0"
                             "wait\0"s;

// Adds helpers to place tokens on the main window; any parameters given are passed on as the
// program's command line.
struct Board : MainWindowFixture {
    explicit Board(std::vector<AnsiString> params = {}) : MainWindowFixture(std::move(params)) {}

    // Adds a 300 by 200 bitmap named harbour.bmp to the maps and returns its path; most tests load
    // the board on this map.
    AnsiString Harbour() { return Folder().AddMap("harbour.bmp", 300, 200); }

    // Writes the bytes as a file in the test folder and returns the full path for LoadDocument.
    AnsiString Write(const AnsiString& name, const std::string& bytes) {
        const AnsiString path = Folder().File(name);
        WriteBytes(path, bytes);
        return path;
    }

    // Places a clone of the CSPlayer1 template. Left and Top are the given file X and Y offset by
    // 8 and 40, as a loaded file shows: X 100, Y 50 gives 108, 90.
    TCSPlayer* Player(int x, int y, std::int32_t number = 1, TColor background = clBlue,
                      const AnsiString& hint = {}) {
        return PlaceToken(Form(), Form().CSPlayer1, WrapAdd(x, 8), WrapAdd(y, 40),
                          [&](board::Token& token) {
                              token.Number = number;
                              token.Background = background;
                              token.Hint = hint;
                          });
    }
    TCSBomspot* Label(int x, int y, const AnsiString& text) {
        // Places a clone of the label template with the same offsets, then gives it its text
        // through the window.
        auto* token = Form().NewPlacedToken(Form().CSBomspot1, WrapAdd(x, 8), WrapAdd(y, 40));
        Form().SetLabelText(token, text);
        return token;
    }
    TCSGrenade* Grenade(int x, int y, int type, const AnsiString& hint = {}) {
        return PlaceToken(Form(), Form().CSGrenade1, WrapAdd(x, 8), WrapAdd(y, 40),
                          [&](board::Token& token) {
                              // The kind is narrowed to eight bits before it is stored, as a
                              // loaded kind is.
                              token.GrenadeType = static_cast<std::uint8_t>(type);
                              token.Hint = hint;
                          });
    }
};

// What a placed token holds that a file keeps, in one comparable line.
std::string Describe(TObject* item) {
    std::string out;
    auto* control = dynamic_cast<TControl*>(item);
    // Left and Top come first; a loaded token must land at the file's X and Y plus the offsets 8
    // and 40.
    out += IntToStr(control->Left()) + "," + IntToStr(control->Top()) + ":";
    if (auto* player = dynamic_cast<TCSPlayer*>(item))
        out += "player " + IntToStr(player->Number()) + " " + IntToStr(player->Background()) +
               " hint[" + player->Token().Hint + "] show " +
               (TooltipOf(*player).empty() ? "0" : "1");
    else if (auto* label = dynamic_cast<TCSBomspot*>(item))
        out += "label[" + label->Lines().Text() + "]";
    else if (auto* grenade = dynamic_cast<TCSGrenade*>(item))
        out += "grenade " + IntToStr(grenade->GrenadeType()) + " hint[" + grenade->Token().Hint +
               "] show " + (TooltipOf(*grenade).empty() ? "0" : "1");
    // Selection is described as well, because a file does not keep it and the round trip has to
    // erase it.
    out += IsSelectedToken(item) ? " selected" : "";
    return out;
}

// One line per item in FItems order, which after a load is the order of the records in the file.
std::vector<std::string> DescribeBoard(TDlgKelvoran& form) {
    std::vector<std::string> rows;
    for (TObject* item : *form.FItems)
        rows.push_back(Describe(item));
    return rows;
}

} // namespace

TEST(TacticsFile, TheExampleBoardIsWrittenByteForByte) {
    Board board;
    ASSERT_TRUE(board->LoadMap(board.Harbour()));
    board.Player(100, 50);
    board.Label(200, 80, "bsa");
    board.Grenade(10, 20, gtSmoke, "wait");
    // Marked modified first, so the check below shows that a save clears the flag.
    board->SetModified();

    const AnsiString path = board.Folder().File("example.zol");
    board->SaveDocument(path);
    EXPECT_EQ(ReadBytes(path), kExample);
    // Pins the example's length at 71 bytes, so an edit to the literal that dropped any of its NUL
    // separators would show up.
    EXPECT_EQ(kExample.size(), 71u);
    EXPECT_EQ(board->FFileName, path);
    EXPECT_FALSE(board->FModified);
    EXPECT_EQ(board.Panel(0), "Zol saved");
    EXPECT_EQ(board.Panel(1), "harbour");
    EXPECT_EQ(board.Panel(2), path);
    // A successful save shows no message box.
    EXPECT_TRUE(board.Script().Boxes.empty());
}

TEST(TacticsFile, TheExampleFileGivesItsBoardBack) {
    Board board;
    board.Harbour();
    const AnsiString path = board.Write("example.zol", kExample);
    // Marked modified before loading, so the load is seen to clear the flag.
    board->SetModified();
    board->LoadDocument(path);

    EXPECT_TRUE(board.Script().Boxes.empty());
    // Each position is the file's X and Y plus 8 and 40: player 100, 50 becomes 108, 90 and the
    // grenade 10, 20 becomes 18, 60.
    const std::vector<std::string> expected = {
        "108,90:player 1 16711680 hint[] show 0",
        "208,120:label[bsa\r\n]",
        "18,60:grenade 2 hint[wait] show 1",
    };
    EXPECT_EQ(DescribeBoard(board.Form()), expected);
    EXPECT_EQ(board->MapName(), "HARBOUR");
    EXPECT_EQ(board->FFileName, path);
    EXPECT_FALSE(board->FModified);
    EXPECT_EQ(board.Panel(0), "Zol loaded");
    EXPECT_EQ(board.Panel(1), "HARBOUR");
    EXPECT_EQ(board.Panel(2), path);
    // Loaded tokens are clones of the templates CSPlayer1, CSBomspot1 and CSGrenade1.
    auto* label = dynamic_cast<TCSBomspot*>(board->FItems->Items(1));
    EXPECT_EQ(label->Width(), 25);
    EXPECT_EQ(label->Parent(), &board.Form());
    EXPECT_EQ(label->Font().Color, clYellow);
    EXPECT_TRUE(static_cast<bool>(label->OnMouseDown));
}

// Uses extremes a file must keep: negative positions, INT_MIN and INT_MAX, a colour with the top
// bit set, hints with CR LF, a control byte and bytes above 127, and a label with an empty middle
// line.
TEST(TacticsFile, RoundTripKeepsEveryValue) {
    Board board;
    ASSERT_TRUE(board->LoadMap(board.Harbour()));
    auto* a = board.Player(-30, -12, -7, static_cast<TColor>(0x80000000),
                           "line one\r\nline two \x01 end");
    a->SetSelected(true);
    board.Label(5, 6, "a\r\n\r\nb");
    board.Grenade(INT_MAX, INT_MIN, 7, "\x80\xff");
    board.Player(INT_MIN, INT_MAX, INT_MAX, INT_MIN);
    board.Grenade(0, 0, gtFlashBang);
    const std::vector<std::string> before = DescribeBoard(board.Form());

    const AnsiString path = board.Folder().File("round.zol");
    board->SaveDocument(path);
    const std::string saved = ReadBytes(path);
    // The label's text is saved with CR LF after each line, the empty middle line included.
    EXPECT_NE(saved.find("\x02"
                         "5\0"
                         "6\0"
                         "a\r\n\r\nb\r\n\0"s),
              std::string::npos);
    // The grenade placed at INT_MAX, INT_MIN is saved with those same numbers, not its Left and
    // Top, so saving takes the offsets back out.
    EXPECT_NE(saved.find("\x03"
                         "2147483647\0"
                         "-2147483648\0"
                         "7\0"s),
              std::string::npos);

    board->LoadDocument(path);
    ASSERT_TRUE(board.Script().Boxes.empty());
    std::vector<std::string> expected = before;
    // Cuts " selected" off the end of the first row, because a file does not keep the selection.
    expected[0].erase(expected[0].find(" selected")); // files do not keep the selection
    EXPECT_EQ(DescribeBoard(board.Form()), expected);
    EXPECT_EQ(board->MapName(), "HARBOUR");

    // Saved again, the same bytes come out.
    const AnsiString again = board.Folder().File("again.zol");
    board->SaveDocument(again);
    // Saving the loaded board again gives the same bytes, so nothing is lost or reordered on the
    // way in.
    EXPECT_EQ(ReadBytes(again), saved);
}

// The kind is read as a number and only its low eight bits are kept. 258 gives 2, smoke; -255
// gives 1; the non-number "x7" gives 0.
TEST(TacticsFile, GrenadeKindsKeepTheirLowEightBits) {
    Board board;
    board.Harbour();
    const std::string bytes = "KELVORAN\0"
                              "1.0\0"
                              "HARBOUR\0"
                              "3\0"
                              "\x03"
                              "1\0"
                              "2\0"
                              "258\0"
                              "\0"
                              "\x03"
                              "1\0"
                              "2\0"
                              "-255\0"
                              "\0"
                              "\x03"
                              "1\0"
                              "2\0"
                              "x7\0"
                              "\0"s;
    board->LoadDocument(board.Write("kinds.zol", bytes));
    ASSERT_EQ(board->FItems->Count(), 3);
    EXPECT_EQ(dynamic_cast<TCSGrenade*>(board->FItems->Items(0))->GrenadeType(), gtSmoke);
    EXPECT_EQ(dynamic_cast<TCSGrenade*>(board->FItems->Items(1))->GrenadeType(), 1);
    EXPECT_EQ(dynamic_cast<TCSGrenade*>(board->FItems->Items(2))->GrenadeType(), 0);
}

// The map name is the bitmap's file name without its extension, in capitals; a board with no
// tokens is just the header with count 0.
TEST(TacticsFile, EmptyBoardIsTheHeaderWithCountZero) {
    Board board;
    ASSERT_TRUE(board->LoadMap(board.Folder().AddMap("my.map.bmp", 40, 30)));
    const AnsiString path = board.Folder().File("empty.zol");
    board->SaveDocument(path);
    EXPECT_EQ(ReadBytes(path), "KELVORAN\0"
                               "1.0\0"
                               "MY.MAP\0"
                               "0\0"s);
    // MY.MAP finds my.map.bmp by its whole name...
    board->LoadDocument(path);
    EXPECT_TRUE(board.Script().Boxes.empty());
    EXPECT_EQ(board.Panel(0), "Zol loaded");
    EXPECT_EQ(board->MapName(), "MY.MAP");
    // ...unless there is a MY.bmp, which the name with its extension replaced finds first.
    board.Folder().AddMap("my.bmp", 50, 30);
    board->LoadDocument(path);
    EXPECT_TRUE(board.Script().Boxes.empty());
    EXPECT_EQ(board.Panel(0), "Zol loaded");
    EXPECT_EQ(board->MapName(), "MY");
    // Width 50 is my.bmp's, so the second load did pick the shorter name.
    EXPECT_EQ(board->MainImage->Width(), 50);
}

// With no map loaded, a save writes no file, shows no message and sets no file name.
TEST(TacticsFile, SavingWithoutAMapWritesNothing) {
    Board board;
    const AnsiString path = board.Folder().File("none.zol");
    board->SaveDocument(path);
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(board.Script().Boxes.empty());
    EXPECT_EQ(board->FFileName, "");
}

// The 500 old bytes are replaced entirely, with no tail of the old file left after the new header.
TEST(TacticsFile, SavingReplacesTheWholeOldContent) {
    Board board;
    ASSERT_TRUE(board->LoadMap(board.Harbour()));
    const AnsiString path = board.Write("old.zol", std::string(500, 'x'));
    board->SaveDocument(path);
    EXPECT_EQ(ReadBytes(path), "KELVORAN\0"
                               "1.0\0"
                               "HARBOUR\0"
                               "0\0"s);
}

// Every way a load can stop, with what the user is told and what the board holds afterwards.
TEST(TacticsFile, FailedLoadsTellWhyAndLeaveTheBoardAsDescribed) {
    // Untouched: the earlier document stays as it was. NewMapEmpty and NewMapTokens: the file's
    // map was loaded and the tokens read so far stay.
    enum class After { Untouched, NewMapEmpty, NewMapTokens };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<AnsiString> messages; // "%f" stands for the file name
        After after;
        int tokens;
    };
    // The header without a count; the cases append counts and records to it.
    const std::string head = "KELVORAN\0"
                             "1.0\0"
                             "HARBOUR\0"s;
    // One complete player record, with a hint.
    const std::string player = "\x01"
                               "1\0"
                               "2\0"
                               "3\0"
                               "255\0"
                               "hint\0"s;
    // A failure before the map is loaded leaves the board untouched; a failure after it keeps the
    // new map and every token read so far. "ends inside a record" keeps 2 tokens, the player and
    // the label that was cut short, and a lone record marker with nothing after it adds none.
    const Case cases[] = {
        {"empty file", "", {"Corrupt file - %f"}, After::Untouched, 0},
        {"ends inside the magic", "KELVO", {"Corrupt file - %f"}, After::Untouched, 0},
        {"wrong magic",
         "KELVORAM\0"
         "1.0\0"s,
         {"Corrupt file - %f"},
         After::Untouched,
         0},
        {"magic only", "KELVORAN\0"s, {"Corrupt file - %f"}, After::Untouched, 0},
        {"wrong version",
         "KELVORAN\0"
         "2.5\0"
         "HARBOUR\0"
         "0\0"s,
         {"Zol file is wrong version ; needed 1.0 , got 2.5"},
         After::Untouched,
         0},
        // A field without its NUL means the file was cut short.
        {"version without NUL",
         "KELVORAN\0"
         "1.0"s,
         {"Corrupt file - %f"},
         After::Untouched,
         0},
        {"ends before the map name",
         "KELVORAN\0"
         "1.0\0"s,
         {"Corrupt file - %f"},
         After::Untouched,
         0},
        {"map missing",
         "KELVORAN\0"
         "1.0\0"
         "NOWHERE\0"
         "0\0"s,
         {"Map does not exist - NOWHERE"},
         After::Untouched,
         0},
        {"map name with a folder",
         "KELVORAN\0"
         "1.0\0"
         "../maps/HARBOUR\0"
         "0\0"s,
         {"Map does not exist - ../maps/HARBOUR"},
         After::Untouched,
         0},
        {"absolute map name",
         "KELVORAN\0"
         "1.0\0"
         "/tmp/HARBOUR\0"
         "0\0"s,
         {"Map does not exist - /tmp/HARBOUR"},
         After::Untouched,
         0},
        {"backslash map name",
         "KELVORAN\0"
         "1.0\0"
         "..\\HARBOUR\0"
         "0\0"s,
         {"Map does not exist - ..\\HARBOUR"},
         After::Untouched,
         0},
        {"empty map name",
         "KELVORAN\0"
         "1.0\0"
         "\0"
         "0\0"s,
         {"Map does not exist - "},
         After::Untouched,
         0},
        {"ends before the count", head, {"Corrupt file - %f"}, After::NewMapEmpty, 0},
        {"ends inside a record",
         head + "2\0"s + player +
             "\x02"
             "5\0"
             "6"s,
         {"Corrupt file - %f"},
         After::NewMapTokens,
         2},
        {"fewer records than the count",
         head + "5\0"s + player + player + player,
         {"Corrupt file - %f"},
         After::NewMapTokens,
         3},
        {"one stray byte where a record should start",
         head + "2\0"s + player + "\x01"s,
         {"Corrupt file - %f"},
         After::NewMapTokens,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.Harbour();
        board.Folder().AddMap("other.bmp", 120, 90);
        // An earlier document: a saved board with one token.
        ASSERT_TRUE(board->LoadMap(board.Folder().MapsPath() + "other.bmp"));
        board.Player(1, 1);
        const AnsiString earlier = board.Folder().File("earlier.zol");
        board->SaveDocument(earlier);
        // Clears the message log so only the messages of this load are compared.
        board.Script().Boxes.clear();

        const AnsiString path = board.Write("case.zol", c.bytes);
        board->LoadDocument(path);

        std::vector<AnsiString> expected;
        // Each "%f" becomes the path of this case's file before comparing.
        for (AnsiString message : c.messages) {
            if (const auto at = message.find("%f"); at != AnsiString::npos)
                message.replace(at, 2, path);
            expected.push_back(message);
        }
        EXPECT_EQ(board.Script().Texts(), expected);
        // Every message comes as a plain message box, not a question.
        for (const AskedBox& box : board.Script().Boxes)
            EXPECT_EQ(box.Kind, "ShowMessage");
        switch (c.after) {
        case After::Untouched:
            // The earlier document is fully back: its map, its one token, its file name, not
            // modified, and the status from its save.
            EXPECT_EQ(board->MapName(), "other");
            EXPECT_EQ(board->FItems->Count(), 1);
            EXPECT_EQ(board->FFileName, earlier);
            EXPECT_FALSE(board->FModified);
            EXPECT_EQ(board.Panel(0), "Zol saved");
            break;
        case After::NewMapEmpty:
        case After::NewMapTokens:
            EXPECT_EQ(board->MapName(), "HARBOUR");
            EXPECT_EQ(board->FItems->Count(), c.tokens);
            EXPECT_EQ(board.Panel(0), "Map loaded");
            // The board is not what either file holds: Save asks for a name, closing asks first.
            EXPECT_EQ(board->FFileName, "");
            EXPECT_TRUE(board->FModified);
            break;
        }
    }
}

// A damaged count or missing records must not pass for a smaller board: Save would then write the
// loss into the file. The board is left as a mid-load failure leaves it, so Ctrl+S asks for a name.
TEST(TacticsFile, DamagedCountsAndMissingRecordsAreCorruptAndNeverSavedOver) {
    // The count has to be a plain decimal number with nothing else in the field. Any other count
    // reads no records at all, and a count above the records present keeps the ones that are
    // there.
    struct Case {
        const char* what;
        std::string count;
        int records; // records in the file
        int tokens;  // tokens on the board afterwards
    };
    const Case cases[] = {
        {"count with a trailing blank", "7 ", 7, 0},
        {"empty count", "", 2, 0},
        {"negative count", "-1", 2, 0},
        {"count in letters", "abc", 2, 0},
        {"count in hex", "0x7", 7, 0},
        {"count larger than the records", "5", 3, 3},
    };
    const std::string head = "KELVORAN\0"
                             "1.0\0"
                             "HARBOUR\0"s;
    const std::string player = "\x01"
                               "100\0"
                               "50\0"
                               "1\0"
                               "16711680\0"
                               "\0"s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        board.Harbour();
        std::string bytes = head + c.count + "\0"s;
        for (int i = 0; i < c.records; ++i)
            bytes += player;
        const AnsiString path = board.Write("damaged.zol", bytes);

        board->LoadDocument(path);

        EXPECT_EQ(board.Script().Texts(), std::vector<AnsiString>{"Corrupt file - " + path});
        EXPECT_EQ(board->MapName(), "HARBOUR");
        EXPECT_EQ(board->FItems->Count(), c.tokens);
        EXPECT_EQ(board.Panel(0), "Map loaded");
        EXPECT_EQ(board->FFileName, "");
        EXPECT_TRUE(board->FModified);

        // Ctrl+S on that board asks for a name; cancelling leaves the damaged file as it was.
        board.Script().Files.push_back(std::nullopt);
        QWidget* client = board->ClientWidget();
        // The window has to be active for the Ctrl+S key click to reach its shortcut.
        client->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(board->Handle()));
        QTest::keyClick(client, Qt::Key_S, Qt::ControlModifier);
        // Exactly one save dialog was opened, and the damaged file still holds its old bytes after
        // the cancel.
        ASSERT_EQ(board.Script().FileDialogs.size(), 1u);
        EXPECT_EQ(board.Script().FileDialogs[0].DialogKind, TFileDialog::Kind::Save);
        EXPECT_EQ(ReadBytes(path), bytes);
        // Only the load's message box; the cancelled save showed none.
        EXPECT_EQ(board.Script().Boxes.size(), 1u);
    }
}

// The last field of the only record is cut short, with no NUL: X 40, Y 30 and number 4 are kept,
// placing the player at 48, 70.
TEST(TacticsFile, APartlyReadRecordKeepsWhatWasRead) {
    Board board;
    board.Harbour();
    const std::string bytes = "KELVORAN\0"
                              "1.0\0"
                              "HARBOUR\0"
                              "1\0"
                              "\x01"
                              "40\0"
                              "30\0"
                              "4\0"
                              "25"s;
    const AnsiString path = board.Write("part.zol", bytes);
    board->LoadDocument(path);
    ASSERT_EQ(board->FItems->Count(), 1);
    // X, Y and Number were read; Background is still the template's.
    EXPECT_EQ(Describe(board->FItems->Items(0)), "48,70:player 4 16711680 hint[] show 0");
}

TEST(TacticsFile, ABadMapPictureClearsTheBoardAndTellsTwice) {
    Board board;
    board->LoadMap(board.Folder().AddMap("other.bmp", 120, 90));
    board.Player(1, 1);
    WriteBytes(board.Folder().MapsPath() + "BROKEN.bmp", "not a bitmap at all");
    board->LoadDocument(board.Write("b.zol", "KELVORAN\0"
                                             "1.0\0"
                                             "BROKEN\0"
                                             "0\0"s));
    // Two boxes: the first from the picture that could not be loaded, the second saying the map
    // does not exist.
    ASSERT_EQ(board.Script().Boxes.size(), 2u);
    EXPECT_EQ(board.Script().Boxes[1].Text, "Map does not exist - BROKEN");
    // The old tokens are gone while the map stays "other", and the board is unnamed and modified.
    EXPECT_EQ(board->FItems->Count(), 0);
    EXPECT_EQ(board->MapName(), "other");
    EXPECT_EQ(board->FFileName, "");
    EXPECT_TRUE(board->FModified);
}

// A bitmap whose name has any mix of case, here Canyon.Bmp, is found from the stored name CANYON.
TEST(TacticsFile, StoredMapNamesFindBitmapsInAnyLetterCase) {
    Board board;
    board.Folder().AddMap("Canyon.Bmp", 64, 48);
    board->LoadDocument(board.Write("c.zol", "KELVORAN\0"
                                             "1.0\0"
                                             "CANYON\0"
                                             "0\0"s));
    EXPECT_TRUE(board.Script().Boxes.empty());
    EXPECT_EQ(board->MapName(), "CANYON");
    EXPECT_EQ(board->MainImage->Width(), 64);
}

// A named pipe never delivers a board or a picture: each is refused at once, with the messages of
// a file that cannot be opened and of a map that cannot be loaded.
TEST(TacticsFile, ANamedPipeAsBoardOrMapIsRefusedNotWaitedOn) {
    ScopedWatchdog watchdog;
    Board board;
    board->LoadMap(board.Harbour());
    const AnsiString pipeBoard = board.Folder().File("pipe.zol");
    // A named pipe with mode 0600 where the board file should be.
    ASSERT_EQ(mkfifo(pipeBoard.c_str(), 0600), 0);
    board->LoadDocument(pipeBoard);
    ASSERT_EQ(board.Script().Boxes.size(), 1u);
    EXPECT_EQ(board.Script().Boxes[0].Text,
              "Load zol : Cannot open file \"" + pipeBoard + "\". It is a named pipe, not a file");
    // The pipe is refused before anything changes; the map stays harbour.
    EXPECT_EQ(board->MapName(), "harbour");

    const AnsiString pipeMap = board.Folder().MapsPath() + "PIPE.bmp";
    ASSERT_EQ(mkfifo(pipeMap.c_str(), 0600), 0);
    board->LoadDocument(board.Write("p.zol", "KELVORAN\0"
                                             "1.0\0"
                                             "PIPE\0"
                                             "0\0"s));
    // Three boxes in all: the one from the pipe board, then the map picture that is a pipe, then
    // the missing map.
    ASSERT_EQ(board.Script().Boxes.size(), 3u);
    EXPECT_EQ(board.Script().Boxes[1].Text,
              "Cannot open file " + pipeMap + ". It is a named pipe, not a file");
    EXPECT_EQ(board.Script().Boxes[2].Text, "Map does not exist - PIPE");
    EXPECT_EQ(board->MapName(), "harbour");
    EXPECT_EQ(board->FFileName, "");
}

// A file that does not exist gives one box starting with "Load zol : " and naming the path, and
// sets no file name.
TEST(TacticsFile, UnopenableFileSaysLoadZol) {
    Board board;
    const AnsiString missing = board.Folder().File("missing.zol");
    board->LoadDocument(missing);
    ASSERT_EQ(board.Script().Boxes.size(), 1u);
    const AnsiString text = board.Script().Boxes[0].Text;
    EXPECT_EQ(text.rfind("Load zol : ", 0), 0u) << text;
    EXPECT_NE(text.find(missing), AnsiString::npos) << text;
    EXPECT_EQ(board->FFileName, "");
}

namespace {

// Root may write anywhere; the save runs as an ordinary user so the folder's mode counts.
template <class F> void AsOrdinaryUser(F&& f) {
    // A user other than root runs f as it is. Root switches the effective user id to 65534 for the
    // call and back to 0 afterwards; if a switch fails, the ASSERT leaves only this helper,
    // without running f.
    if (geteuid() != 0) {
        f();
        return;
    }
    ASSERT_EQ(seteuid(65534), 0);
    f();
    ASSERT_EQ(seteuid(0), 0);
}

} // namespace

TEST(TacticsFile, AFailedSaveLeavesTheOldFileAsItWas) {
    Board board;
    ASSERT_TRUE(board->LoadMap(board.Harbour()));
    board.Player(3, 4);
    board->SetModified();
    // A subfolder made read-only below, so the old file can be read but nothing new can be created
    // beside it.
    const QString folder = ToNativePath(board.Folder().Path()) + "locked";
    ASSERT_TRUE(QDir().mkpath(folder));
    const AnsiString path = FromNativePath(folder) + "/plan.zol";
    WriteBytes(path, kExample);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup);

    AsOrdinaryUser([&] { board->SaveDocument(path); });
    // Gives the owner write access back so the folder can be emptied when the test ends.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The old file keeps its bytes, the error is reported as "Save zol : ...", and the board stays
    // unnamed and modified.
    EXPECT_EQ(ReadBytes(path), kExample);
    ASSERT_EQ(board.Script().Boxes.size(), 1u);
    EXPECT_EQ(board.Script().Boxes[0].Text.rfind("Save zol : ", 0), 0u)
        << board.Script().Boxes[0].Text;
    EXPECT_EQ(board->FFileName, "");
    EXPECT_TRUE(board->FModified);
    EXPECT_EQ(board.Panel(0), "Zol Modified");
    // Still one file in the folder: no temporary copy is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST(TacticsFile, AWriteThatFailsMidwayLeavesTheOldFileAsItWas) {
    Board board;
    ASSERT_TRUE(board->LoadMap(board.Harbour()));
    // 200 players with 100-byte hints make a file of about 20 KiB, far beyond the limit set below.
    for (int i = 0; i < 200; ++i)
        board.Player(i, i, 1, clBlue, std::string(100, 'h'));
    board->SetModified();
    const AnsiString path = board.Write("big.zol", kExample);

    // Files may grow to 1 KiB only: the write of some 20 KiB fails part of the way.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes going past the limit a failed write instead of a signal that ends the
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so setting it back to the old value afterwards is allowed.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    board->SaveDocument(path);
    // The limit and the signal handler are restored before any check, so a failed check cannot
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(ReadBytes(path), kExample);
    ASSERT_EQ(board.Script().Boxes.size(), 1u);
    EXPECT_EQ(board.Script().Boxes[0].Text.rfind("Save zol : ", 0), 0u);
    EXPECT_EQ(board->FFileName, "");
    EXPECT_TRUE(board->FModified);
    // Only the old file matches *.zol*, so no partly written copy is left beside it.
    EXPECT_EQ(QDir(ToNativePath(board.Folder().Path())).entryList({"*.zol*"}, QDir::Files).size(),
              1);
}

TEST(CommandLine, OpensTheFirstArgumentAndIgnoresTheRest) {
    ProgramFolder folder;
    ScriptedScope script;
    folder.AddMap("harbour.bmp", 300, 200);
    const AnsiString path = folder.File("start.zol");
    WriteBytes(path, kExample);
    // Only the first parameter is opened; the second file does not exist and causes no message.
    Application->SetParams({path, folder.File("second.zol")});
    auto* form = new TDlgKelvoran(Application);
    form->AfterConstruction();
    EXPECT_EQ(form->FItems->Count(), 3);
    EXPECT_EQ(form->FFileName, path);
    EXPECT_EQ(form->StatusBar->Panels(0).Text, "Zol loaded");
    EXPECT_TRUE(script->Boxes.empty());
    delete form;
    // Parameters are cleared so later windows do not open this file.
    Application->SetParams({});
}

// A board named relative to where the program was started (a terminal's "kelvoran plans/a.zol")
// is the board in that folder from then on: shown, saved and proposed for pictures under its
// whole name, whatever folder a dialog or the program is in later.
TEST(CommandLine, ARelativeArgumentIsTheBoardInTheFolderItWasStartedIn) {
    ProgramFolder folder;
    ScriptedScope script;
    folder.AddMap("harbour.bmp", 300, 200);
    QDir(ToNativePath(folder.Path())).mkdir("plans");
    const AnsiString path = folder.File("plans/start.zol");
    WriteBytes(path, kExample);
    const QString before = QDir::currentPath();
    // Three spellings of the same relative path must all lead to the same full path.
    for (const AnsiString given : {"plans/start.zol", "./plans/start.zol", ".//plans/start.zol"}) {
        SCOPED_TRACE(given);
        // The current folder is the test folder only while the window is built and is restored at
        // once, so everything checked later has to work from the full path kept at load time.
        ASSERT_TRUE(QDir::setCurrent(ToNativePath(folder.Path())));
        Application->SetParams({given});
        auto* form = new TDlgKelvoran(Application);
        form->AfterConstruction();
        ASSERT_TRUE(QDir::setCurrent(before));
        EXPECT_EQ(form->FItems->Count(), 3);
        EXPECT_EQ(form->FFileName, path);
        EXPECT_EQ(form->StatusBar->Panels(2).Text, path);
        // The proposed picture name is the board's full path with .jpg in place of .zol.
        EXPECT_EQ(form->ProposedImageName(), folder.File("plans/start.jpg"));
        // Saving under the kept name writes the same bytes back to the file that was loaded.
        form->SaveDocument(form->FFileName);
        EXPECT_EQ(ReadBytes(path), kExample);
        EXPECT_TRUE(script->Boxes.empty());
        delete form;
    }
    Application->SetParams({});
}

// Without a parameter the window starts empty, with no map and no message.
TEST(CommandLine, NoArgumentOpensNothing) {
    Board board;
    EXPECT_EQ(board->FItems->Count(), 0);
    EXPECT_EQ(board->MapName(), "");
    EXPECT_TRUE(board.Script().Boxes.empty());
}
