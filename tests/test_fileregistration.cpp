// File type registration at start: the keys in the registry store after each kind of start, the
// question about another program's association, the desktop entries, and a start whose
// registration fails.
#include "scopedenv.h"
#include "testsupport.h"

#include "io/ansi.h"
#include "io/registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>

namespace {

// The box text must match this exactly; every question a start asks is compared against it.
const AnsiString kQuestion = "Kelvoran zol files (.zol) are currently associated with another "
                             "application. Restore association?";
// A value that is never written: Plant only creates a key marked with it and gives that key no
// default value.
constexpr char kKeyOnly[] = "<key only>";
// What Snapshot reports when a key cannot be opened, so that an absent key differs from one with
// an empty value.
constexpr char kNoKey[] = "<no key>";

// The ten keys Snapshot reads, the same for both suffixes, whatever a case has planted.
const char* const kKeys[] = {
    "\\.zol",
    "\\Kelvoran.zol",
    "\\Kelvoran.zol\\DefaultIcon",
    "\\Kelvoran.zol\\Shell\\Open",
    "\\Kelvoran.zol\\Shell\\Open\\Command",
    "\\.zlp",
    "\\Kelvoran.zlp",
    "\\Kelvoran.zlp\\DefaultIcon",
    "\\Kelvoran.zlp\\Shell\\Open",
    "\\Kelvoran.zlp\\Shell\\Open\\Command",
};

using KeyValues = std::map<AnsiString, AnsiString>;

// The keys of a complete registration; "$EXE" stands for the program's full path.
const KeyValues kRegistered = {
    {"\\.zol", "Kelvoran.zol"},
    {"\\Kelvoran.zol", "Kelvoran tactics file"},
    {"\\Kelvoran.zol\\DefaultIcon", "$EXE"},
    {"\\Kelvoran.zol\\Shell\\Open", "Open tactics file with Kelvoran"},
    {"\\Kelvoran.zol\\Shell\\Open\\Command", "\"$EXE\" \"%1\""},
    {"\\.zlp", "Kelvoran.zlp"},
    {"\\Kelvoran.zlp", "Kelvoran tactics file"},
    {"\\Kelvoran.zlp\\DefaultIcon", "$EXE"},
    {"\\Kelvoran.zlp\\Shell\\Open", "Open tactics file with Kelvoran"},
    {"\\Kelvoran.zlp\\Shell\\Open\\Command", "\"$EXE\" \"%1\""},
};

// Returns a copy of values in which each key of changes is overwritten or added, e.g. kRegistered
// with one key changed.
KeyValues With(KeyValues values, const KeyValues& changes) {
    for (const auto& [key, value] : changes)
        values[key] = value;
    return values;
}

// The search resumes after the inserted text, so a replacement that contains from, such as "\\" to
// "\\\\", is not replaced again.
AnsiString Replace(AnsiString text, const AnsiString& from, const AnsiString& to) {
    for (std::size_t at = text.find(from); at != AnsiString::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Creates each key in the classes root. An ASSERT failure returns only from this helper, not from
// the calling test.
void Plant(const KeyValues& values) {
    for (const auto& [key, value] : values) {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        ASSERT_TRUE(reg.OpenKey(key, true)) << key;
        if (value != kKeyOnly)
            reg.WriteString("", value);
    }
}

// The default value of every key the registration writes, as a fresh wrapper reads it.
KeyValues Snapshot(const AnsiString& exeName) {
    // Keyed by std::map, so entries come out sorted by key whatever order kKeys has.
    KeyValues values;
    for (const char* key : kKeys) {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        AnsiString value = kNoKey;
        // OpenKey with false does not create the key, so a missing key stays kNoKey.
        if (reg.OpenKey(key, false)) {
            try {
                // A default value that is not a string throws, and the exception's message is
                // recorded in angle brackets instead.
                value = reg.ReadString("");
            } catch (const ERegistryException& e) {
                value = "<" + e.Message + ">";
            }
        }
        // Puts "$EXE" back in place of the program path, so expectations do not depend on the
        // temporary folder.
        values[key] = Replace(value, exeName, "$EXE");
    }
    return values;
}

// One "key = value" line per entry, so a failing comparison shows the whole table line by line.
std::string Describe(const KeyValues& values) {
    std::string text;
    for (const auto& [key, value] : values)
        text += key + " = " + value + "\n";
    return text;
}

// Returns "<missing>" when the file cannot be opened, which keeps it apart from an empty file.
std::string ReadFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// The Exec line of the program's desktop entry, "<missing>" without one.
std::string DesktopExec(const QString& dataHome) {
    // The program writes this entry under XDG_DATA_HOME, which the fixture points at FData.
    const std::string entry = ReadFile(dataHome + "/applications/kelvoran-files.desktop");
    // The search includes the newline, so an Exec line is found only after another line, and
    // "TryExec=" is never taken for it.
    const std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos)
        return "<missing>";
    // The value starts 6 characters past the newline. If no newline ends it, find gives npos and
    // substr takes the rest of the file.
    return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

// A start of the program: the main window made as the program makes it, in a program folder of
// its own, with the answers to its questions given before it asks them.
class Start {
public:
    // Answers and parameters are set before the form exists, because the constructor and
    // AfterConstruction are where registration runs and asks.
    Start(const std::vector<int>& answers, std::vector<AnsiString> params = {}) {
        FScript->Answers.assign(answers.begin(), answers.end());
        Application->SetParams(std::move(params));
        FForm = new TDlgKelvoran(Application);
        // Called by hand to finish construction as the program does, after the form has its owner.
        FForm->AfterConstruction();
        FForm->Show();
    }
    ~Start() {
        delete FForm;
        // Clears the parameters so the next Start or test does not open the previous board.
        Application->SetParams({});
    }
    // Copying would delete the same form twice, since FForm is a plain owning pointer.
    Start(const Start&) = delete;
    Start& operator=(const Start&) = delete;

    TDlgKelvoran* operator->() { return FForm; }
    ScriptedInteraction& Script() { return *FScript; }

private:
    // Declared before FForm and so built before it; the scripted answers are in place when the
    // form asks.
    ScriptedScope FScript;
    TDlgKelvoran* FForm = nullptr;
};

// Every test has its own registry store and desktop data folder.
class FileRegistrationTest : public ::testing::Test {
protected:
    // Built first: the members below it take their paths from FDir.
    QTemporaryDir FDir;
    // Only the path is set here; the "store" folder is not created, and the first registration
    // write makes it.
    QString FStore = FDir.path() + "/store/classes_root.reg";
    QString FData = FDir.path() + "/data";
    // Both variables are set while the fixture is built, before any Start, so every registry write
    // of the test goes to FStore.
    ScopedEnv FStoreEnv{"KELVORAN_REGISTRY", FStore};
    ScopedEnv FDataEnv{"XDG_DATA_HOME", FData};
    ProgramFolder FFolder;
    // The path the program is taken to run from; Snapshot and the desktop checks replace it with
    // "$EXE".
    AnsiString FExe = FFolder.File("kelvoran");

    // A tactics file with an empty board on a map that exists.
    AnsiString TacticsFile() {
        // The map is 40 by 30; the failed-registration test checks the width of 40 on the loaded
        // board.
        FFolder.AddMap("HARBOUR.bmp", 40, 30);
        const AnsiString path = FFolder.File("board.zol");
        // The explicit length of 23 keeps the embedded NULs and leaves out the literal's own
        // terminator.
        WriteBytes(path, std::string("KELVORAN\0"
                                     "1.0\0"
                                     "HARBOUR\0"
                                     "0\0",
                                     23));
        return path;
    }
};

TEST_F(FileRegistrationTest, StartsOnEveryKindOfRegistry) {
    // One row per registry state found at start. Each is planted on an empty store and then
    // started Starts times.
    struct Case {
        const char* Name;
        KeyValues Planted;
        std::vector<int> Answers; // one per start that asks
        int Starts;
        int Questions;
        KeyValues Expected;
        bool StoreUnchanged;
        const char* Exec; // the desktop entry's Exec line afterwards
    };
    // Unless a case plants something else, Expected is kRegistered. Only the "No" case leaves the
    // store untouched.
    const Case cases[] = {
        {"first start", {}, {}, 1, 0, kRegistered, false, "$EXE %f"},
        {"our type in capitals",
         {{"\\.zol", "KELVORAN.ZOL"}},
         {},
         1,
         0,
         kRegistered,
         false,
         "$EXE %f"},
        {"empty default value", {{"\\.zol", ""}}, {}, 1, 0, kRegistered, false, "$EXE %f"},
        {"no default value", {{"\\.zol", kKeyOnly}}, {}, 1, 0, kRegistered, false, "$EXE %f"},
        {"another type, Yes",
         {{"\\.zol", "Other.Type"}},
         {IDYES},
         1,
         1,
         kRegistered,
         false,
         "$EXE %f"},
        {"another type, Yes, our type key kept",
         {{"\\.zol", "Other.Type"},
          {"\\Kelvoran.zol", "Mine"},
          {"\\Kelvoran.zol\\Shell\\Open\\Command", "\"/bin/sh\" \"%1\""}},
         {IDYES},
         1,
         1,
         With(kRegistered, {{"\\Kelvoran.zol", "Mine"},
                            {"\\Kelvoran.zol\\DefaultIcon", kNoKey},
                            {"\\Kelvoran.zol\\Shell\\Open", ""},
                            {"\\Kelvoran.zol\\Shell\\Open\\Command", "\"/bin/sh\" \"%1\""}}),
         false,
         "/bin/sh %f"},
        {"another type, No, and again at the next start",
         {{"\\.zol", "Other.Type"}, {"\\.zlp", "Other.zlp"}},
         {IDNO, IDNO},
         2,
         2,
         With(kRegistered, {{"\\.zol", "Other.Type"},
                            {"\\Kelvoran.zol", kNoKey},
                            {"\\Kelvoran.zol\\DefaultIcon", kNoKey},
                            {"\\Kelvoran.zol\\Shell\\Open", kNoKey},
                            {"\\Kelvoran.zol\\Shell\\Open\\Command", kNoKey},
                            {"\\.zlp", "Other.zlp"},
                            {"\\Kelvoran.zlp", kNoKey},
                            {"\\Kelvoran.zlp\\DefaultIcon", kNoKey},
                            {"\\Kelvoran.zlp\\Shell\\Open", kNoKey},
                            {"\\Kelvoran.zlp\\Shell\\Open\\Command", kNoKey}}),
         true,
         "<missing>"},
        {".zlp of another type taken over",
         {{"\\.zlp", "Other.zlp"}},
         {},
         1,
         0,
         kRegistered,
         false,
         "$EXE %f"},
        {"a type key naming another program that exists stays",
         {{"\\.zol", "Kelvoran.zol"},
          {"\\Kelvoran.zol", "Kelvoran tactics file"},
          {"\\Kelvoran.zol\\DefaultIcon", "/bin/sh"},
          {"\\Kelvoran.zol\\Shell\\Open", "Open tactics file with Kelvoran"},
          {"\\Kelvoran.zol\\Shell\\Open\\Command", "\"/bin/sh\" \"%1\""}},
         {},
         1,
         0,
         With(kRegistered, {{"\\Kelvoran.zol\\DefaultIcon", "/bin/sh"},
                            {"\\Kelvoran.zol\\Shell\\Open\\Command", "\"/bin/sh\" \"%1\""}}),
         false,
         "/bin/sh %f"},
        // Double-clicking a board would start nothing: the key is filled as on a first start.
        {"a type key naming a program that is gone is filled again",
         {{"\\.zol", "Kelvoran.zol"},
          {"\\Kelvoran.zol", "Mine"},
          {"\\Kelvoran.zol\\DefaultIcon", "/old/kelvoran"},
          {"\\Kelvoran.zol\\Shell\\Open", "Open it"},
          {"\\Kelvoran.zol\\Shell\\Open\\Command", "\"/old/kelvoran\" \"%1\""}},
         {},
         1,
         0,
         kRegistered,
         false,
         "$EXE %f"},
        {"a .zlp type key naming a program that is gone, without quotes",
         {{"\\Kelvoran.zlp", "Kelvoran tactics file"},
          {"\\Kelvoran.zlp\\Shell\\Open\\Command", "/old/kelvoran %1"}},
         {},
         1,
         0,
         kRegistered,
         false,
         "$EXE %f"},
    };
    // Every case starts from no store and no desktop data, so nothing is carried over from the
    // case before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(FStore);
        QDir(FData).removeRecursively();
        // Plant writes through the program's registry wrapper, so before already holds the planted
        // keys.
        Plant(c.Planted);
        const std::string before = ReadFile(FStore);
        std::vector<AskedBox> boxes;
        for (int i = 0; i < c.Starts; ++i) {
            // Start i gets answer i alone. A start with no scripted answer is given an empty list.
            Start start(i < static_cast<int>(c.Answers.size()) ? std::vector<int>{c.Answers[i]}
                                                               : std::vector<int>{});
            EXPECT_TRUE(start->Showing());
            // An empty list shows that each given answer was used by its own start.
            EXPECT_TRUE(start.Script().Answers.empty());
            boxes.insert(boxes.end(), start.Script().Boxes.begin(), start.Script().Boxes.end());
        }
        // ASSERT stops the whole test here, not just the case; a wrong count would make the box
        // checks below misleading.
        ASSERT_EQ(static_cast<int>(boxes.size()), c.Questions);
        for (const AskedBox& box : boxes) {
            EXPECT_EQ(box.Kind, "MessageBox");
            EXPECT_EQ(box.Text, kQuestion);
            EXPECT_EQ(box.Caption, "File Association");
            EXPECT_EQ(box.Flags, MB_YESNO);
        }
        // Both sides go through Describe, so the failure message lists every key of both tables.
        EXPECT_EQ(Describe(Snapshot(FExe)), Describe(c.Expected));
        // Only the "No" case checks this: declining must not rewrite the store file at all, not
        // even with the same keys.
        if (c.StoreUnchanged) {
            EXPECT_EQ(ReadFile(FStore), before);
        }
        // "$EXE" becomes the real path; "<missing>" is passed through unchanged, as the "No" case
        // expects.
        EXPECT_EQ(DesktopExec(FData), Replace(c.Exec, "$EXE", FExe));
    }
}

TEST_F(FileRegistrationTest, AFirstStartWritesTheKeysInOrder) {
    { Start start({}); }
    // The store writes backslashes doubled inside a quoted value, so the expected path is doubled
    // the same way.
    const AnsiString e = Replace(FExe, "\\", "\\\\");
    // The sections one type key gets: its description, its icon, a Shell key without a value, its
    // Open verb, and its quoted command.
    auto keys = [&e](const char* type) {
        return "\n[\\" + AnsiString(type) + "]\n@=sz:\"Kelvoran tactics file\\x00\"\n" + "\n[\\" +
               type + "\\DefaultIcon]\n@=sz:\"" + e + "\\x00\"\n" + "\n[\\" + type + "\\Shell]\n" +
               "\n[\\" + type + "\\Shell\\Open]\n@=sz:\"Open tactics file with Kelvoran\\x00\"\n" +
               "\n[\\" + type + "\\Shell\\Open\\Command]\n@=sz:\"\\\"" + e +
               "\\\" \\\"%1\\\"\\x00\"\n";
    };
    // The file starts with the header and a comment line. Each key section follows a blank line,
    // and string values end in a written \x00.
    EXPECT_EQ(ReadFile(FStore), "KELVORAN-REGISTRY 1\n; The HKEY_CLASSES_ROOT keys of this user.\n"
                                "\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n" +
                                    keys("Kelvoran.zol") +
                                    "\n[\\.zlp]\n@=sz:\"Kelvoran.zlp\\x00\"\n" +
                                    keys("Kelvoran.zlp"));
    // The MIME package under the data home gives both suffixes a glob of weight 60.
    const std::string package = ReadFile(FData + "/mime/packages/kelvoran.xml");
    EXPECT_NE(package.find("<glob pattern=\"*.zol\" weight=\"60\"/>"), std::string::npos)
        << package;
    EXPECT_NE(package.find("<glob pattern=\"*.zlp\" weight=\"60\"/>"), std::string::npos)
        << package;
}

// A double-clicked board opens even when the registration cannot be done: the error is shown
// first, as the application shows every error, and then the board.
TEST_F(FileRegistrationTest, AFailedRegistrationShowsTheErrorAndStillOpensTheBoard) {
    // Each case breaks the registration in one way before a start that opens a board given on the
    // command line.
    struct Case {
        const char* Name;
        std::function<void(const QString& store)> Prepare;
        const char* Message; // "$STORE" and "$ASIDE" stand for the store and its renamed copy
        bool MovedAside;
    };
    // A header followed by a key section whose bracket is never closed.
    const std::string damaged = "KELVORAN-REGISTRY 1\n[\\.zol\n";
    const Case cases[] = {
        {"the store cannot be created",
         [](const QString& store) {
             // A plain file takes the place of the store's folder, so the store file cannot be
             // created in it.
             WriteBytes(FromNativePath(QFileInfo(store).path()), "a file");
         },
         "Failed to set data for ''", false},
        {".zol holds a number",
         [](const QString&) {
             TRegistry reg;
             reg.RootKey = HKEY_CLASSES_ROOT;
             // A default value of the integer type, where the registration expects a string.
             reg.OpenKey("\\.zol", true);
             reg.WriteInteger("", 1);
         },
         "Invalid data type for ''", false},
        {"the store is corrupt",
         [&damaged](const QString& store) {
             // The folder is made first, because a file cannot be written into a folder that does
             // not yet exist.
             QDir().mkpath(QFileInfo(store).path());
             WriteBytes(FromNativePath(store), damaged);
         },
         "The registry store \"$STORE\" was damaged; it was renamed to \"$ASIDE\" and a new store "
         "is started.",
         true},
        // No command could name such a program; none is written rather than one that opens
        // nothing ("" "%1").
        {"the program's path is not valid UTF-8",
         [this](const QString&) { Application->SetExeName(FFolder.File("kelvoran-\xFF\xFE")); },
         "Kelvoran files (.zol, .zlp) were not registered to open with this program: its path is "
         "not valid UTF-8, so no command can name it. Move or rename the program to register "
         "them.",
         false},
    };
    // The map and the board are made once and shared by every case.
    const AnsiString tactics = TacticsFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first case leaves a plain file where the folder was, so both kinds of removal are
        // needed.
        QDir(FDir.path() + "/store").removeRecursively();
        QFile::remove(FDir.path() + "/store");
        // Undoes the exe name of the UTF-8 case before each case and again after the loop.
        Application->SetExeName(FExe);
        c.Prepare(FStore);
        // Read after Prepare, so the check below is that the failed start changed nothing more.
        const std::string before = ReadFile(FStore);
        Start start({}, {tactics});
        // Exactly one box: the error. No association question is asked in these cases.
        ASSERT_EQ(start.Script().Boxes.size(), 1u);
        const AskedBox& box = start.Script().Boxes[0];
        AnsiString message = Replace(c.Message, "$STORE", FromNativePath(FStore));
        if (c.MovedAside) {
            const QStringList aside =
                QDir(FDir.path() + "/store").entryList({"classes_root.reg.corrupt-*"});
            ASSERT_EQ(aside.size(), 1);
            message =
                Replace(message, "$ASIDE", FromNativePath(FDir.path() + "/store/" + aside[0]));
            // The damaged bytes are kept unchanged in the copy, and no new store is written during
            // that start.
            EXPECT_EQ(ReadFile(FDir.path() + "/store/" + aside[0]), damaged);
            EXPECT_EQ(ReadFile(FStore), "<missing>");
        } else {
            EXPECT_EQ(ReadFile(FStore), before);
        }
        EXPECT_EQ(box.Kind, "MessageBox");
        EXPECT_EQ(box.Text, message); // the error box adds a full stop after a letter only
        EXPECT_EQ(box.Caption, "Kelvoran");
        EXPECT_EQ(box.Flags, MB_OK | MB_ICONERROR);
        // A failed registration writes no desktop entry.
        EXPECT_EQ(DesktopExec(FData), "<missing>");

        // Then the board named on the command line is open, as after any start.
        EXPECT_EQ(start->FFileName, tactics);
        // The board's map, size, status text and unmodified state show it loaded as after any
        // start.
        EXPECT_EQ(start->MapName(), "HARBOUR");
        EXPECT_FALSE(start->FModified);
        EXPECT_EQ(start->MainImage->Width(), 40);
        EXPECT_EQ(start->StatusBar->Panels(0).Text, "Zol loaded");
        EXPECT_TRUE(start->Showing());
    }
    // After the damaged store was moved aside, the next start registers on a fresh one.
    Application->SetExeName(FExe);
    {
        // The store folder now holds only the renamed copy, and this start must ask and show
        // nothing.
        Start start({}, {tactics});
        EXPECT_TRUE(start.Script().Boxes.empty());
        EXPECT_EQ(start->FFileName, tactics);
    }
    // The new store holds the full registration, with the same keys as a first start.
    EXPECT_EQ(Describe(Snapshot(FExe)), Describe(kRegistered));
    EXPECT_EQ(DesktopExec(FData), FExe + " %f");
}

TEST_F(FileRegistrationTest, AWorkingRegistrationGoesOnToTheFileOnTheCommandLine) {
    // The registry is fresh and the map exists, so the start finds nothing to report.
    const AnsiString tactics = TacticsFile();
    Start start({}, {tactics});
    EXPECT_TRUE(start.Script().Boxes.empty());
    EXPECT_EQ(start->FFileName, tactics);
    EXPECT_EQ(start->MapName(), "HARBOUR");
}

TEST_F(FileRegistrationTest, ARegistrationStopsWhereAWriteFailsAndKeepsWhatItWrote) {
    // Room in the store for ".zol" and nothing more: creating the type key is the first failure.
    const std::string afterZol = "KELVORAN-REGISTRY 1\n; The HKEY_CLASSES_ROOT keys of this user.\n"
                                 "\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n";
    // The old limit is read first so it can be put back exactly.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The limit is the byte size of afterZol, so the header and the .zol section fit and the next
    // section cannot be written.
    small.rlim_cur = afterZol.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<AskedBox> boxes;
    {
        Start start({});
        // The boxes are copied out while the start, and with it its script, still exists.
        boxes = start.Script().Boxes;
        // The limit and the signal are restored right after the start, so the destructor and the
        // checks below write without them.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(start->Showing());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Failed to set data for ''");
    // Stopped at the first failing write, with the .zol key kept, and written no further.
    EXPECT_EQ(ReadFile(FStore), afterZol);
    // With the registration broken off, no desktop entry is written either.
    EXPECT_EQ(DesktopExec(FData), "<missing>");
}

// After a start has associated the file types for the user, the installed program is still in the
// application menus under its icon, and the types and invitation links open with Kelvoran: GIO's
// view, which desktops' menus and file managers share.
TEST_F(FileRegistrationTest, TheInstalledEntryStaysInTheMenusAfterAStart) {
    // The fixed interpreter path is used both for the probe and for the GIO script.
    const QString python = "/usr/bin/python3";
    const QString script = R"(import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio
for app in sorted(Gio.AppInfo.get_all(), key=lambda app: app.get_id()):
    if app.get_id().startswith('kelvoran'):
        icon = app.get_icon()
        print(app.get_id(), 'shown' if app.should_show() else 'hidden',
              icon.to_string() if icon else 'no icon')
for suffix in ('zol', 'zlp'):
    app = Gio.AppInfo.get_default_for_type('application/x-kelvoran-' + suffix, False)
    print(suffix, app.get_id() if app else 'nothing')
app = Gio.AppInfo.get_default_for_uri_scheme('kelvoran')
print('kelvoran:', app.get_id() if app else 'nothing')
)";
    QProcess probe;
    // Only checks that the bindings import; a missing python3 gives a failed start and also skips
    // the test.
    probe.start(python, {"-c", "import gi; gi.require_version('Gio', '2.0')"});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        GTEST_SKIP() << "GIO's Python bindings (python3-gi) are not installed";

    // The installed entry as an install leaves it, with the program it tries on the path.
    QTemporaryDir system;
    QDir().mkpath(system.path() + "/applications");
    QDir().mkpath(system.path() + "/bin");
    // The packaged entry comes from the source tree that KELVORAN_TEST_SOURCE_DIR names.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("KELVORAN_TEST_SOURCE_DIR") +
                                "/packaging/kelvoran.desktop",
                            system.path() + "/applications/kelvoran.desktop"));
    // GIO passes over an entry whose program is missing.
    for (const QString& program : {system.path() + "/bin/kelvoran", ToNativePath(FExe)}) {
        // Each program is a shell script with no commands, executable by its owner, so GIO finds
        // it when it checks that the program exists.
        WriteBytes(FromNativePath(program), "#!/bin/sh\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // GIO then sees only the copied system entry and what the start writes to the data home. Its
    // default choices go to a fresh config folder.
    ScopedEnv dataDirs("XDG_DATA_DIRS", system.path());
    ScopedEnv configHome("XDG_CONFIG_HOME", FDir.path() + "/config");
    ScopedEnv path("PATH", system.path() + "/bin:/usr/bin:/bin");
    { Start start({}); }
    // The start must have written its desktop entry before GIO is asked.
    ASSERT_EQ(DesktopExec(FData), FExe + " %f");

    QProcess gio;
    gio.start(python, {"-c", script});
    ASSERT_TRUE(gio.waitForFinished(60000));
    // Any warning from GIO or Python fails here, even when the output matches.
    EXPECT_EQ(gio.readAllStandardError().toStdString(), "");
    // Sorted by id: the start's two entries are hidden and have no icon, the installed one is
    // shown with its icon, and the start's entries are the defaults for both types and for the
    // scheme.
    EXPECT_EQ(gio.readAllStandardOutput().toStdString(), "kelvoran-files.desktop hidden no icon\n"
                                                         "kelvoran-live.desktop hidden no icon\n"
                                                         "kelvoran.desktop shown kelvoran\n"
                                                         "zol kelvoran-files.desktop\n"
                                                         "zlp kelvoran-files.desktop\n"
                                                         "kelvoran: kelvoran-live.desktop\n");
}

} // namespace
