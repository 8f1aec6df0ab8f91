// The freedesktop entries mirrored from the registry store: their bytes, the folder they go to
// (and no other), the Exec quoting as a desktop reads it back, and the database tools.
#include "io/desktopshell.h"
#include "scopedenv.h"

#include "io/ansi.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// Texts compare as std::string, so a failure prints them readably.
std::string S(const QString& text) { return text.toStdString(); }
// Joins the list with " | " so that a whole list compares as one readable string; an empty list
// gives "", which is how a test expects that no tool ran.
std::string S(const QStringList& list) { return list.join(" | ").toStdString(); }

// Gives "<missing>" for a file that cannot be opened, so a test checks that a file is absent with
// the same EXPECT_EQ it uses for content.
std::string ReadText(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// Searches for the UTF-8 bytes of part anywhere in text, so a test checks one line or element
// without matching the whole file.
bool Contains(const std::string& text, const QString& part) {
    return text.find(part.toStdString()) != std::string::npos;
}

// Makes the parent folders first, so a caller can name any path under the root. The executable
// flag adds execute permission for owner, group and others, which the shell scripts need to be run
// by name through PATH. A failed open stops only this helper, not the calling test.
void WriteFile(const QString& fileName, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                            QFileDevice::ExeOther);
}

// Opens the key under HKEY_CLASSES_ROOT, creating it if needed, and writes its unnamed default
// value. The store behind it is the file the fixture names in KELVORAN_REGISTRY, which the first
// test finds as the only file before an update.
void SetDefault(const AnsiString& key, const AnsiString& value) {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey(key, true)) << key;
    reg.WriteString("", value);
}

// The keys a registration leaves for a program at the given path.
void Register(const AnsiString& program, const AnsiString& zolType = "Kelvoran.zol") {
    // The extension's default names the type it opens with; passing another zolType lets a test
    // check that an extension naming a foreign type is not claimed.
    SetDefault("\\.zol", zolType);
    SetDefault("\\.zlp", "Kelvoran.zlp");
    // Both types get the same description, icon, verb text and command, so a plain registration
    // yields one desktop entry that lists both MIME types.
    for (const AnsiString type : {"Kelvoran.zol", "Kelvoran.zlp"}) {
        SetDefault("\\" + type, "Kelvoran tactics file");
        SetDefault("\\" + type + "\\DefaultIcon", program);
        SetDefault("\\" + type + "\\Shell\\Open", "Open tactics file with Kelvoran");
        // The command is the program in double quotes followed by a quoted "%1". The update reads
        // the program back out of this form, as the command test shows case by case.
        SetDefault("\\" + type + "\\Shell\\Open\\Command", "\"" + program + "\" \"%1\"");
    }
}

// The exact bytes expected in mime/packages/kelvoran.xml when both extensions name their types.
// The zol type matches its header at offset 0, and the zlp type searches for its text anywhere in
// the first 64 bytes. The text/plain globs of weight 40 sit below the types' own weight 60, and
// the last database test expects a .zol or .zlp file without a header to be typed as plain text.
const std::string kPackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-kelvoran-zol">
    <comment>Kelvoran tactics file</comment>
    <magic priority="50">
      <match type="string" offset="0" value="KELVORAN\000"/>
    </magic>
    <glob pattern="*.zol" weight="60"/>
  </mime-type>
  <mime-type type="application/x-kelvoran-zlp">
    <comment>Kelvoran tactics file</comment>
    <magic priority="50">
      <match type="string" offset="0:64" value="&quot;kelvoran-project&quot;"/>
    </magic>
    <glob pattern="*.zlp" weight="60"/>
  </mime-type>
  <mime-type type="text/plain">
    <glob pattern="*.zol" weight="40"/>
    <glob pattern="*.zlp" weight="40"/>
  </mime-type>
</mime-info>
)";

// Builds the expected desktop entry byte for byte, in field order and with the final newline. It
// has no Icon line, because Register's DefaultIcon is the bare program path, which names no
// picture file.
std::string Entry(const QString& exec, const QString& mimeTypes) {
    return ("[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Kelvoran\n"
            "Comment=Open tactics file with Kelvoran\n"
            "Exec=" +
            exec + "\nMimeType=" + mimeTypes +
            "\nNoDisplay=true\n"
            "Terminal=false\n")
        .toStdString();
}

// The MimeType value ends with a semicolon, as desktop entry lists do.
const QString kBothTypes = "application/x-kelvoran-zol;application/x-kelvoran-zlp;";

// A home of its own for every test: data, config and cache folders, the registry store, and a
// PATH that holds only stand-ins for the database tools, which log their calls and leave the
// file each real tool leaves.
class DesktopShellTest : public ::testing::Test {
protected:
    // Declared first because the members after it are initialised from FDir.path() in declaration
    // order; moving it below them would read the path of a folder not yet made.
    QTemporaryDir FDir;
    QString FRoot = FDir.path();
    QString FData = FRoot + "/data";
    QString FLog = FRoot + "/log/tools.log";
    // HOME and every XDG folder point under the temporary root, so the update has nowhere else to
    // write; the first test lists every file to prove that.
    ScopedEnv FHome{"HOME", FRoot + "/home"};
    ScopedEnv FDataHome{"XDG_DATA_HOME", FData};
    ScopedEnv FConfigHome{"XDG_CONFIG_HOME", FRoot + "/config"};
    ScopedEnv FCacheHome{"XDG_CACHE_HOME", FRoot + "/cache"};
    // The registry store file; Register writes it, and the first test checks that an update leaves
    // its bytes as they were.
    ScopedEnv FStore{"KELVORAN_REGISTRY", FRoot + "/store/classes_root.reg"};
    // PATH holds nothing but the root's bin folder, so the update finds only the scripts FakeTool
    // writes, and deleting them makes the tools absent.
    ScopedEnv FPath{"PATH", FRoot + "/bin"};

    // The data folder is not made here: the update must create data/applications and data/mime
    // itself.
    void SetUp() override {
        for (const char* folder : {"home", "config", "cache", "log"})
            QDir().mkpath(FRoot + "/" + folder);
        // Each script creates the cache file its tool writes, in the folder it gets as its first
        // argument; the update notices a missing mime.cache and runs the tool again.
        FakeTool("update-mime-database", ": > \"$1/mime.cache\"");
        FakeTool("update-desktop-database", ": > \"$1/mimeinfo.cache\"");
    }

    void FakeTool(const QString& name, const QString& body) {
        WriteFile(FRoot + "/bin/" + name,
                  ("#!/bin/sh\necho \"${0##*/} $* in $(pwd)\" >> '" + FLog + "'\n" + body + "\n")
                      .toUtf8(),
                  true);
    }

    // The program passed here is the path the update falls back to when the registry command
    // cannot be used. timeoutMs limits each tool run; the hanging tool test passes 300.
    TDesktopEntriesUpdate Update(const AnsiString& program = "/usr/local/bin/kelvoran",
                                 int timeoutMs = 20000) {
        TRegistry reg;
        return UpdateDesktopEntries(reg, program, timeoutMs);
    }

    // Every file under the test's root, but the tools' log and the stand-ins themselves.
    QStringList Files() const {
        QStringList files;
        // Hidden and System files are listed too, and Subdirectories descends into the tree, so no
        // stray file escapes the check.
        QDirIterator it(FRoot, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(FRoot).relativeFilePath(it.next());
            // The log and the scripts are set up by the fixture, not written by the code under
            // test, so they are left out.
            if (!file.startsWith("log/") && !file.startsWith("bin/"))
                files << file;
        }
        // Sorted, so an expected list does not depend on the order the directory is walked in.
        files.sort();
        return files;
    }

    // The MIME package the update writes under the data home.
    std::string Package() const { return ReadText(FData + "/mime/packages/kelvoran.xml"); }
    std::string DesktopEntry(const QString& name = "kelvoran-files.desktop") const {
        return ReadText(FData + "/applications/" + name);
    }
    std::string Log() const { return ReadText(FLog); }
};

TEST_F(DesktopShellTest, EntriesGoToTheDataFolderAndNowhereElse) {
    // After a registration, but before any update, the registry store is the only file under the
    // root.
    Register("/opt/kelvoran/kelvoran");
    const QStringList before = Files();
    EXPECT_EQ(S(before), "store/classes_root.reg");
    const std::string storeBefore = ReadText(FRoot + "/store/classes_root.reg");

    const TDesktopEntriesUpdate update = Update();

    EXPECT_TRUE(update.Changed);
    EXPECT_EQ(Package(), kPackage);
    // Exec comes from the registry's command, /opt/kelvoran/kelvoran, not from the
    // /usr/local/bin/kelvoran that Update passes by default.
    EXPECT_EQ(DesktopEntry(), Entry("/opt/kelvoran/kelvoran %f", kBothTypes));
    // Besides the two entries, each tool's cache appears in its folder, and nothing appears in
    // home, config or cache.
    EXPECT_EQ(S(Files()),
              "data/applications/kelvoran-files.desktop | data/applications/mimeinfo.cache | "
              "data/mime/mime.cache | data/mime/packages/kelvoran.xml | "
              "store/classes_root.reg");
    EXPECT_EQ(ReadText(FRoot + "/store/classes_root.reg"), storeBefore);
    // The MIME database is rebuilt before the desktop database, and each tool appears once.
    EXPECT_EQ(S(update.ToolsRun), "update-mime-database | update-desktop-database");
    // Each tool gets the folder it rebuilds both as its argument and as its working directory.
    EXPECT_EQ(Log(), S("update-mime-database " + FData + "/mime in " + FData + "/mime\n" +
                       "update-desktop-database " + FData + "/applications in " + FData +
                       "/applications\n"));
}

TEST_F(DesktopShellTest, UnchangedEntriesAreNeitherRewrittenNorRebuilt) {
    Register("/opt/kelvoran/kelvoran");
    Update();
    const std::string log = Log();
    // Keeps the entry's time of last change, so the next update can be shown not to have rewritten
    // the file.
    const QDateTime written =
        QFileInfo(FData + "/applications/kelvoran-files.desktop").lastModified();
    // An unrelated desktop file appears in the folder; it does not count as a change of our
    // entries.
    WriteFile(FData + "/applications/other.desktop", "[Desktop Entry]\n");

    // Same registry, same files: nothing is written, no tool runs, and the log stays as it was.
    const TDesktopEntriesUpdate again = Update();
    EXPECT_FALSE(again.Changed);
    EXPECT_EQ(S(again.ToolsRun), "");
    EXPECT_EQ(Log(), log);
    EXPECT_EQ(QFileInfo(FData + "/applications/kelvoran-files.desktop").lastModified(), written)
        << S(written.toString(Qt::ISODateWithMs));

    // A missing database is built even when the entries are as they were.
    QFile::remove(FData + "/mime/mime.cache");
    // Only the MIME database is rebuilt, because mimeinfo.cache is still there.
    EXPECT_EQ(S(Update().ToolsRun), "update-mime-database");
}

// Each case pairs a program path with the Exec value expected for it.
TEST_F(DesktopShellTest, ExecQuotesThePathByTheDesktopEntryRules) {
    struct Case {
        QString Path;
        QString Exec;
    } cases[] = {
        {"/opt/kelvoran/kelvoran", "/opt/kelvoran/kelvoran %f"},
        {"/100%/k", "/100%%/k %f"},
        {QString::fromUtf8("/j\xC3\xBCrgen/k"), QString::fromUtf8("/j\xC3\xBCrgen/k %f")},
        {"/home/a b/kelvoran", R"("/home/a b/kelvoran" %f)"},
        {"/100% x/k", R"("/100%% x/k" %f)"},
        {"/x\"y", R"("/x\\"y" %f)"},
        {"/x`y", R"("/x\\`y" %f)"},
        {"/x$y", R"("/x\\$y" %f)"},
        {"/x\\y", R"("/x\\\\y" %f)"},
        {"/x\ny", R"("/x\ny" %f)"},
        {"/x\ty", R"("/x\ty" %f)"},
        {"/x'y;z&|<>~*?#()", R"x("/x'y;z&|<>~*?#()" %f)x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(DesktopEntryExec(c.Path)), S(c.Exec)) << S(c.Path);
}

// The strongest check of the quoting: a desktop launches the entry, and the program gets the file.
TEST_F(DesktopShellTest, ADesktopLaunchesTheEntryWithTheFile) {
    // Searched in the system folders by hand, because the fixture's PATH holds only the test
    // scripts.
    const QString gio = QStandardPaths::findExecutable("gio", {"/usr/bin", "/bin"});
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // No "%" here: GLib looks for the program before it undoes "%%", and then finds none.
    const QString folder = FRoot + "/odd \"$`\\ \xC3\xA9";
    const QString program = folder + "/kelvoran";
    const QString received = FRoot + "/log/received";
    // The program writes its own $0 and then each argument, one per line, so a file name split or
    // joined wrongly shows up as a different set of lines.
    WriteFile(program, ("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + received + "'\n").toUtf8(),
              true);
    // FromNativePath converts Qt's path into the string type the registry and the update take.
    Register(FromNativePath(program));
    Update(FromNativePath(program));

    QProcess launch;
    // The file name has a space, so it only arrives as one argument if the entry's %f is passed
    // through whole.
    launch.start(gio,
                 {"launch", FData + "/applications/kelvoran-files.desktop", FRoot + "/a b.zol"});
    ASSERT_TRUE(launch.waitForFinished(20000));
    // The launched program may still be running when gio returns; this waits up to 200 × 50 ms =
    // 10 s for its output file.
    for (int i = 0; i < 200 && !QFileInfo::exists(received); ++i)
        QThread::msleep(50);
    // $0 must be exactly the odd path, which shows that the desktop undid every escape the entry
    // wrote.
    EXPECT_EQ(ReadText(received), S(program + "\n" + FRoot + "/a b.zol\n"));
}

// Each case is a registry command and the Exec expected for it.
TEST_F(DesktopShellTest, ACommandOfAnotherFormIsNotTakenApart) {
    struct Case {
        const char* Command; // nullptr: no command key
        const char* Exec;
    } cases[] = {
        {"\"/old/place/kelvoran\" \"%1\"", "/old/place/kelvoran %f"},
        {"kelvoran.exe %1", "/usr/local/bin/kelvoran %f"},
        {"\"/x/kelvoran\" %1", "/usr/local/bin/kelvoran %f"},
        {"\"/x/kelvoran\" \"%1\" --fresh", "/usr/local/bin/kelvoran %f"},
        {"\"\" \"%1\"", "/usr/local/bin/kelvoran %f"},
        {"\"k\" \"%1\"", "k %f"},
        {R"("/x/say "hi"/kelvoran" "%1")", R"("/x/say \\"hi\\"/kelvoran" %f)"},
        {"\"/x/kelvoran\" \"%1\"\n", "/x/kelvoran %f"},
        {"\"/x/kelvoran\" \"%1\"\n\n", "/usr/local/bin/kelvoran %f"},
        {"", "/usr/local/bin/kelvoran %f"},
        {nullptr, "/usr/local/bin/kelvoran %f"},
    };
    for (const Case& c : cases) {
        // Registering again each time returns every other key to its plain form, so a case sees
        // only its own command.
        Register("/usr/local/bin/kelvoran");
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        for (const char* type : {"\\Kelvoran.zol", "\\Kelvoran.zlp"}) {
            // The old key is deleted first, so the nullptr case really has no command key and does
            // not keep the one Register wrote.
            reg.DeleteKey(AnsiString(type) + "\\Shell\\Open\\Command");
            if (c.Command)
                SetDefault(AnsiString(type) + "\\Shell\\Open\\Command", c.Command);
        }
        Update("/usr/local/bin/kelvoran");
        EXPECT_EQ(DesktopEntry(), Entry(c.Exec, kBothTypes)) << (c.Command ? c.Command : "none");
    }
}

// The registry's icon names a file and, after a comma, a resource in it; a desktop takes only a
// picture file, named whole.
TEST_F(DesktopShellTest, TheIconIsAPictureFileTheDefaultIconNames) {
    // Three files: a lower-case .png, an upper-case .SVG and one with no extension.
    const QString icons = FRoot + "/icons/";
    for (const char* name : {"k.png", "K.SVG", "kelvoran"})
        WriteFile(icons + name, "picture");
    struct Case {
        QString DefaultIcon;
        QString Icon; // empty: no Icon line
    } cases[] = {
        {icons + "k.png", icons + "k.png"},
        {icons + "k.png,0", icons + "k.png"},
        {icons + "k.png,-12", icons + "k.png"},
        {icons + "K.SVG,3", icons + "K.SVG"},
        {icons + "k.png,", ""},
        {icons + "k.png,-", ""},
        {icons + "k.png,1,2", ""},
        {icons + "k.png,0\n", ""},
        {icons + "kelvoran,0", ""},
        {"icons/k.png,0", ""},
    };
    for (const Case& c : cases) {
        Register("/p/kelvoran");
        for (const char* type : {"\\Kelvoran.zol", "\\Kelvoran.zlp"})
            SetDefault(AnsiString(type) + "\\DefaultIcon", FromQString(c.DefaultIcon));
        Update("/p/kelvoran");
        const std::string entry = DesktopEntry();
        // Without an icon, any line starting "Icon=" is a failure; with one, the whole line
        // including its newline must appear.
        const QString line = c.Icon.isEmpty() ? QString("\nIcon=") : "\nIcon=" + c.Icon + "\n";
        EXPECT_EQ(Contains(entry, line), !c.Icon.isEmpty()) << S(c.DefaultIcon) << entry;
    }
}

TEST_F(DesktopShellTest, OnlyExtensionsThatNameOurTypeAreClaimed) {
    // .zol names a foreign type, so only .zlp may be claimed.
    Register("/p/kelvoran", "Other.Type");
    Update("/p/kelvoran");
    // No *.zol glob remains at all, not even in the text/plain block.
    EXPECT_FALSE(Contains(Package(), "*.zol")) << Package();
    EXPECT_TRUE(Contains(Package(), R"(<glob pattern="*.zlp" weight="60"/>)")) << Package();
    // The entry lists only the zlp type.
    EXPECT_EQ(DesktopEntry(), Entry("/p/kelvoran %f", "application/x-kelvoran-zlp;"));

    // The extension names our type in capital letters; it is claimed again, so the type name is
    // compared without regard to case.
    SetDefault("\\.zol", "KELVORAN.ZOL");
    EXPECT_TRUE(Update("/p/kelvoran").Changed);
    EXPECT_EQ(Package(), kPackage);
    EXPECT_EQ(DesktopEntry(), Entry("/p/kelvoran %f", kBothTypes));

    // Without their type keys the extensions open with nothing, and the entries go.
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    reg.DeleteKey("\\Kelvoran.zol");
    reg.DeleteKey("\\Kelvoran.zlp");
    const TDesktopEntriesUpdate removed = Update("/p/kelvoran");
    EXPECT_TRUE(removed.Changed);
    // The package and the entry are deleted, and both databases are rebuilt so they forget the
    // types.
    EXPECT_EQ(Package(), "<missing>");
    EXPECT_EQ(DesktopEntry(), "<missing>");
    EXPECT_EQ(S(removed.ToolsRun), "update-mime-database | update-desktop-database");
}

TEST_F(DesktopShellTest, TypesWithDifferentCommandsGetAnEntryEach) {
    // The ".zol" type stayed from an older place of the program; ".zlp" was registered anew.
    Register("/old/kelvoran");
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    reg.DeleteKey("\\Kelvoran.zlp");
    SetDefault("\\Kelvoran.zlp\\Shell\\Open", "Open tactics file with Kelvoran");
    SetDefault("\\Kelvoran.zlp\\Shell\\Open\\Command", "\"/new/kelvoran\" \"%1\"");
    // The two types now have different commands, so they cannot share one entry.
    Update("/new/kelvoran");
    // kelvoran-files.desktop keeps the zol type and its old command.
    EXPECT_EQ(DesktopEntry(), Entry("/old/kelvoran %f", "application/x-kelvoran-zol;"));
    // The second entry's file name carries the type it serves.
    EXPECT_EQ(DesktopEntry("kelvoran-zlp.desktop"),
              Entry("/new/kelvoran %f", "application/x-kelvoran-zlp;"));
    // Its key had no description of its own: the comment is the type's name.
    EXPECT_TRUE(Contains(Package(), "<comment>Kelvoran.zlp</comment>")) << Package();

    // Once both commands agree, the update goes back to the single entry and deletes the second
    // file.
    SetDefault("\\Kelvoran.zol\\Shell\\Open\\Command", "\"/new/kelvoran\" \"%1\"");
    Update("/new/kelvoran");
    EXPECT_EQ(DesktopEntry(), Entry("/new/kelvoran %f", kBothTypes));
    EXPECT_EQ(DesktopEntry("kelvoran-zlp.desktop"), "<missing>");
}

TEST_F(DesktopShellTest, TextsFromTheRegistryAreEscaped) {
    Register("/p/kelvoran");
    // The description holds XML-special characters, double quotes, one non-ASCII byte and a
    // control character.
    SetDefault("\\Kelvoran.zol", "Tactics <R&D> \"caf\xE9\"\x01");
    SetDefault("\\Kelvoran.zol\\Shell\\Open", "Open\\edit\nnow");
    SetDefault("\\Kelvoran.zlp\\Shell\\Open", "Open\\edit\nnow");
    Update("/p/kelvoran");
    // In the package, <, & and > become entities, the quotes become &quot;, the non-ASCII byte is
    // written as UTF-8 and the control character becomes a space.
    EXPECT_TRUE(Contains(Package(), QString::fromUtf8("<comment>Tactics &lt;R&amp;D&gt; "
                                                      "&quot;caf\xC3\xA9&quot; </comment>")))
        << Package();
    // In the desktop entry the backslash is doubled and the newline becomes a space, so the
    // Comment stays on one line.
    EXPECT_TRUE(Contains(DesktopEntry(), "\nComment=Open\\\\edit now\n")) << DesktopEntry();
}

TEST_F(DesktopShellTest, FailingOrHangingToolsAreIgnored) {
    // One tool fails with exit code 3; the other would sleep for a minute, far past the 300 ms
    // Update is given.
    FakeTool("update-mime-database", "exit 3");
    FakeTool("update-desktop-database", "exec /bin/sleep 60");
    Register("/p/kelvoran");
    const TDesktopEntriesUpdate update = Update("/p/kelvoran", 300);
    // Both tools still count as run: a failure or a timeout is not an error of the update.
    EXPECT_EQ(S(update.ToolsRun), "update-mime-database | update-desktop-database");
    EXPECT_EQ(Package(), kPackage);
    EXPECT_EQ(DesktopEntry(), Entry("/p/kelvoran %f", kBothTypes));

    // Without the tools the entries are written all the same.
    QFile::remove(FRoot + "/bin/update-mime-database");
    QFile::remove(FRoot + "/bin/update-desktop-database");
    QFile::remove(FData + "/applications/kelvoran-files.desktop");
    const TDesktopEntriesUpdate withoutTools = Update("/p/kelvoran");
    // A tool that cannot be found is not listed as run.
    EXPECT_EQ(S(withoutTools.ToolsRun), "");
    EXPECT_EQ(DesktopEntry(), Entry("/p/kelvoran %f", kBothTypes));
}

TEST_F(DesktopShellTest, AnEntryThatCannotBeWrittenRaises) {
    Register("/p/kelvoran");
    // A plain file sits where the applications folder belongs, so the folder and the entry cannot
    // be made.
    WriteFile(FData + "/applications", "a file where the folder belongs");
    // The update must throw, and its message must name the entry it could not write.
    try {
        Update("/p/kelvoran");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message.find(FromNativePath(FData + "/applications/kelvoran-files.desktop")),
                  std::string::npos)
            << e.Message;
    }
    // The file in the way is left as it was.
    EXPECT_EQ(ReadText(FData + "/applications"), "a file where the folder belongs");
}

// With the real database tools a desktop finds the types by their globs and the program for them.
TEST_F(DesktopShellTest, TheRealDatabasesKnowTheTypes) {
    // PATH is set back to the system folders so the real tools are found.
    ScopedEnv systemPath("PATH", "/usr/bin:/bin");
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty() ||
        QStandardPaths::findExecutable("update-desktop-database").isEmpty())
        GTEST_SKIP() << "the freedesktop database tools are not installed";
    Register("/opt/kelvoran/kelvoran");
    const TDesktopEntriesUpdate update = Update();
    EXPECT_EQ(S(update.ToolsRun), "update-mime-database | update-desktop-database");
    // globs2 is written by the real update-mime-database, not by the test's scripts.
    const std::string globs = ReadText(FData + "/mime/globs2");
    EXPECT_TRUE(Contains(globs, "application/x-kelvoran-zol:*.zol")) << globs;
    EXPECT_TRUE(Contains(globs, "application/x-kelvoran-zlp:*.zlp")) << globs;
    const std::string cache = ReadText(FData + "/applications/mimeinfo.cache");
    EXPECT_TRUE(Contains(cache, "application/x-kelvoran-zol=kelvoran-files.desktop;")) << cache;
    EXPECT_TRUE(Contains(cache, "application/x-kelvoran-zlp=kelvoran-files.desktop;")) << cache;
    // The real tools may add files of their own, but only under the data home.
    for (const QString& file : Files())
        EXPECT_TRUE(file.startsWith("data/") || file == "store/classes_root.reg")
            << file.toStdString();

    // The validator is optional; when it is installed, the entry must pass it with exit code 0.
    const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validate.isEmpty()) {
        QProcess check;
        check.start(validate, {FData + "/applications/kelvoran-files.desktop"});
        ASSERT_TRUE(check.waitForFinished(20000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }

    // What a file manager shows: the header, not the name alone, makes a board.
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed: the files were not typed";
    // The length is given because the header holds NUL bytes: 9 + 4 + 8 + 2 = 23 bytes for the
    // four fields with their terminators.
    const QByteArray board("KELVORAN\0"
                           "1.0\0"
                           "HARBOUR\0"
                           "0\0",
                           23);
    struct Case {
        QString Name;
        QByteArray Bytes;
        const char* Type;
    } cases[] = {
        {"board.zol", board, "application/x-kelvoran-zol"},
        {"board.zlp", board, "application/x-kelvoran-zlp"},
        {"board", board, "application/x-kelvoran-zol"},
        {"notes.zol", "Meet at the north gate\n", "text/plain"},
        {"notes.zlp", "Meet at the north gate\n", "text/plain"},
        {"play.zlp", "{\n    \"application\": \"kelvoran-project\",\n    \"boards\": [\n    ]\n}\n",
         "application/x-kelvoran-zlp"},
        {"play", "{\n    \"application\": \"kelvoran-project\",\n    \"boards\": [\n    ]\n}\n",
         "application/x-kelvoran-zlp"},
    };
    for (const Case& c : cases) {
        const QString file = FRoot + "/files/" + c.Name;
        WriteFile(file, c.Bytes);
        QProcess info;
        info.start(gio, {"info", "--attributes=standard::content-type", file});
        ASSERT_TRUE(info.waitForFinished(20000));
        EXPECT_TRUE(Contains(info.readAllStandardOutput().toStdString(),
                             QString("standard::content-type: ") + c.Type + "\n"))
            << S(c.Name);
    }
}

// Earlier versions wrote the association as kelvoran.desktop, which hid the installed entry of
// that id from the menus. A start removes such a file, and keeps one the user made under the id.
TEST_F(DesktopShellTest, AnAssociationAnEarlierVersionWroteUnderTheInstalledIdIsRemoved) {
    // The association being written is the same one an earlier version may have left under the
    // installed id.
    Register("/p/kelvoran");
    const QString installedId = FData + "/applications/kelvoran.desktop";
    const std::string earlier = Entry("/p/kelvoran %f", kBothTypes);
    const QByteArray users = "[Desktop Entry]\nType=Application\nName=Kelvoran\n"
                             "Exec=kelvoran %f\nIcon=kelvoran\nCategories=Game;\n"
                             "NoDisplay=true\n";
    // Each case is what is planted under kelvoran.desktop and what must be left there afterwards.
    struct Case {
        QByteArray Planted;
        std::string Left;
    } cases[] = {
        {QByteArray::fromStdString(earlier), "<missing>"},
        {QByteArray::fromStdString(earlier).replace("MimeType", "Icon=/p/k.png\nMimeType"),
         "<missing>"},
        {users, users.toStdString()},
        {"[Desktop Entry]\nName=Kelvoran\nExec=kelvoran %f\n",
         "[Desktop Entry]\nName=Kelvoran\nExec=kelvoran %f\n"},
    };
    for (const Case& c : cases) {
        // Planted before every update, since the previous case may have removed it.
        WriteFile(installedId, c.Planted);
        Update("/p/kelvoran");
        EXPECT_EQ(ReadText(installedId), c.Left) << c.Planted.toStdString();
        // Whatever happens to the planted file, the association itself is written under
        // kelvoran-files.desktop.
        EXPECT_EQ(DesktopEntry(), earlier);
    }
}

// Invitation links open with the program: the link is its only argument, through the user's
// default for the scheme, which is set only where no other application is named for it.
TEST_F(DesktopShellTest, InvitationLinksOpenWithTheProgram) {
    // mimeapps.list under XDG_CONFIG_HOME, which the fixture points at the test root.
    const QString mimeapps = FRoot + "/config/mimeapps.list";
    // Other applications' settings are in both sections; they must survive the edit.
    const QByteArray others = "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                              "[Default Applications]\ntext/html=browser.desktop;\n";
    WriteFile(mimeapps, others);
    // true means something was written.
    EXPECT_TRUE(RegisterInvitationLinks("/opt/kelvoran/kelvoran"));
    // The link entry passes %u, a URL, rather than the %f that file entries pass.
    EXPECT_EQ(DesktopEntry("kelvoran-live.desktop"),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Kelvoran\n"
              "Comment=Join a live board\nExec=/opt/kelvoran/kelvoran %u\n"
              "MimeType=x-scheme-handler/kelvoran;\nNoDisplay=true\nTerminal=false\n");
    // The default line is added as the first line of the existing [Default Applications] section,
    // and every other line is kept in place.
    EXPECT_EQ(ReadText(mimeapps), "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                  "[Default Applications]\n"
                                  "x-scheme-handler/kelvoran=kelvoran-live.desktop;\n"
                                  "text/html=browser.desktop;\n");
    // Only the desktop database is rebuilt; no MIME package is written for a scheme.
    EXPECT_EQ(Log(), S("update-desktop-database " + FData + "/applications in " + FData +
                       "/applications\n"));
    // Nothing changes at the next start, and a default the user chose stays.
    EXPECT_FALSE(RegisterInvitationLinks("/opt/kelvoran/kelvoran"));
    // The user has chosen another application for the scheme.
    const QByteArray chosen = "[Default Applications]\nx-scheme-handler/kelvoran=other.desktop;\n";
    WriteFile(mimeapps, chosen);
    // The user's choice is not replaced, and false is returned.
    EXPECT_FALSE(RegisterInvitationLinks("/opt/kelvoran/kelvoran"));
    EXPECT_EQ(ReadText(mimeapps), chosen.toStdString());
    // Without any list, one is made.
    QFile::remove(mimeapps);
    // With no list at all, one is made that holds only the section and the default.
    EXPECT_TRUE(RegisterInvitationLinks("/opt/kelvoran/kelvoran"));
    EXPECT_EQ(ReadText(mimeapps),
              "[Default Applications]\nx-scheme-handler/kelvoran=kelvoran-live.desktop;\n");

    // The desktop opens a link with the program, the link as it is.
    const QString gio = QStandardPaths::findExecutable("gio", {"/usr/bin", "/bin"});
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    // The program is written into the test's bin folder, with no odd characters in its path.
    const QString program = FRoot + "/bin/kelvoran";
    const QString received = FRoot + "/log/received";
    // The script writes only its arguments, one per line.
    WriteFile(program, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + received + "'\n").toUtf8(), true);
    // Registers again with the real script; only the launch after this is checked.
    RegisterInvitationLinks(FromNativePath(program));
    // The link has a colon after the scheme and a path of its own, so it must arrive without being
    // split or decoded.
    const QString link = "kelvoran:ws://192.168.1.5:1234/0123456789abcdef0123456789abcdef";
    QProcess open;
    // gio hands the link to the scheme's default application, which is the entry just registered.
    open.start(gio, {"open", link});
    ASSERT_TRUE(open.waitForFinished(20000));
    // The program may run after gio returns, so this waits up to 10 s for its output.
    for (int i = 0; i < 200 && !QFileInfo::exists(received); ++i)
        QThread::msleep(50);
    // Exactly one line, the link unchanged: one argument, as it was given.
    EXPECT_EQ(ReadText(received), S(link + "\n")) << open.readAllStandardError().toStdString();
}

} // namespace
