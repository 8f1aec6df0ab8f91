// The Tactics menu's document commands and the question about unsaved changes: first through the
// interaction seam, then with Qt's real file dialogs driven by key events.
#include "testsupport.h"
#include "watchdog.h"

#include "base/sysutils.h"
#include "io/ansi.h"
#include "io/fileutils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::string_literals;

namespace {

// The map HARBOUR with a blue player 1 at X 100, Y 50 of the map and no hint.
const std::string kOnePlayer = "KELVORAN\0"
                               "1.0\0"
                               "HARBOUR\0"
                               "1\0"
                               "\x01"
                               "100\0"
                               "50\0"
                               "1\0"
                               "16711680\0"
                               "\0"s;
// The same board after the player was moved to X 130, Y 50.
const std::string kPlayerMoved = "KELVORAN\0"
                                 "1.0\0"
                                 "HARBOUR\0"
                                 "1\0"
                                 "\x01"
                                 "130\0"
                                 "50\0"
                                 "1\0"
                                 "16711680\0"
                                 "\0"s;

// The options every open dialog is expected to carry: the file and its folder must exist.
constexpr TOpenOptions kOpenOptions =
    ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
// Save dialogs ask before replacing a file and do not require it to exist.
constexpr TOpenOptions kSaveOptions =
    ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;

// The question exactly as a box must show it.
const AnsiString kQuestion = "Current zol has been modified. Save ?";

// A board on the harbour map with one player at X 100, Y 50 of the map, changed and never saved.
void ChangedBoard(MainWindowFixture& window) {
    // The map is 60 by 40; loading it must succeed before a token can be placed on it.
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("harbour.bmp", 60, 40)));
    // The image's own offset is added, so the token lands at map X 100, Y 50, as kOnePlayer stores
    // it.
    window->NewPlacedToken(window->CSPlayer1, window->MainImage->Left() + 100,
                           window->MainImage->Top() + 50);
    // Placing a token alone is not relied on to mark the board changed.
    window->SetModified();
}

// The harbour map and kOnePlayer in "<dir>/board.zol", loaded: a saved document.
AnsiString LoadedDocument(MainWindowFixture& window) {
    // The map must exist in the maps folder, because loading a board looks up the map it names.
    window.Folder().AddMap("harbour.bmp", 60, 40);
    const AnsiString path = window.Folder().File("board.zol");
    // WriteBytes writes the embedded NUL bytes too, which the std::string literal keeps.
    WriteBytes(path, kOnePlayer);
    window->LoadDocument(path);
    // Checked here so every test that starts from a loaded document knows it has a name and
    // exactly one token.
    EXPECT_EQ(window->FFileName, path);
    EXPECT_EQ(window->FItems->Count(), 1);
    return path;
}

// dynamic_cast gives nullptr for an item that is not a token; the callers dereference the result
// without checking.
TTokenControl* Token(MainWindowFixture& window, int index) {
    return dynamic_cast<TTokenControl*>(window->FItems->Items(index));
}

// What a user can see of the board and the document, to tell that nothing changed.
struct BoardView {
    int Count;
    int FirstLeft;
    AnsiString MapName, FileName;
    bool Modified;
    AnsiString Panels[3];
    int ImageWidth;

    // FirstLeft is -1 when there are no tokens, so an empty board never calls Token.
    static BoardView Of(MainWindowFixture& window) {
        BoardView view{
            window->FItems->Count(),   window->FItems->Count() ? Token(window, 0)->Left() : -1,
            window->MapName(),         window->FFileName,
            window->FModified,         {window.Panel(0), window.Panel(1), window.Panel(2)},
            window->MainImage->Width()};
        return view;
    }
    // Compares every field, the three panels one by one, since the C array does not compare with
    // ==.
    bool operator==(const BoardView& other) const {
        return Count == other.Count && FirstLeft == other.FirstLeft && MapName == other.MapName &&
               FileName == other.FileName && Modified == other.Modified &&
               Panels[0] == other.Panels[0] && Panels[1] == other.Panels[1] &&
               Panels[2] == other.Panels[2] && ImageWidth == other.ImageWidth;
    }
};

// Lets gtest print both views when an EXPECT_EQ on two BoardViews fails.
std::ostream& operator<<(std::ostream& out, const BoardView& v) {
    return out << v.Count << " tokens, first at " << v.FirstLeft << ", map '" << v.MapName
               << "', file '" << v.FileName << "', modified " << v.Modified << ", panels '"
               << v.Panels[0] << "' '" << v.Panels[1] << "' '" << v.Panels[2] << "', image width "
               << v.ImageWidth;
}

// The question comes as a "MessageBox" with Yes, No and Cancel; reports shown with ShowMessage
// have another Kind.
void ExpectQuestion(const AskedBox& box) {
    EXPECT_EQ(box.Kind, "MessageBox");
    EXPECT_EQ(box.Text, kQuestion);
    EXPECT_EQ(box.Caption, "Modified Zol");
    EXPECT_EQ(box.Flags, MB_YESNOCANCEL);
}

// Checks how a file dialog was asked for: its kind, title, filter, options and default extension;
// the first filter is always the selected one.
void ExpectDialog(const AskedFile& asked, TFileDialog::Kind kind, const AnsiString& title,
                  const AnsiString& filter, const AnsiString& defaultExt, TOpenOptions options) {
    EXPECT_EQ(asked.DialogKind, kind);
    EXPECT_EQ(asked.Title, title);
    EXPECT_EQ(asked.Filter, filter);
    EXPECT_EQ(asked.FilterIndex, 1);
    EXPECT_EQ(asked.DefaultExt, defaultExt);
    EXPECT_EQ(asked.Options, options);
}

// Saving a board: the zol filter first, then every file, with "zol" added to a name typed without
// an extension.
void ExpectSaveZolDialog(const AskedFile& asked) {
    ExpectDialog(asked, TFileDialog::Kind::Save, "", "*.zol|*.zol|*.*|*.*", "zol", kSaveOptions);
}

// Loading a board: the same filter and extension as Save, with open options.
void ExpectLoadZolDialog(const AskedFile& asked) {
    ExpectDialog(asked, TFileDialog::Kind::Open, "", "*.zol|*.zol|*.*|*.*", "zol", kOpenOptions);
}

// The New command asks for a map: bmp, png, then jpg and jpeg as one filter, with "bmp" added to a
// bare name.
void ExpectNewDialog(const AskedFile& asked) {
    ExpectDialog(asked, TFileDialog::Kind::Open, "New Zol: Select map",
                 "*.bmp|*.bmp|*.png|*.png|*.jpg|*.jpg;*.jpeg|*.*|*.*", "bmp", kOpenOptions);
}

} // namespace

// ---- The question

TEST(QuerySaveChanges, AsksOnlyForAChangedBoardAndCountsOnlyARealSave) {
    // Empty means the modified flag is set but no token is on the board.
    enum Board { Empty, Unchanged, Changed };
    struct Case {
        const char* name;
        Board board;
        bool named; // the document already has a file
        std::deque<int> answers;
        // std::nullopt answers a file dialog with Cancel; a name is relative to the program
        // folder.
        std::deque<std::optional<AnsiString>> files; // relative to the program folder
        bool result;
        int questions;
        bool saveDialog;
        bool savedToChoice;
    };
    // One row per answer: which question is asked, whether Save As opens, and whether the board
    // counts as saved.
    const Case cases[] = {
        {"empty board, changed", Empty, false, {}, {}, true, 0, false, false},
        {"unchanged board", Unchanged, false, {}, {}, true, 0, false, false},
        {"Cancel", Changed, false, {IDCANCEL}, {}, false, 1, false, false},
        {"No", Changed, false, {IDNO}, {}, true, 1, false, false},
        {"Yes, Save As cancelled", Changed, false, {IDYES}, {std::nullopt}, false, 1, true, false},
        {"Yes, saved", Changed, false, {IDYES}, {"choice.zol"}, true, 1, true, true},
        {"Yes with a name, saved elsewhere",
         Changed,
         true,
         {IDYES},
         {"choice.zol"},
         true,
         1,
         true,
         true},
        {"Yes with a name, Save As cancelled",
         Changed,
         true,
         {IDYES},
         {std::nullopt},
         false,
         1,
         true,
         false},
        {"Yes, the file cannot be made",
         Changed,
         false,
         {IDYES},
         {"no/such/folder/x.zol"},
         false,
         1,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no answer, file or flag is left over from another.
        MainWindowFixture window;
        ChangedBoard(window);
        const AnsiString named = window.Folder().File("named.zol");
        // Saving gives the document its name and clears the modified flag, so the board is marked
        // changed again after it.
        if (c.named) {
            window->SaveDocument(named);
            window->SetModified();
        }
        // Clearing the tokens after the board was marked changed leaves the flag set with nothing
        // to save.
        if (c.board == Empty)
            window->FItems->Clear();
        if (c.board == Unchanged)
            window->FModified = false;
        // Read before the call, so the check below proves Yes did not write to the document's own
        // file.
        const std::string namedBytes = ReadBytes(named);
        window.Script().Answers = c.answers;
        // The dialog answers are queued in order, each turned into a path in the program folder.
        for (const auto& file : c.files)
            window.Script().Files.push_back(file ? std::optional(window.Folder().File(*file))
                                                 : std::nullopt);

        EXPECT_EQ(window->QuerySaveChanges(), c.result);

        auto& script = window.Script();
        // Only the question boxes are counted; a box reporting a failed save is not.
        const int questions = static_cast<int>(
            std::count_if(script.Boxes.begin(), script.Boxes.end(),
                          [](const AskedBox& box) { return box.Text == kQuestion; }));
        EXPECT_EQ(questions, c.questions);
        if (!script.Boxes.empty())
            ExpectQuestion(script.Boxes[0]);
        // ASSERT, so FileDialogs[0] is only read when a dialog was shown.
        ASSERT_EQ(script.FileDialogs.size(), c.saveDialog ? 1u : 0u);
        if (c.saveDialog)
            ExpectSaveZolDialog(script.FileDialogs[0]);
        // Yes never saves silently to the document's own file.
        EXPECT_EQ(ReadBytes(named), namedBytes);
        const AnsiString choice = window.Folder().File("choice.zol");
        // Only a real save writes choice.zol, takes its name, clears the flag and shows "Zol
        // saved".
        if (c.savedToChoice) {
            EXPECT_EQ(ReadBytes(choice), kOnePlayer);
            EXPECT_EQ(window->FFileName, choice);
            EXPECT_FALSE(window->FModified);
            EXPECT_EQ(window.Panel(0), "Zol saved");
        } else {
            // Otherwise choice.zol does not exist, the document keeps its earlier name or none,
            // and the flag is as before.
            EXPECT_FALSE(FileExists(choice));
            EXPECT_EQ(window->FFileName, c.named ? named : "");
            EXPECT_EQ(window->FModified, c.board != Unchanged);
        }
    }
}

TEST(QuerySaveChanges, AFailedSaveShowsWhyAndKeepsTheBoard) {
    MainWindowFixture window;
    ChangedBoard(window);
    const BoardView before = BoardView::Of(window);
    window.Script().Answers = {IDYES};
    // The folder does not exist, so writing fails after the Yes.
    window.Script().Files = {window.Folder().File("missing/board.zol")};
    EXPECT_FALSE(window->QuerySaveChanges());
    // The question, then the failure report.
    ASSERT_EQ(window.Script().Boxes.size(), 2u);
    EXPECT_EQ(window.Script().Boxes[1].Kind, "ShowMessage");
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(window.Script().Boxes[1].Text.rfind("Save zol : ", 0), 0u)
        << window.Script().Boxes[1].Text;
    // Something must follow the prefix: the reason for the failure.
    EXPECT_GT(window.Script().Boxes[1].Text.size(), AnsiString("Save zol : ").size());
    // The failed save leaves the board, its name, its flag and its panels as they were.
    EXPECT_EQ(BoardView::Of(window), before);
}

// ---- Closing

TEST(Closing, StaysOpenWithTheBoardUntouchedUnlessNoOrASave) {
    // Each answer to the question and whether the window closes after it.
    struct Case {
        const char* name;
        std::deque<int> answers;
        std::deque<std::optional<AnsiString>> files;
        bool closes;
    };
    const Case cases[] = {
        {"Cancel", {IDCANCEL}, {}, false},
        {"Yes, then Save As cancelled", {IDYES}, {std::nullopt}, false},
        {"No", {IDNO}, {}, true},
        {"Yes, saved", {IDYES}, {"closing.zol"}, true},
    };
    // The same answers are tried through the Exit command and the window's close box.
    struct Path {
        const char* name;
        std::function<void(TDlgKelvoran&)> close;
    };
    // The close box is the window's own close(), not the Exit action.
    const Path paths[] = {
        {"Exit", [](TDlgKelvoran& f) { f.Exit1->Action()->trigger(); }},
        {"close box", [](TDlgKelvoran& f) { f.Handle()->close(); }},
    };
    for (const Path& path : paths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(path.name) + ": " + c.name);
            MainWindowFixture window;
            ChangedBoard(window);
            const BoardView before = BoardView::Of(window);
            window.Script().Answers = c.answers;
            for (const auto& file : c.files)
                window.Script().Files.push_back(file ? std::optional(window.Folder().File(*file))
                                                     : std::nullopt);

            // Closing goes through the question in both paths.
            path.close(window.Form());

            // Showing is false once the window has closed.
            EXPECT_EQ(window->Showing(), !c.closes);
            ASSERT_FALSE(window.Script().Boxes.empty());
            ExpectQuestion(window.Script().Boxes[0]);
            // Exactly one box: the question, and nothing that reports a failure.
            EXPECT_EQ(window.Script().Boxes.size(), 1u);
            if (!c.closes) {
                EXPECT_EQ(BoardView::Of(window), before);
            }
            // closing.zol exists only in the case that answers Save As with a name.
            EXPECT_EQ(FileExists(window.Folder().File("closing.zol")),
                      c.files.size() == 1 && c.files[0]);
        }
    }
}

TEST(Closing, AfterDeleteAllItemsNothingAsks) {
    MainWindowFixture window;
    ChangedBoard(window);
    // This Yes answers the delete command's own confirmation, not the save question.
    window.Script().Answers = {IDYES};
    window->Deleteallitems1->Action()->trigger();
    // The board is empty but still marked changed.
    ASSERT_EQ(window->FItems->Count(), 0);
    ASSERT_TRUE(window->FModified);
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    EXPECT_EQ(window.Script().Boxes[0].Text, "Delete all items ?");

    // New and Load go straight to their dialogs (both cancelled here), and the window closes.
    window.Script().Files = {std::nullopt, std::nullopt};
    window->mnu_NewZol->Action()->trigger();
    window->mnu_Loadzol->Action()->trigger();
    ASSERT_EQ(window.Script().FileDialogs.size(), 2u);
    ExpectNewDialog(window.Script().FileDialogs[0]);
    ExpectLoadZolDialog(window.Script().FileDialogs[1]);
    // Exit closes the window without asking, since there is nothing to save.
    window->Exit1->Action()->trigger();
    EXPECT_FALSE(window->Showing());
    // The only box is still the delete confirmation from before.
    EXPECT_EQ(window.Script().Boxes.size(), 1u);
}

// ---- New

TEST(NewCommand, OpensInTheMapsFolderFirstThenWhereTheLastMapWasChosen) {
    MainWindowFixture window;
    // The picture is outside the maps folder, so the second dialog's starting place shows where
    // the first choice was.
    const AnsiString elsewhere = window.Folder().File("other");
    QDir().mkpath(ToNativePath(elsewhere));
    const AnsiString picture = elsewhere + "/pic.bmp";
    WriteBytes(picture, BitmapBytes(30, 20));
    // The first dialog picks the picture; the second is cancelled.
    window.Script().Files = {picture, std::nullopt};

    // The click handler is called directly, not through the menu action.
    window->mnu_NewZolClick(window->mnu_NewZol);
    // The map name is the picture's file name without its extension.
    EXPECT_EQ(window->MapName(), "pic");
    window->mnu_NewZolClick(window->mnu_NewZol);

    auto& dialogs = window.Script().FileDialogs;
    ASSERT_EQ(dialogs.size(), 2u);
    ExpectNewDialog(dialogs[0]);
    // The maps folder, without a trailing separator.
    EXPECT_EQ(dialogs[0].InitialDir, window.Folder().Path() + "maps");
    // The first dialog has no file preselected.
    EXPECT_EQ(dialogs[0].FileName, "");
    ExpectNewDialog(dialogs[1]);
    // The second dialog preselects the picture chosen last.
    EXPECT_EQ(dialogs[1].FileName, picture);
    // No box: the board was never changed, so nothing asks.
    EXPECT_TRUE(window.Script().Boxes.empty());
}

TEST(NewCommand, AcceptsBmpPngAndJpegInAnyLetterCaseAndNothingElse) {
    struct Case {
        const char* chosen;
        const char* mapName; // nullptr: refused
    };
    // Each chosen file and the map name it gives, or nullptr when it is refused.
    const Case cases[] = {
        {"map.bmp", "map"},       {"MAP.BMP", "MAP"},    {"Mixed.bMp", "Mixed"},
        {"typed", "typed"}, // the dialog adds ".bmp"
        {"shot.png", "shot"},     {"SHOT.PNG", "SHOT"},  {"photo.jpg", "photo"},
        {"Photo.JPEG", "Photo"},  {"map.gif", nullptr},  {"map.jpe", nullptr},
        {"map.bmp.txt", nullptr}, {"map.bmpx", nullptr}, {"map.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        MainWindowFixture window;
        // Every named file exists in the maps folder, so a refusal is about the name and not a
        // missing file.
        for (const char* name : {"map.bmp", "MAP.BMP", "Mixed.bMp", "typed.bmp", "map.gif",
                                 "map.jpe", "map.bmp.txt", "map.bmpx", "map."})
            window.Folder().AddMap(name, 20, 10);
        // Real PNG and JPEG pictures, which the loader has to decode.
        for (const char* name : {"shot.png", "SHOT.PNG"})
            WriteBytes(window.Folder().MapsPath() + name, PictureBytes(20, 10, "png"));
        for (const char* name : {"photo.jpg", "Photo.JPEG"})
            WriteBytes(window.Folder().MapsPath() + name, PictureBytes(20, 10, "jpeg"));
        // Clearing the flag after the setup keeps the question from being asked, so the only box
        // possible is a refusal.
        ChangedBoard(window);
        window->FModified = false;
        const BoardView before = BoardView::Of(window);
        window.Script().Files = {window.Folder().MapsPath() + c.chosen};

        window->mnu_NewZol->Action()->trigger();

        // An accepted picture starts an empty board whose image is 20 pixels wide.
        if (c.mapName) {
            EXPECT_TRUE(window.Script().Boxes.empty());
            EXPECT_EQ(window->MapName(), c.mapName);
            EXPECT_EQ(window->FItems->Count(), 0);
            EXPECT_EQ(window->MainImage->Width(), 20);
            EXPECT_EQ(window.Panel(0), "Map loaded");
        } else {
            ASSERT_EQ(window.Script().Boxes.size(), 1u);
            EXPECT_EQ(window.Script().Boxes[0].Kind, "ShowMessage");
            // The refusal text is the same for every refused name.
            EXPECT_EQ(window.Script().Boxes[0].Text, "Can only load BMP images");
            // A refused name leaves the board as it was.
            EXPECT_EQ(BoardView::Of(window), before);
        }
    }
}

// New and Load both ask first; declining the question or either dialog changes nothing.
TEST(NewAndLoadCommands, StopUnchangedWhenTheQuestionOrTheDialogIsDeclined) {
    struct Case {
        const char* name;
        bool load;
        std::deque<int> answers;
        std::deque<std::optional<AnsiString>> files;
        std::size_t dialogs;
    };
    // Each declined step and the number of file dialogs it opens: none when the question is
    // cancelled, one otherwise.
    const Case cases[] = {
        {"New: question cancelled", false, {IDCANCEL}, {}, 0},
        {"New: Yes, Save As cancelled", false, {IDYES}, {std::nullopt}, 1},
        {"New: No, map dialog cancelled", false, {IDNO}, {std::nullopt}, 1},
        {"Load: question cancelled", true, {IDCANCEL}, {}, 0},
        {"Load: Yes, Save As cancelled", true, {IDYES}, {std::nullopt}, 1},
        {"Load: No, Load dialog cancelled", true, {IDNO}, {std::nullopt}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture window;
        ChangedBoard(window);
        // A board file exists in the program folder, but no case loads it.
        WriteBytes(window.Folder().File("board.zol"), kOnePlayer);
        const BoardView before = BoardView::Of(window);
        window.Script().Answers = c.answers;
        window.Script().Files = c.files;
        (c.load ? window->mnu_Loadzol : window->mnu_NewZol)->Action()->trigger();
        EXPECT_EQ(window.Script().FileDialogs.size(), c.dialogs);
        // The question is the only box in every case.
        EXPECT_EQ(window.Script().Boxes.size(), 1u);
        // Whichever step is declined, the board is unchanged.
        EXPECT_EQ(BoardView::Of(window), before);
    }
}

TEST(NewCommand, YesSavesFirstThenStartsTheNewBoard) {
    MainWindowFixture window;
    ChangedBoard(window);
    window.Folder().AddMap("canyon.bmp", 30, 30);
    window.Script().Answers = {IDYES};
    // The first file answers Save As and the second the map dialog.
    window.Script().Files = {window.Folder().File("first.zol"),
                             window.Folder().MapsPath() + "canyon.bmp"};
    window->mnu_NewZol->Action()->trigger();
    ASSERT_EQ(window.Script().FileDialogs.size(), 2u);
    // The save dialog comes before the map dialog.
    ExpectSaveZolDialog(window.Script().FileDialogs[0]);
    ExpectNewDialog(window.Script().FileDialogs[1]);
    EXPECT_EQ(ReadBytes(window.Folder().File("first.zol")), kOnePlayer);
    EXPECT_EQ(window->MapName(), "canyon");
    // The new board has no name, even though the old one was just saved.
    EXPECT_EQ(window->FFileName, "");
    // The third panel still shows the file just saved.
    EXPECT_EQ(window.Panel(2), window.Folder().File("first.zol"));
}

TEST(NewCommand, AfterASavedDocumentKeepsTheOldPathShownWhileSaveAsksForAName) {
    MainWindowFixture window;
    const AnsiString path = LoadedDocument(window);
    window.Folder().AddMap("canyon.bmp", 30, 30);
    // No answer is queued: the loaded board is unchanged, so no question is asked.
    window.Script().Files = {window.Folder().MapsPath() + "canyon.bmp"};
    window->mnu_NewZol->Action()->trigger();

    EXPECT_TRUE(window.Script().Boxes.empty());
    EXPECT_EQ(window->FItems->Count(), 0);
    // The new board has no name, but the third panel keeps the old path.
    EXPECT_EQ(window->FFileName, "");
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Map loaded");
    EXPECT_EQ(window.Panel(1), "canyon");
    EXPECT_EQ(window.Panel(2), path);

    // Save on the unnamed board must ask for a name; the dialog is cancelled.
    window.Script().Files = {std::nullopt};
    window->mnu_SaveZol->Action()->trigger();
    // The second dialog is Save's, since the first was New's map dialog.
    ASSERT_EQ(window.Script().FileDialogs.size(), 2u);
    ExpectSaveZolDialog(window.Script().FileDialogs[1]);
    // The old file is untouched, even though the panel still showed its path.
    EXPECT_EQ(ReadBytes(path), kOnePlayer);
}

TEST(NewCommand, AnUnreadablePictureStillStartsANewUnnamedBoard) {
    struct Case {
        const char* name;
        std::function<void(const AnsiString& path)> make;
        // In a message, "@" stands for the bad file's path.
        AnsiString message; // empty: any message; "@" stands for the path
    };
    const Case cases[] = {
        {"not a picture", [](const AnsiString& path) { WriteBytes(path, "not a picture"); }, ""},
        // Refused as it is picked, never waited on for a writer.
        {"a named pipe", [](const AnsiString& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "Cannot open file @. It is a named pipe, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedWatchdog watchdog;
        MainWindowFixture window;
        const AnsiString path = LoadedDocument(window);
        // The board is marked changed so the question is asked; it is answered No.
        window->SetModified();
        // The file is named bad.bmp, so it passes the check on the extension and fails only when
        // it is read.
        const AnsiString bad = window.Folder().MapsPath() + "bad.bmp";
        // Makes the bad file: either bytes that are not a picture, or a named pipe.
        c.make(bad);
        window.Script().Answers = {IDNO};
        window.Script().Files = {bad};
        window->mnu_NewZol->Action()->trigger();

        // The question, then the report about the picture.
        ASSERT_EQ(window.Script().Boxes.size(), 2u);
        EXPECT_EQ(window.Script().Boxes[1].Kind, "ShowMessage");
        EXPECT_FALSE(window.Script().Boxes[1].Text.empty());
        if (!c.message.empty()) {
            // The expected text is the message with the path put where "@" stands.
            EXPECT_EQ(window.Script().Boxes[1].Text, c.message.substr(0, c.message.find('@')) +
                                                         bad +
                                                         c.message.substr(c.message.find('@') + 1));
        }
        // The board is emptied and loses its name even though the picture could not be read.
        EXPECT_EQ(window->FItems->Count(), 0);
        EXPECT_EQ(window->MainImage->Width(), 60); // the previous picture stays
        // The map name from the old board stays, as the old picture does.
        EXPECT_EQ(window->MapName(), "HARBOUR");
        EXPECT_EQ(window->FFileName, "");
        EXPECT_FALSE(window->FModified);
        // The old file was never written, since the answer was No.
        EXPECT_EQ(ReadBytes(path), kOnePlayer);
    }
}

// ---- Load

TEST(LoadCommand, OpensTheChosenFileAndRemembersItsName) {
    MainWindowFixture window;
    window.Folder().AddMap("harbour.bmp", 60, 40);
    const AnsiString path = window.Folder().File("board.zol");
    WriteBytes(path, kOnePlayer);
    // A name typed without extension gets ".zol".
    window.Script().Files = {window.Folder().File("board"), std::nullopt};

    window->mnu_Loadzol->Action()->trigger();
    ASSERT_EQ(window->FItems->Count(), 1);
    // The file's X 100 shows as 108 here, and a token moved to 130 shows as 138 in the tests
    // below, so this fixture's window X is the file's plus 8.
    EXPECT_EQ(Token(window, 0)->Left(), 108);
    EXPECT_EQ(Token(window, 0)->Top(), 90);
    // The typed name got ".zol", and that full path is what the document is now called.
    EXPECT_EQ(window->FFileName, path);
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Zol loaded");
    EXPECT_EQ(window.Panel(1), "HARBOUR");
    EXPECT_EQ(window.Panel(2), path);

    // The next Load offers the same file; cancelling it keeps the board.
    window->mnu_Loadzol->Action()->trigger();
    auto& dialogs = window.Script().FileDialogs;
    ASSERT_EQ(dialogs.size(), 2u);
    ExpectLoadZolDialog(dialogs[0]);
    // The first Load dialog has no name preselected; the second has the file just loaded.
    EXPECT_EQ(dialogs[0].FileName, "");
    ExpectLoadZolDialog(dialogs[1]);
    EXPECT_EQ(dialogs[1].FileName, path);
    EXPECT_EQ(window->FItems->Count(), 1);
    EXPECT_TRUE(window.Script().Boxes.empty());
}

TEST(LoadCommand, AChangedNamedBoardIsOfferedToSaveAsNotSavedSilently) {
    MainWindowFixture window;
    const AnsiString path = LoadedDocument(window);
    // The token is moved 30 pixels to the right, which makes the file's X 130, as in kPlayerMoved.
    window->MoveToken(Token(window, 0), Token(window, 0)->Left() + 30, Token(window, 0)->Top());
    window->SetModified();
    const AnsiString copy = window.Folder().File("copy.zol");
    window.Script().Answers = {IDYES};
    // Yes goes to Save As, which gets copy.zol; the Load dialog after it is cancelled.
    window.Script().Files = {copy, std::nullopt};

    window->mnu_Loadzol->Action()->trigger();

    // The only box is the question; no report follows.
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    ExpectQuestion(window.Script().Boxes[0]);
    ASSERT_EQ(window.Script().FileDialogs.size(), 2u);
    ExpectSaveZolDialog(window.Script().FileDialogs[0]);
    ExpectLoadZolDialog(window.Script().FileDialogs[1]);
    // The original file stays as loaded, and the copy holds the moved token.
    EXPECT_EQ(ReadBytes(path), kOnePlayer);
    EXPECT_EQ(ReadBytes(copy), kPlayerMoved);
    // The document is now called after the copy, and the board is not reloaded.
    EXPECT_EQ(window->FFileName, copy);
    EXPECT_EQ(Token(window, 0)->Left(), 138);
}

// ---- Save and Save As

TEST(SaveCommand, ALoadedDocumentIsSavedToItsPathWithoutADialog) {
    MainWindowFixture window;
    const AnsiString path = LoadedDocument(window);
    window->MoveToken(Token(window, 0), Token(window, 0)->Left() + 30, Token(window, 0)->Top());
    window->SetModified();
    // Three panels are set to other values first, to prove the save writes all three.
    window->SetStatus("Zol Modified", "x", "y");

    window->mnu_SaveZol->Action()->trigger();

    // A named document is saved with no dialog and no box.
    EXPECT_TRUE(window.Script().FileDialogs.empty());
    EXPECT_TRUE(window.Script().Boxes.empty());
    EXPECT_EQ(ReadBytes(path), kPlayerMoved);
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Zol saved");
    EXPECT_EQ(window.Panel(1), "HARBOUR");
    EXPECT_EQ(window.Panel(2), path);
}

TEST(SaveCommand, BeforeAnyMapAsksForANameAndWritesNothing) {
    MainWindowFixture window;
    const AnsiString chosen = window.Folder().File("nothing.zol");
    // The dialog is answered with a name, but nothing is written.
    window.Script().Files = {chosen};
    window->mnu_SaveZol->Action()->trigger();
    // Save still shows its dialog when no map is loaded.
    ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
    ExpectSaveZolDialog(window.Script().FileDialogs[0]);
    EXPECT_FALSE(FileExists(chosen));
    EXPECT_TRUE(window.Script().Boxes.empty());
    // The document gets no name, and the panels stay empty.
    EXPECT_EQ(window->FFileName, "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window.Panel(i), "");

    // An existing file of that name stays as it was.
    WriteBytes(chosen, "someone else's");
    window.Script().Files = {chosen};
    window->mnu_SaveZol->Action()->trigger();
    EXPECT_EQ(ReadBytes(chosen), "someone else's");
}

TEST(SaveCommand, ANewBoardGetsTheNameTypedWithZolAdded) {
    MainWindowFixture window;
    ChangedBoard(window);
    // The name is typed without an extension.
    window.Script().Files = {window.Folder().File("plan")};
    window->mnu_SaveZol->Action()->trigger();
    // ".zol" is added to the name.
    const AnsiString path = window.Folder().File("plan.zol");
    EXPECT_EQ(ReadBytes(path), kOnePlayer);
    EXPECT_EQ(window->FFileName, path);
    EXPECT_FALSE(window->FModified);
    EXPECT_EQ(window.Panel(0), "Zol saved");
    EXPECT_EQ(window.Panel(2), path);

    // From now on Save goes to that file without asking.
    window->MoveToken(Token(window, 0), Token(window, 0)->Left() + 30, Token(window, 0)->Top());
    window->SetModified();
    window->mnu_SaveZol->Action()->trigger();
    // Still only the first dialog: the second Save went to the file without asking.
    EXPECT_EQ(window.Script().FileDialogs.size(), 1u);
    EXPECT_EQ(ReadBytes(path), kPlayerMoved);
}

TEST(SaveAsCommand, AsksEvenForANamedDocumentAndRemembersTheName) {
    MainWindowFixture window;
    const AnsiString path = LoadedDocument(window);
    window->MoveToken(Token(window, 0), Token(window, 0)->Left() + 30, Token(window, 0)->Top());
    window->SetModified();
    const AnsiString other = window.Folder().File("other.zol");
    // The first Save As gets other.zol; the second is cancelled.
    window.Script().Files = {other, std::nullopt};

    window->mnu_SaveZolAs->Action()->trigger();
    EXPECT_EQ(ReadBytes(other), kPlayerMoved);
    // Save As writes only the new file; the loaded one is left as it was.
    EXPECT_EQ(ReadBytes(path), kOnePlayer);
    EXPECT_EQ(window->FFileName, other);
    EXPECT_EQ(window.Panel(2), other);

    window->mnu_SaveZolAs->Action()->trigger();
    auto& dialogs = window.Script().FileDialogs;
    ASSERT_EQ(dialogs.size(), 2u);
    ExpectSaveZolDialog(dialogs[0]);
    EXPECT_EQ(dialogs[0].FileName, "");
    ExpectSaveZolDialog(dialogs[1]);
    // The second Save As preselects the name saved last.
    EXPECT_EQ(dialogs[1].FileName, other);
    EXPECT_TRUE(window.Script().Boxes.empty());
}

TEST(SaveCommand, AFailedWriteShowsWhyAndChangesNothing) {
    MainWindowFixture window;
    ChangedBoard(window);
    const AnsiString folder = window.Folder().File("gone");
    QDir().mkpath(ToNativePath(folder));
    // The save gives the document a name in a folder, which is then deleted.
    window->SaveDocument(folder + "/board.zol");
    window->SetModified();
    QDir(ToNativePath(folder)).removeRecursively();
    const BoardView before = BoardView::Of(window);

    window->mnu_SaveZol->Action()->trigger();

    // Save goes to the remembered name, so no dialog opens.
    EXPECT_TRUE(window.Script().FileDialogs.empty());
    ASSERT_EQ(window.Script().Boxes.size(), 1u);
    // The failure is reported with ShowMessage, with the same prefix as the report from the
    // question.
    EXPECT_EQ(window.Script().Boxes[0].Kind, "ShowMessage");
    EXPECT_EQ(window.Script().Boxes[0].Text.rfind("Save zol : ", 0), 0u)
        << window.Script().Boxes[0].Text;
    // Nothing about the board changes, and it stays marked changed.
    EXPECT_EQ(BoardView::Of(window), before);
}

// ---- The menu and its shortcuts

TEST(TacticsMenu, ShortcutsAndMenuClicksRunTheCommands) {
    struct Case {
        const char* name;
        std::function<void(MainWindowFixture&)> use;
        TFileDialog::Kind kind;
        const char* title;
    };
    // Returns an action that sends one key with the given modifiers, Ctrl unless another is given,
    // to the window's client widget.
    auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        return [k, modifiers](MainWindowFixture& w) {
            QTest::keyClick(w->ClientWidget(), k, modifiers);
        };
    };
    // Opens the Tactics menu in the menu bar and clicks the item, both with the mouse.
    auto menu = [](TMenuItem* TDlgKelvoran::*item) {
        return [item](MainWindowFixture& w) {
            QMenu* popup = OpenMenuWithTheMouse(w->MenuBar(), "Tactics");
            ASSERT_NE(popup, nullptr);
            QAction* action = (w.Form().*item)->Action();
            // Clicks the middle of the item's rectangle in the open popup, as a mouse would.
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
        };
    };
    // Each case is a way to run a command and the kind and title of the dialog it must show.
    const Case cases[] = {
        {"Ctrl+N", key(Qt::Key_N), TFileDialog::Kind::Open, "New Zol: Select map"},
        {"Ctrl+L", key(Qt::Key_L), TFileDialog::Kind::Open, ""},
        {"Ctrl+S", key(Qt::Key_S), TFileDialog::Kind::Save, ""},
        // The keys other programs use, beside the window's own.
        {"Ctrl+O", key(Qt::Key_O), TFileDialog::Kind::Open, ""},
        {"Ctrl+Shift+S", key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier),
         TFileDialog::Kind::Save, ""},
        {"New...", menu(&TDlgKelvoran::mnu_NewZol), TFileDialog::Kind::Open, "New Zol: Select map"},
        {"Load Zol", menu(&TDlgKelvoran::mnu_Loadzol), TFileDialog::Kind::Open, ""},
        {"Save Zol", menu(&TDlgKelvoran::mnu_SaveZol), TFileDialog::Kind::Save, ""},
        {"Save Zol As", menu(&TDlgKelvoran::mnu_SaveZolAs), TFileDialog::Kind::Save, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture window;
        // Keys only reach the window once it is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window->Handle()));
        // A single cancelled dialog, so the command ends without a change.
        window.Script().Files = {std::nullopt};
        c.use(window);
        // Exactly one dialog: a key or click ran its command once.
        ASSERT_EQ(window.Script().FileDialogs.size(), 1u);
        EXPECT_EQ(window.Script().FileDialogs[0].DialogKind, c.kind);
        EXPECT_EQ(window.Script().FileDialogs[0].Title, c.title);
    }
}

// ---- Qt's own file dialogs

namespace {

// Plays the user's part in Qt's real dialogs. Each step waits until a modal window of its kind is
// the active one and then acts on it; a step may open a further box, whose own step then runs
// while the first one waits. A modal window that no step expects fails the test and is closed, so
// the test goes on.
class RealDialogs {
public:
    // Puts Qt's real interaction in place for this object's lifetime and keeps the one it
    // replaces. A 5 ms timer polls for the modal window that the next step expects.
    RealDialogs() : FPrevious(Application->SetInteraction(std::make_unique<TQtInteraction>())) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    // A step still queued at the end means its dialog never opened, which fails the test. The
    // earlier interaction is put back last.
    ~RealDialogs() {
        FTimer.stop();
        EXPECT_TRUE(FSteps.empty()) << FSteps.size() << " dialog step(s) never ran";
        Application->SetInteraction(std::move(FPrevious));
    }
    // Queues a step that fits when the active modal window is a Dialog, and runs act on it cast to
    // that type. Steps run in the order they were queued.
    template <class Dialog> void Then(std::function<void(Dialog&)> act) {
        FSteps.push_back({[](QWidget* modal) { return qobject_cast<Dialog*>(modal) != nullptr; },
                          [act](QWidget* modal) { act(*qobject_cast<Dialog*>(modal)); }});
    }

private:
    // Fits tells whether a window is the one this step expects; Act plays the user's part on it.
    struct Step {
        std::function<bool(QWidget*)> Fits;
        std::function<void(QWidget*)> Act;
    };

    // Runs every 5 ms while a command's modal loop is open.
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        // No window, a hidden one, or one a step is already acting on: nothing to do yet.
        if (!modal || !modal->isVisible() || std::count(FBusy.begin(), FBusy.end(), modal))
            return;
        // Keys go where a user's would only once the window is active; a box opened from inside
        // another dialog may need to be asked.
        if (!modal->isActiveWindow()) {
            // activateWindow is asked once for each new window; after that its FWaits counter
            // counts the polls.
            if (modal != FWaitingFor) {
                FWaitingFor = modal;
                FWaits = 0;
                modal->activateWindow();
            }
            // After 40 polls, about 200 ms, the step acts on the window even though it never
            // became active.
            if (++FWaits < 40)
                return;
        }
        // Only the step at the front may act, so dialogs have to come in the queued order.
        if (!FSteps.empty() && FSteps.front().Fits(modal)) {
            FMismatches = 0;
            Step step = FSteps.front();
            FSteps.pop_front();
            // The window is marked busy, so later polls skip it while its step runs.
            FBusy.push_back(modal);
            // The step runs from a timer of its own: a timer is not fired again while its own
            // handler still runs, and this one must go on polling for boxes the step opens.
            QPointer<QWidget> target(modal);
            // FContext is the context object: if this RealDialogs is destroyed before the timer
            // fires, Qt drops the call.
            QTimer::singleShot(0, &FContext, [this, step, target, modal] {
                // The QPointer is null if the window was deleted before the step got to run.
                if (target)
                    step.Act(target);
                // The raw pointer is kept only to find the busy entry again; it is not
                // dereferenced.
                FBusy.erase(std::find(FBusy.begin(), FBusy.end(), modal));
            });
            return;
        }
        // Give a window that is still on its way out a moment before calling it unexpected.
        if (++FMismatches < 400)
            return;
        FMismatches = 0;
        ADD_FAILURE() << "unexpected dialog: " << modal->metaObject()->className() << " \""
                      << modal->windowTitle().toStdString() << "\"";
        // A dialog is rejected and any other window closed, so the command's modal loop ends and
        // the test can go on.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }

    // The interaction replaced in the constructor, returned in the destructor.
    std::unique_ptr<TInteraction> FPrevious;
    // Only a context for the step timers, so they stop with this object.
    QObject FContext;
    QTimer FTimer;
    // Steps not yet run, in the order their dialogs are expected.
    std::deque<Step> FSteps;
    // Windows a running step is acting on; a window whose step opens another box stays here while
    // that box's step runs.
    std::vector<QWidget*> FBusy;
    // Polls in a row that found an active window no step expects.
    int FMismatches = 0;
    // The inactive window last asked to activate, with FWaits counting the polls spent waiting for
    // it.
    QWidget* FWaitingFor = nullptr;
    int FWaits = 0;
};

} // namespace

namespace {

// Looks for the name field of Qt's own file dialog by its object name. The EXPECT fails the test
// if it is gone, but nullptr is still returned, which some callers dereference.
QLineEdit* NameField(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    EXPECT_NE(edit, nullptr);
    return edit;
}

// Types a name over whatever the name field holds, and presses Return.
void TypeName(QFileDialog& dialog, const AnsiString& name) {
    // Without a name field there is nothing to type into; the failure is already recorded.
    QLineEdit* edit = NameField(dialog);
    if (!edit)
        return;
    edit->setFocus();
    // Ctrl+A selects what the field holds, so the first typed character replaces it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Characters without a key of their own arrive as a keyboard layout sends them: a key event
    // that carries the character as its text.
    for (const QChar ch : ToNativePath(name)) {
        // ASCII characters are sent as key clicks; anything else as a key event of unknown key
        // that carries the character as its text.
        if (ch.unicode() < 0x80)
            QTest::keyClick(edit, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Return accepts the dialog, just as a user would.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Resolves links and "..", so two spellings of one folder compare equal; a path that does not
// exist gives an empty string.
std::string Canonical(const QString& path) {
    return QFileInfo(path).canonicalFilePath().toStdString();
}

// The filters as Qt shows them, "pattern (pattern)"; the first must be the selected one, and
// suffix is added to a name typed without an extension.
void ExpectFilters(QFileDialog& dialog, const QStringList& filters, const QString& suffix) {
    EXPECT_EQ(dialog.nameFilters(), filters);
    EXPECT_EQ(dialog.selectedNameFilter(), filters.first());
    EXPECT_EQ(dialog.defaultSuffix(), suffix);
}

} // namespace

TEST(RealFileDialogs, SaveAsAddsZolAndAsksBeforeReplacing) {
    MainWindowFixture window;
    ChangedBoard(window);
    const AnsiString plan = window.Folder().File("plan.zol");
    // The filter "*.zol|*.zol|*.*|*.*" as Qt's dialog shows it; "*.*" becomes the pattern "*".
    const QStringList zolFilters = {"*.zol (*.zol)", "*.* (*)"};
    {
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
            // Qt asks before replacing a file unless this option is set.
            EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
            ExpectFilters(dialog, zolFilters, "zol");
            // Typed without an extension; the dialog's default suffix adds ".zol".
            TypeName(dialog, window.Folder().File("plan"));
        });
        // The command's modal loop runs here while the timer plays the steps; the block's end
        // checks that every step ran.
        window->mnu_SaveZolAs->Action()->trigger();
    }
    EXPECT_EQ(ReadBytes(plan), kOnePlayer);
    EXPECT_EQ(window->FFileName, plan);

    // The token is moved so the file and the board differ, and a later write can be seen in the
    // bytes.
    window->MoveToken(Token(window, 0), Token(window, 0)->Left() + 30, Token(window, 0)->Top());
    window->SetModified();
    {
        // The dialog comes back in the same folder with the same name; No to replacing keeps
        // it open, and cancelling it then leaves the file alone.
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(Canonical(dialog.directory().absolutePath()),
                      Canonical(ToNativePath(window.Folder().Path())));
            EXPECT_EQ(NameField(dialog)->text(), QString("plan.zol"));
            // Return accepts the preselected name, an existing file, so Qt asks whether to replace
            // it.
            QTest::keyClick(NameField(dialog), Qt::Key_Return);
        });
        user.Then<QMessageBox>([](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains("plan.zol")) << box.text().toStdString();
            // No to replacing keeps the file dialog open for another name.
            QTest::mouseClick(static_cast<QWidget*>(box.button(QMessageBox::No)), Qt::LeftButton);
        });
        user.Then<QFileDialog>(
            [](QFileDialog& dialog) { QTest::keyClick(NameField(dialog), Qt::Key_Escape); });
        window->mnu_SaveZolAs->Action()->trigger();
    }
    EXPECT_EQ(ReadBytes(plan), kOnePlayer);
    // The board is still marked changed, since nothing was saved.
    EXPECT_TRUE(window->FModified);
    {
        RealDialogs user;
        user.Then<QFileDialog>(
            [](QFileDialog& dialog) { QTest::keyClick(NameField(dialog), Qt::Key_Return); });
        user.Then<QMessageBox>([](QMessageBox& box) {
            // Yes replaces the file, and the save goes ahead.
            QTest::mouseClick(static_cast<QWidget*>(box.button(QMessageBox::Yes)), Qt::LeftButton);
        });
        window->mnu_SaveZolAs->Action()->trigger();
    }
    EXPECT_EQ(ReadBytes(plan), kPlayerMoved);
    EXPECT_FALSE(window->FModified);
}

// A name typed without an extension gets the extension of the filter the user picked, and the
// question about replacing a file asks about that name.
TEST(RealFileDialogs, ExportAddsThePickedFiltersExtension) {
    MainWindowFixture window;
    // The map is loaded but no token is placed; the picture is what is exported.
    ASSERT_TRUE(window->LoadMap(window.Folder().AddMap("harbour.bmp", 60, 40)));
    const AnsiString bmp = window.Folder().File("board.bmp");
    // A file that is not a picture, already under the name the export will use.
    WriteBytes(bmp, "yesterday's picture");
    {
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            // JPEG is offered first, so a bare name gets ".jpg" unless the user picks another
            // filter.
            ExpectFilters(dialog, {"*.jpg (*.jpg)", "*.bmp (*.bmp)", "*.png (*.png)", "*.* (*)"},
                          "jpg");
            auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            types->setFocus();
            // Down moves to the second filter, which makes bmp the default suffix.
            QTest::keyClick(types, Qt::Key_Down);
            EXPECT_EQ(dialog.selectedNameFilter(), QString("*.bmp (*.bmp)"));
            EXPECT_EQ(dialog.defaultSuffix(), QString("bmp"));
            TypeName(dialog, window.Folder().File("board"));
        });
        user.Then<QMessageBox>([](QMessageBox& box) {
            // The replace question names the file with the picked filter's extension.
            EXPECT_TRUE(box.text().contains("board.bmp")) << box.text().toStdString();
            QTest::mouseClick(static_cast<QWidget*>(box.button(QMessageBox::Yes)), Qt::LeftButton);
        });
        window->mnu_SaveAsImage->Action()->trigger();
    }
    // "BM" starts every BMP file, so the old bytes were replaced by a real bitmap.
    EXPECT_EQ(ReadBytes(bmp).substr(0, 2), "BM");
    // The jpg extension of the first filter was not used.
    EXPECT_FALSE(QFileInfo::exists(ToNativePath(window.Folder().File("board.jpg"))));
    EXPECT_EQ(window.Panel(0), "Image saved");
}

TEST(RealFileDialogs, LoadRefusesAMissingFileAndOpensAnExistingOne) {
    MainWindowFixture window;
    window.Folder().AddMap("harbour.bmp", 60, 40);
    const AnsiString path = window.Folder().File("board.zol");
    WriteBytes(path, kOnePlayer);
    {
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
            // ExistingFile makes Qt itself refuse a name that does not exist.
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
            ExpectFilters(dialog, {"*.zol (*.zol)", "*.* (*)"}, "zol");
            // A bare name that exists neither with nor without ".zol".
            TypeName(dialog, window.Folder().File("missing"));
        });
        // Qt's own refusal of a name that does not exist; the dialog then stays open.
        user.Then<QMessageBox>([](QMessageBox& box) {
            EXPECT_TRUE(box.text().contains("missing")) << box.text().toStdString();
            // Escape closes the refusal; the file dialog stays open for the next step.
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        user.Then<QFileDialog>(
            [&](QFileDialog& dialog) { TypeName(dialog, window.Folder().File("board")); });
        window->mnu_Loadzol->Action()->trigger();
    }
    EXPECT_EQ(window->FFileName, path);
    ASSERT_EQ(window->FItems->Count(), 1);
    // The loaded token is at its usual window position: the file's 100 plus 8.
    EXPECT_EQ(Token(window, 0)->Left(), 108);
    EXPECT_EQ(window.Panel(0), "Zol loaded");
}

// A map name of a megabyte would take the box minutes to lay out: it shows what a screen holds.
TEST(RealFileDialogs, AMessageAboutAHugeMapNameShowsWhatAScreenCanHold) {
    MainWindowFixture window;
    // 1 << 20 = 1,048,576 letters as the map name.
    const std::string name(1 << 20, 'A');
    const AnsiString board = window.Folder().File("huge.zol");
    // Header, version, map name and "0" count, each ended by NUL; no map of that name exists, so
    // loading fails.
    WriteBytes(board, "KELVORAN\0"
                      "1.0\0"s +
                          name +
                          "\0"
                          "0\0"s);
    {
        RealDialogs user;
        user.Then<QMessageBox>([&](QMessageBox& box) {
            const QString text = box.text();
            EXPECT_TRUE(text.startsWith("Map does not exist - AAAA"));
            // The long map name is cut, so the message text is 8193 characters, ending in an
            // ellipsis.
            EXPECT_EQ(text.size(), 8193);
            EXPECT_TRUE(text.endsWith(QChar(0x2026)));
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        // LoadDocument is called directly, with no dialog in front of it.
        window->LoadDocument(board);
    }
    // The failed load gives the document no name.
    EXPECT_EQ(window->FFileName, "");
}

TEST(RealFileDialogs, NewStartsAmongTheMapsThenWhereTheLastMapWasChosen) {
    MainWindowFixture window;
    window.Folder().AddMap("harbour.bmp", 60, 40);
    const AnsiString other = window.Folder().File("other");
    QDir().mkpath(ToNativePath(other));
    WriteBytes(other + "/pic.bmp", BitmapBytes(30, 20));
    // The gif is typed by name later; its content is never read.
    WriteBytes(other + "/photo.gif", "not looked at");
    {
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QString("New Zol: Select map"));
            EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
            // The first dialog opens in the maps folder.
            EXPECT_EQ(Canonical(dialog.directory().absolutePath()),
                      Canonical(ToNativePath(window.Folder().MapsPath())));
            ExpectFilters(dialog,
                          {"*.bmp (*.bmp)", "*.png (*.png)", "*.jpg (*.jpg *.jpeg)", "*.* (*)"},
                          "bmp");
            // Typed without an extension; ".bmp" is added, and the picture outside the maps folder
            // is accepted.
            TypeName(dialog, other + "/pic");
        });
        window->mnu_NewZol->Action()->trigger();
    }
    EXPECT_EQ(window->MapName(), "pic");
    {
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            // The second dialog opens in the folder of the last picture, with its name
            // preselected.
            EXPECT_EQ(Canonical(dialog.directory().absolutePath()), Canonical(ToNativePath(other)));
            EXPECT_EQ(NameField(dialog)->text(), QString("pic.bmp"));
            // A gif is refused by its name, before any bytes are read.
            TypeName(dialog, other + "/photo.gif");
        });
        user.Then<QMessageBox>([](QMessageBox& box) {
            // The refusal is a box titled with the application's name.
            EXPECT_EQ(box.text(), QString("Can only load BMP images"));
            EXPECT_EQ(box.windowTitle(), QString("Kelvoran"));
            QTest::keyClick(&box, Qt::Key_Return);
        });
        window->mnu_NewZol->Action()->trigger();
    }
    // After the refusal the board keeps the map and the 30 pixel picture from before.
    EXPECT_EQ(window->MapName(), "pic");
    EXPECT_EQ(window->MainImage->Width(), 30);
}

namespace {

// The names the dialog's file list shows for its current folder and filter.
QStringList ListedNames(QFileDialog& dialog) {
    // Empty if the dialog has no list view or it has no model yet.
    QStringList names;
    // The list view of Qt's own dialog, found by its object name.
    auto* view = dialog.findChild<QAbstractItemView*>("listView");
    if (!view || !view->model())
        return names;
    // The view's root index is the folder the dialog shows; each row under it is one listed file.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorted, so the comparison does not depend on the order the folder is read in.
    names.sort();
    return names;
}

} // namespace

TEST(RealFileDialogs, LoadListsNamesWithoutADotUnderEveryFile) {
    MainWindowFixture window;
    const AnsiString folder = window.Folder().File("boards");
    QDir().mkpath(ToNativePath(folder));
    // A board, a file with no dot in its name, and a picture, in a folder of their own.
    for (const char* name : {"plan.zol", "notes", "map.bmp"})
        WriteBytes(folder + "/" + name, "x");
    // The Load dialog is made to open in that folder.
    window->OpenDialog_zol->InitialDir = folder;
    {
        RealDialogs user;
        user.Then<QFileDialog>([&](QFileDialog& dialog) {
            const QStringList zolOnly = {"plan.zol"};
            // qWaitFor, because the file list fills in after the dialog is shown.
            EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(dialog) == zolOnly; }))
                << ListedNames(dialog).join(' ').toStdString();
            // The "every file" filter lists the file with no dot too.
            dialog.selectNameFilter("*.* (*)");
            const QStringList every = {"map.bmp", "notes", "plan.zol"};
            EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(dialog) == every; }))
                << ListedNames(dialog).join(' ').toStdString();
            // Escape cancels the dialog, so nothing is loaded.
            QTest::keyClick(NameField(dialog), Qt::Key_Escape);
        });
        window->mnu_Loadzol->Action()->trigger();
    }
}

TEST(RealFileDialogs, ACyrillicNameIsSavedAsTypedAndShownAsItIs) {
    MainWindowFixture window;
    ChangedBoard(window);
    // "тактика": typed into Qt's own dialog, it reaches the file system as it is.
    const AnsiString name = "\xD1\x82\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB8\xD0\xBA\xD0\xB0";
    // The expected path: the typed name plus ".zol".
    const AnsiString path = window.Folder().File(name + ".zol");
    {
        RealDialogs user;
        user.Then<QFileDialog>(
            [&](QFileDialog& dialog) { TypeName(dialog, window.Folder().File(name)); });
        window->mnu_SaveZolAs->Action()->trigger();
    }
    EXPECT_EQ(ReadBytes(path), kOnePlayer);
    EXPECT_EQ(window->FFileName, path);
    // The panel shows the same path the file system has, not a converted form of it.
    EXPECT_EQ(DisplayToQString(window.Panel(2)), ToNativePath(path));
    // Exactly one .zol file exists in the folder, and its name is the UTF-8 name typed.
    const QStringList entries =
        QDir(ToNativePath(window.Folder().Path())).entryList({"*.zol"}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(entries, QStringList{QString::fromUtf8(name) + ".zol"});

    // A message names the file as it is, not as "???????".
    WriteBytes(path, "KELVO");
    {
        // The file now holds too few bytes to be a board, so loading it fails with a message that
        // names it.
        RealDialogs user;
        user.Then<QFileDialog>(
            [&](QFileDialog& dialog) { TypeName(dialog, window.Folder().File(name)); });
        user.Then<QMessageBox>([&](QMessageBox& box) {
            // The message gives the path with its Cyrillic letters intact.
            EXPECT_EQ(box.text(), "Corrupt file - " + ToNativePath(path));
            QTest::keyClick(&box, Qt::Key_Return);
        });
        window->mnu_Loadzol->Action()->trigger();
    }
}
