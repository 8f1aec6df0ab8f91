// The registry wrapper over its store file: what the file holds after each operation, what reads
// return, and how a corrupt or unwritable store ends in the wrapper's two error texts.
#include "io/registry.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Returns the file's bytes exactly, or "<missing>" when it cannot be opened for reading. Tests
// therefore compare a store that was never created the same way as one that holds text.
std::string ReadBytes(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    // The length is passed explicitly so that zero bytes inside the file are kept. Building from
    // constData alone would stop at the first zero.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteBytes(const QString& fileName, std::string_view bytes) {
    // The parent folder is created first, so a store can be planted in a fresh temporary folder.
    // Truncate drops anything written there before. The ASSERT macros return only from this
    // helper, not from the calling test.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

// The message of the ERegistryException the call raises, or "<no error>".
template <typename F> std::string RegistryError(F&& call) {
    // Only ERegistryException is caught and turned into its message text. Any other exception
    // still escapes to the test, and a call that throws nothing gives "<no error>".
    try {
        call();
    } catch (const ERegistryException& e) {
        return e.Message;
    }
    return "<no error>";
}

// These are the two lines the wrapper writes at the top of a store it creates. Each expected store
// text below is this header followed by one section per key, each section opened by a blank line.
constexpr char kHeader[] = "KELVORAN-REGISTRY 1\n; The HKEY_CLASSES_ROOT keys of this user.\n";

class RegistryTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so FDir exists before FStore is built from its
    // path. FStore in turn is ready before FEnv names it in KELVORAN_REGISTRY, which the first
    // test shows StoreFileName returns.
    QTemporaryDir FDir;
    QString FStore = FDir.path() + "/store/classes_root.reg";
    ScopedEnv FEnv{"KELVORAN_REGISTRY", FStore};

    std::string Store() const { return ReadBytes(FStore); }
    // Hidden entries are listed too, so any temporary or renamed-aside file beside the store shows
    // up. Tests compare against {"classes_root.reg"} to prove nothing else was left.
    QStringList FolderEntries() const {
        return QDir(FDir.path() + "/store")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Opens the key with create and sets its default (empty-named) value. The TRegistry is freed
    // on return, so a later Read in a separate wrapper sees only what reached the file.
    static void Write(const AnsiString& key, const AnsiString& value) {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        reg.OpenKey(key, true);
        reg.WriteString("", value);
    }
    // "<no key>" keeps a key that cannot be opened apart from one whose default value is merely
    // empty.
    static AnsiString Read(const AnsiString& key) {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        if (!reg.OpenKey(key, false))
            return "<no key>";
        return reg.ReadString("");
    }
};

// With KELVORAN_REGISTRY set to the empty string, the store falls back to XDG_DATA_HOME plus
// "/kelvoran/classes_root.reg". The write lands there, and the file the fixture named is never
// made.
TEST_F(RegistryTest, StoreFileIsTheNamedFileOrOneInTheDataFolder) {
    EXPECT_EQ(TRegistry::StoreFileName(), FStore);
    ScopedEnv unnamed("KELVORAN_REGISTRY", "");
    ScopedEnv dataHome("XDG_DATA_HOME", FDir.path() + "/data");
    EXPECT_EQ(TRegistry::StoreFileName(), FDir.path() + "/data/kelvoran/classes_root.reg");
    Write("\\.zol", "Kelvoran.zol");
    EXPECT_EQ(ReadBytes(FDir.path() + "/data/kelvoran/classes_root.reg"),
              std::string(kHeader) + "\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n");
    EXPECT_FALSE(QFileInfo::exists(FStore));
}

TEST_F(RegistryTest, StoreTextAfterWrites) {
    EXPECT_EQ(Store(), "<missing>");
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    // OpenKey with create writes the new key's section straight away, before any value is set.
    EXPECT_TRUE(reg.OpenKey("\\.zol", true));
    // Creating a key is stored at once, like the system registry does.
    EXPECT_EQ(Store(), std::string(kHeader) + "\n[\\.zol]\n");
    reg.WriteString("", "Kelvoran.zol");
    EXPECT_TRUE(reg.OpenKey("\\Kelvoran.zol\\Shell\\Open\\Command", true));
    reg.WriteString("", "\"/opt/k l/kelvoran\" \"%1\"");
    // 0x01020304 is stored as the little-endian bytes \x04\x03\x02\x01. Binary data carries no
    // terminator, and its zero, 0xFF, quote and backslash bytes appear as \x00, \xFF, \" and \\.
    // Each missing ancestor (Kelvoran.zol, Shell, Open) gets its own empty section.
    reg.WriteInteger("Flags", 0x01020304);
    reg.WriteBinaryData("Blob", std::string("\0\xff\"\\", 4));
    reg.WriteExpandString("Path", "%HOME%");
    EXPECT_EQ(Store(), std::string(kHeader) + "\n[\\.zol]\n"
                                              "@=sz:\"Kelvoran.zol\\x00\"\n"
                                              "\n[\\Kelvoran.zol]\n"
                                              "\n[\\Kelvoran.zol\\Shell]\n"
                                              "\n[\\Kelvoran.zol\\Shell\\Open]\n"
                                              "\n[\\Kelvoran.zol\\Shell\\Open\\Command]\n"
                                              "@=sz:\"\\\"/opt/k l/kelvoran\\\" \\\"%1\\\"\\x00\"\n"
                                              "\"Flags\"=dword:\"\\x04\\x03\\x02\\x01\"\n"
                                              "\"Blob\"=binary:\"\\x00\\xFF\\\"\\\\\"\n"
                                              "\"Path\"=expand_sz:\"%HOME%\\x00\"\n");
    // Writing a value again replaces it in place.
    reg.WriteString("", "x");
    // The new default "x" must sit directly after the Command header and before "Flags". The
    // rewrite therefore kept the values' order instead of appending.
    EXPECT_NE(Store().find("\n[\\Kelvoran.zol\\Shell\\Open\\Command]\n@=sz:\"x\\x00\"\n\"Flags\""),
              std::string::npos);
    EXPECT_EQ(FolderEntries(), QStringList{"classes_root.reg"});
}

TEST_F(RegistryTest, EveryByteOfTextAndNamesSurvivesTheStore) {
    // Every byte from 1 to 255 is used. Zero is left out because a string value reads only up to
    // its first zero, as the "zero" case further down shows.
    std::string text;
    for (int byte = 1; byte < 256; ++byte)
        text += static_cast<char>(byte);
    // The key holds byte 0xE9, brackets, a percent sign, DEL and 0x01. The value name holds
    // quotes, a backslash and high bytes. All of them must come back exactly while the store
    // itself stays within printable ASCII and newline.
    const AnsiString key = "\\Caf\xE9 [1] 100% \x7F\x01";
    const AnsiString valueName = std::string("\"q\" \\ \x80\xFF");
    {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("", text);
        reg.WriteString(valueName, "named");
    }
    EXPECT_EQ(Store().find_first_not_of(
                  "\n !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                  "abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string::npos)
        << "the store is printable ASCII";
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_EQ(reg.ReadString(""), text);
    EXPECT_EQ(reg.ReadString(valueName), "named");
    // CurrentPath is the opened path without its leading backslash.
    EXPECT_EQ(reg.CurrentPath(), key.substr(1));
}

TEST_F(RegistryTest, NamesIgnoreLetterCaseAndKeepTheirCreatedCase) {
    Write("\\Kelvoran.zol\\Shell", "a");
    // Byte 0xE9 is checked against 0xC9 below, so matching ignores case beyond ASCII. A trailing
    // backslash still finds the key, while a prefix ("Kelvoran.zo") and a missing child do not.
    Write("\\Caf\xE9", "b");
    struct Case {
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"\\KELVORAN.ZOL\\shell", "a"},
        {"\\kelvoran.zol\\SHELL\\", "a"},
        {"\\CAF\xC9", "b"}, // Windows-1252 e acute in capitals
        {"\\Kelvoran.zo", "<no key>"},
        {"\\Kelvoran.zol\\Shell\\Open", "<no key>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.Key), c.Expected) << c.Key;

    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\KELVORAN.ZOL\\SHELL", true));
    // Opening through a different spelling reports the case the key was created with.
    EXPECT_EQ(reg.CurrentPath(), "Kelvoran.zol\\Shell");
    reg.WriteString("Verb", "1");
    // Writing "VERB" replaces the value "Verb", yet the store keeps the first spelling, as the
    // expected text shows.
    reg.WriteString("VERB", "2");
    EXPECT_EQ(reg.ReadString("verb"), "2");
    // Byte 0xE9 in a key name is written as %E9 in the section header. In quoted data the same
    // byte would be a \x escape instead.
    EXPECT_EQ(Store(), std::string(kHeader) +
                           "\n[\\Kelvoran.zol]\n"
                           "\n[\\Kelvoran.zol\\Shell]\n@=sz:\"a\\x00\"\n\"Verb\"=sz:\"2\\x00\"\n"
                           "\n[\\Caf%E9]\n@=sz:\"b\\x00\"\n");
}

TEST_F(RegistryTest, OpenKeyPaths) {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    struct Step {
        const char* Key;
        bool CanCreate;
        bool Opened;
        const char* CurrentPath;
    } steps[] = {
        {"\\a\\b", true, true, "a\\b"},
        {"c", true, true, "a\\b\\c"},      // relative to the current key
        {"\\a", false, true, "a"},         // a leading "\" starts at the root
        {"b\\c", false, true, "a\\b\\c"},  // existing keys open without creating
        {"", false, true, "a\\b\\c"},      // the current key itself
        {"\\x", false, false, ""},         // missing and not created
        {"b", true, false, ""},            // nothing to be relative to after a failure
        {"\\a\\\\b", true, false, ""},     // empty key name
        {"\\a\\b\\", false, true, "a\\b"}, // a closing "\" is allowed
        {"\\", false, true, ""},           // the root key
    };
    // The steps share one wrapper and run in order; each one starts from the key the step before
    // left open. After a failed open the current key is gone, so even a creating relative open
    // fails. An empty path component is refused.
    for (const Step& step : steps) {
        EXPECT_EQ(reg.OpenKey(step.Key, step.CanCreate), step.Opened) << step.Key;
        EXPECT_EQ(reg.CurrentPath(), step.CurrentPath) << step.Key;
    }
    // "\b" is false because b exists only under a, and a leading backslash resolves from the root.
    EXPECT_FALSE(reg.KeyExists("\\x"));
    EXPECT_FALSE(reg.KeyExists("\\b"));
    // A 255-character name is created while 256 characters are refused. Both are resolved under
    // the root, which the last step left open.
    EXPECT_TRUE(reg.OpenKey(std::string(255, 'n'), true));
    EXPECT_FALSE(reg.OpenKey(std::string(256, 'n'), true));
}

TEST_F(RegistryTest, AFailedOpenNeverWritesIntoTheKeyOpenBefore) {
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\.zol", true));
    reg.WriteString("", "Kelvoran.zol");
    const std::string before = Store();
    EXPECT_FALSE(reg.OpenKey("\\Missing", false));
    // After the failed open, writes throw, reads give "", and the store stays byte-for-byte as it
    // was. The key opened earlier is not used as a fallback.
    EXPECT_EQ(RegistryError([&] { reg.WriteString("", "other"); }), "Failed to set data for ''");
    EXPECT_EQ(reg.ReadString(""), "");
    EXPECT_EQ(Store(), before);
    // Closing the key brings back the root key as the place of values.
    reg.CloseKey();
    reg.WriteString("", "root");
    // Read("\\") opens the root itself and reads the default value CloseKey made writable.
    EXPECT_EQ(Read("\\"), "root");
    EXPECT_EQ(Read("\\.zol"), "Kelvoran.zol");
}

TEST_F(RegistryTest, ReadStringOfEachKindOfValue) {
    {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        reg.OpenKey("\\k", true);
        reg.WriteString("sz", "text");
        reg.WriteString("empty", "");
        // The data holds a zero at index 2, so reading it back stops at "ab".
        reg.WriteString("zero", std::string("ab\0cd", 5));
        reg.WriteExpandString("expand", "%TEMP%");
        reg.WriteInteger("dword", 7);
        reg.WriteBinaryData("binary", "\x01");
        reg.WriteBinaryData("nodata", "");
    }
    struct Case {
        const char* Name;
        const char* Text;
        const char* Error;
    } cases[] = {
        {"sz", "text", nullptr},
        {"SZ", "text", nullptr},
        {"empty", "", nullptr},
        {"zero", "ab", nullptr},
        {"expand", "%TEMP%", nullptr},
        {"missing", "", nullptr},
        {"", "", nullptr},
        {"nodata", "", nullptr}, // no data reads as empty, whatever its type
        {"dword", nullptr, "Invalid data type for 'dword'"},
        {"binary", nullptr, "Invalid data type for 'binary'"},
    };
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\k", false));
    // Missing names, empty names and zero-length values of any type read as "". An upper-case name
    // matches case-insensitively. Only dword and binary values with data throw "Invalid data type
    // for '<name>'".
    for (const Case& c : cases) {
        if (c.Error)
            EXPECT_EQ(RegistryError([&] { reg.ReadString(c.Name); }), c.Error) << c.Name;
        else
            EXPECT_EQ(reg.ReadString(c.Name), c.Text) << c.Name;
    }
    // A value with no data still exists; only a value never written does not.
    EXPECT_TRUE(reg.ValueExists("nodata"));
    EXPECT_FALSE(reg.ValueExists("missing"));
}

TEST_F(RegistryTest, KeyExistsLeavesTheCurrentKeyOpen) {
    Write("\\Kelvoran.zol\\DefaultIcon", "/p");
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\Kelvoran.zol", false));
    // A relative name is looked up under the current key, and a leading backslash from the root.
    // Looking up moves nothing: the following write lands on Kelvoran.zol, not on DefaultIcon.
    EXPECT_TRUE(reg.KeyExists("DefaultIcon"));
    EXPECT_TRUE(reg.KeyExists("\\KELVORAN.ZOL"));
    EXPECT_FALSE(reg.KeyExists("\\DefaultIcon"));
    EXPECT_EQ(reg.CurrentPath(), "Kelvoran.zol");
    reg.WriteString("", "described");
    EXPECT_EQ(Read("\\Kelvoran.zol"), "described");
    EXPECT_EQ(Read("\\Kelvoran.zol\\DefaultIcon"), "/p");
}

TEST_F(RegistryTest, DeleteKeyRemovesTheKeyAndEverythingBelow) {
    Write("\\Kelvoran.zol\\Shell\\Open\\Command", "old");
    Write("\\.zol", "Kelvoran.zol");
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\Kelvoran.zol\\Shell", false));
    // Deleting matches case-insensitively and returns true only when something was removed. A
    // second delete and the root both give false.
    EXPECT_TRUE(reg.DeleteKey("\\kelvoran.zol"));
    EXPECT_FALSE(reg.DeleteKey("\\kelvoran.zol"));
    EXPECT_FALSE(reg.DeleteKey("\\"));
    // The open key Shell was under the deleted key, so the wrapper has no key left to write into.
    EXPECT_EQ(RegistryError([&] { reg.WriteString("", "x"); }), "Failed to set data for ''");
    EXPECT_EQ(Store(), std::string(kHeader) + "\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n");
}

TEST_F(RegistryTest, ChangesAreStoredWhenWrittenNotWhenFreed) {
    TRegistry writer;
    writer.RootKey = HKEY_CLASSES_ROOT;
    writer.OpenKey("\\.zlp", true);
    writer.WriteString("", "Kelvoran.zlp");
    // The second wrapper reads the value while the writer still lives, so each write reaches the
    // file before it returns.
    EXPECT_EQ(Read("\\.zlp"), "Kelvoran.zlp");
}

TEST_F(RegistryTest, OtherRootKeysHaveNoStore) {
    TRegistry reg;
    // A fresh wrapper starts on HKEY_CURRENT_USER. No store backs it: opens fail, reads give "",
    // writes throw, and no file is created.
    EXPECT_EQ(reg.RootKey, HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey("\\Software", true));
    EXPECT_FALSE(reg.KeyExists("\\Software"));
    EXPECT_EQ(reg.ReadString(""), "");
    EXPECT_EQ(RegistryError([&] { reg.WriteString("v", "x"); }), "Failed to set data for 'v'");
    EXPECT_EQ(Store(), "<missing>");

    // Changing the root key closes the key open under the old one.
    reg.RootKey = HKEY_CLASSES_ROOT;
    ASSERT_TRUE(reg.OpenKey("\\.zol", true));
    // Switching roots clears the current key, and switching back does not restore it.
    reg.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_EQ(reg.CurrentPath(), "");
    reg.RootKey = HKEY_CLASSES_ROOT;
    EXPECT_EQ(reg.CurrentPath(), "");
}

// Another program's change to the store between two operations of one wrapper is seen by the
// second however little it moved the file's size and times, and the wrapper's next write keeps it.
TEST_F(RegistryTest, AnotherProgramsChangeBetweenTwoOperationsIsSeen) {
    // "Kelvoran.zol" and "Another.type" are both 12 bytes long. The change therefore leaves the
    // store's size the same.
    const std::string before =
        kHeader +
        "\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n\n[\\.zlp]\n@=sz:\"Kelvoran.zlp\\x00\"\n"s;
    const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string after = replaced(before, "Kelvoran.zol", "Another.type");
    const QByteArray store = QFile::encodeName(FStore);
    // old is filled from stat before each change. keepTimes copies its access and modification
    // times back onto the changed file.
    struct stat old {};
    // The other program puts the times back, so that only the bytes tell.
    const auto keepTimes = [&](const char* path) {
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
    };
    // Writes the new text over the old bytes from offset 0 in the same file, without truncating
    // it.
    const auto inPlace = [&](const std::string& text) {
        const int fd = open(store.constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        close(fd);
        keepTimes(store.constData());
    };
    // Writes a sibling file, gives it the old times, then renames it over the store. The store
    // becomes a different file with identical size and times.
    const auto renamedIn = [&](const std::string& text) {
        const QString other = FStore + ".other";
        WriteBytes(other, text);
        keepTimes(QFile::encodeName(other).constData());
        ASSERT_EQ(rename(QFile::encodeName(other).constData(), store.constData()), 0);
    };
    struct Case {
        const char* Name;
        std::function<void(const std::string&)> Change;
    } cases[] = {
        {"rewritten in place", inPlace},
        {"replaced", renamedIn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(FStore, before);
        ASSERT_EQ(stat(store.constData(), &old), 0);
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        ASSERT_TRUE(reg.OpenKey("\\.zol", false));
        EXPECT_EQ(reg.ReadString(""), "Kelvoran.zol");
        // The asserts after the change make sure only the bytes differ. The next read must still
        // return the new text, and the later write of .zlp must keep "Another.type" rather than an
        // earlier copy of the store.
        c.Change(after);
        struct stat now {};
        ASSERT_EQ(stat(store.constData(), &now), 0);
        ASSERT_EQ(now.st_size, old.st_size);
        ASSERT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
        ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        EXPECT_EQ(reg.ReadString(""), "Another.type");
        ASSERT_TRUE(reg.OpenKey("\\.zlp", false));
        reg.WriteString("", "Mine");
        EXPECT_EQ(Store(), replaced(after, "Kelvoran.zlp", "Mine"));
    }

    // Taken away: the wrapper finds no key.
    WriteBytes(FStore, before);
    {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        ASSERT_TRUE(reg.OpenKey("\\.zol", false));
        EXPECT_EQ(reg.ReadString(""), "Kelvoran.zol");
        // A store deleted between operations gives an empty read and a missing key, with no error.
        ASSERT_TRUE(QFile::remove(FStore));
        EXPECT_EQ(reg.ReadString(""), "");
        EXPECT_FALSE(reg.KeyExists("\\.zol"));
    }
    // Damaged in place, size and times kept: moved aside with its message at the next operation.
    WriteBytes(FStore, before);
    ASSERT_EQ(stat(store.constData(), &old), 0);
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    EXPECT_TRUE(reg.KeyExists("\\.zol"));
    // "KELVORAN" to "KELVORAM" keeps the length, but the first line no longer matches. The next
    // call throws the damaged message, checked here only by its prefix.
    inPlace(replaced(before, "KELVORAN", "KELVORAM"));
    EXPECT_EQ(RegistryError([&] {
                  reg.KeyExists("\\.zol");
              }).rfind("The registry store \"" + FStore.toStdString() + "\" was damaged; ", 0),
              0u);
    // The damaged file was moved aside and KeyExists creates no new store, so the folder holds one
    // entry.
    EXPECT_FALSE(reg.KeyExists("\\.zol"));
    EXPECT_EQ(FolderEntries().size(), 1);
}

// A store as an editor or another version might leave it: read as written.
TEST_F(RegistryTest, AcceptedStoreSpellings) {
    struct Case {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"CR LF line ends", "KELVORAN-REGISTRY 1\r\n[\\.zol]\r\n@=sz:\"Kelvoran.zol\\x00\"\r\n"},
        {"no final line end", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\""},
        {"comments and blank lines",
         "KELVORAN-REGISTRY 1\n\n; mine\n[\\.zol]\n;x\n\n@=sz:\"Kelvoran.zol\"\n"},
        {"lower-case escapes", "KELVORAN-REGISTRY 1\n[\\%2ezol]\n@=sz:\"Kelvoran\\x2ezol\\x00\"\n"},
        {"numbered type", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=type1:\"Kelvoran.zol\"\n"},
    };
    // Each spelling must read as the usual default value. This covers CR LF, a missing final
    // newline, ';' comment lines, lower-case %2e and \x2e escapes, and "type1" in place of "sz".
    // Data without a closing \x00 is accepted too.
    for (const Case& c : cases) {
        WriteBytes(FStore, c.Text);
        EXPECT_EQ(Read("\\.zol"), "Kelvoran.zol") << c.Name;
    }
}

TEST_F(RegistryTest, ACorruptStoreIsRenamedAsideAndAFreshStoreStarts) {
    const std::string valid = "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"Other.Type\\x00\"\n";
    struct Case {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"empty file", ""},
        {"bad magic", "KELVORAN-REGISTRY 2\n[\\.zol]\n"},
        {"binary junk", std::string("\x7f"
                                    "ELF\x02\x01\x01\0\0",
                                    9)},
        {"value before any key", "KELVORAN-REGISTRY 1\n@=sz:\"x\"\n"},
        {"unclosed quote", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"x\n"},
        {"bad escape", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"\\q\"\n"},
        {"short hex escape", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"\\x4\"\n"},
        {"raw control byte", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=sz:\"a\tb\"\n"},
        {"unknown type", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=text:\"x\"\n"},
        {"type number too large", "KELVORAN-REGISTRY 1\n[\\.zol]\n@=type4294967296:\"x\"\n"},
        {"text after the data", valid + "@=sz:\"x\" y\n"},
        {"duplicate value", valid + "@=sz:\"y\"\n"},
        {"empty quoted value name", "KELVORAN-REGISTRY 1\n[\\.zol]\n\"\"=sz:\"x\"\n"},
        {"duplicate key", valid + "[\\.ZOL]\n"},
        {"key without its parent", "KELVORAN-REGISTRY 1\n[\\a\\b]\n"},
        {"key path without root", "KELVORAN-REGISTRY 1\n[.zol]\n"},
        {"empty key name", "KELVORAN-REGISTRY 1\n[\\a]\n[\\a\\]\n"},
        {"escaped backslash in a key name", "KELVORAN-REGISTRY 1\n[\\a%5Cb]\n"},
        {"bad percent escape", "KELVORAN-REGISTRY 1\n[\\a%G0]\n"},
        {"unclosed header", "KELVORAN-REGISTRY 1\n[\\.zol\n"},
    };
    // Each case starts from an empty store folder. The first read throws, naming both paths; the
    // same wrapper must then create and write a fresh store. Sorting by name lists
    // "classes_root.reg" before the "classes_root.reg.corrupt-" copy, whose bytes must equal the
    // damaged text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(FDir.path() + "/store").removeRecursively();
        WriteBytes(FStore, c.Text);
        std::string message;
        {
            TRegistry reg;
            reg.RootKey = HKEY_CLASSES_ROOT;
            message = RegistryError([&] { reg.ReadString(""); });
            // The damaged store is out of the way: the same wrapper now works on a fresh one.
            EXPECT_FALSE(reg.KeyExists("\\.zol"));
            EXPECT_TRUE(reg.OpenKey("\\.zol", true));
            reg.WriteString("", "Kelvoran.zol");
        }
        const QStringList entries = FolderEntries();
        ASSERT_EQ(entries.size(), 2) << entries.join(", ").toStdString();
        EXPECT_EQ(entries[0], "classes_root.reg");
        const QString aside = entries[1];
        EXPECT_TRUE(aside.startsWith("classes_root.reg.corrupt-")) << aside.toStdString();
        EXPECT_EQ(ReadBytes(FDir.path() + "/store/" + aside), c.Text);
        EXPECT_EQ(message, "The registry store \"" + FStore.toStdString() +
                               "\" was damaged; it was renamed to \"" + FDir.path().toStdString() +
                               "/store/" + aside.toStdString() + "\" and a new store is started");
        EXPECT_EQ(Store(), kHeader + "\n[\\.zol]\n@=sz:\"Kelvoran.zol\\x00\"\n"s);
    }
    // A second damaged store beside the first is kept too.
    WriteBytes(FStore, "damaged again");
    EXPECT_NE(RegistryError([] { Read("\\.zol"); }), "<no error>");
    EXPECT_EQ(FolderEntries().size(), 2);
    EXPECT_EQ(Read("\\.zol"), "<no key>");
}

TEST_F(RegistryTest, AFolderInPlaceOfTheStoreIsCorrupt) {
    // The folder made at the store's path produces the data-type error on read rather than the
    // damaged message. Writes fail, and the folder itself is neither renamed nor removed.
    ASSERT_TRUE(QDir().mkpath(FStore));
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    EXPECT_EQ(RegistryError([&] { reg.ReadString(""); }), "Invalid data type for ''");
    EXPECT_EQ(RegistryError([&] { reg.WriteString("", "x"); }), "Failed to set data for ''");
    EXPECT_TRUE(QFileInfo(FStore).isDir());
}

TEST_F(RegistryTest, AStoreThatCannotBeCreatedFailsToSetData) {
    // The store's folder is a plain file, which no user, root included, can write into.
    WriteBytes(FDir.path() + "/store", "not a folder");
    TRegistry reg;
    reg.RootKey = HKEY_CLASSES_ROOT;
    // The store's parent path is a plain file, so a creating open returns false. Every write
    // throws, both with the failed key and after CloseKey, and the plain file keeps its bytes.
    EXPECT_FALSE(reg.OpenKey("\\.zol", true));
    EXPECT_EQ(reg.ReadString(""), "");
    EXPECT_EQ(RegistryError([&] { reg.WriteString("", "Kelvoran.zol"); }),
              "Failed to set data for ''");
    reg.CloseKey();
    EXPECT_EQ(RegistryError([&] { reg.WriteString("", "x"); }), "Failed to set data for ''");
    EXPECT_EQ(ReadBytes(FDir.path() + "/store"), "not a folder");
}

TEST_F(RegistryTest, AReadOnlyStoreFailsToSetDataAndStaysAsItWas) {
    Write("\\.zol", "Kelvoran.zol");
    const std::string before = Store();
    // Root writes anywhere, so the write is made as an ordinary user when the tests run as root.
    ASSERT_EQ(chmod(QFile::encodeName(FDir.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(FDir.path() + "/store").constData(), 0555), 0);
    ASSERT_EQ(chmod(QFile::encodeName(FStore).constData(), 0444), 0);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    // Results are kept and checked only after the effective user is set back to root, so the
    // checks run with privileges restored.
    std::string readBack, writeError, createError;
    {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        reg.OpenKey("\\.zol", true);
        readBack = reg.ReadString("");
        writeError = RegistryError([&] { reg.WriteString("", "Other"); });
        // Creating a new key needs a write, so it fails too; the existing key can still be read.
        createError = reg.OpenKey("\\.zlp", true) ? "opened" : "not opened";
    }
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }
    // Write permission is given back to the folder so its files can be removed afterwards.
    chmod(QFile::encodeName(FDir.path() + "/store").constData(), 0755);
    EXPECT_EQ(readBack, "Kelvoran.zol");
    EXPECT_EQ(writeError, "Failed to set data for ''");
    EXPECT_EQ(createError, "not opened");
    EXPECT_EQ(Store(), before);
    EXPECT_EQ(FolderEntries(), QStringList{"classes_root.reg"});
}

TEST_F(RegistryTest, AWriteThatFailsMidwayLeavesTheOldStore) {
    Write("\\.zol", "Kelvoran.zol");
    const std::string before = Store();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would end the process by default. With the
    // signal ignored, the write just fails.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    {
        TRegistry reg;
        reg.RootKey = HKEY_CLASSES_ROOT;
        reg.OpenKey("\\.zol", true);
        // A 64 KiB value cannot fit under the 4096-byte limit. The write fails partway, and the
        // old store must stay byte-identical with no leftover file beside it.
        error = RegistryError([&] { reg.WriteString("", std::string(64 * 1024, 'x')); });
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, "Failed to set data for ''");
    EXPECT_EQ(Store(), before);
    EXPECT_EQ(FolderEntries(), QStringList{"classes_root.reg"});
}

} // namespace
