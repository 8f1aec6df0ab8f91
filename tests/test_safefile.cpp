// Reading and writing whole documents: exact bytes, failures that name the file, and saves that
// never destroy the last good file.
#include "io/ansi.h"
#include "io/safefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// Every byte value, NUL included, twice over: nothing may be translated on the way.
std::string AllBytes() {
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b)
            bytes += static_cast<char>(b);
    return bytes;
}

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    AnsiString PathOf(const AnsiString& name) const {
        return FromNativePath(FDir.path()) + "/" + name;
    }

    // Fixtures are made with Qt directly, so the code under test never prepares its own checks.
    static void Put(const AnsiString& path, const std::string& bytes) {
        QFile file(ToNativePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
    }

    static std::string Get(const AnsiString& path) {
        QFile file(ToNativePath(path));
        if (!file.open(QIODevice::ReadOnly))
            return "<cannot open>";
        const QByteArray data = file.readAll();
        return std::string(data.constData(), static_cast<std::size_t>(data.size()));
    }

    static QStringList Entries(const AnsiString& folder) {
        return QDir(ToNativePath(folder))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir FDir;
};

template <typename E, typename F> std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return "<other exception> "s + e.what();
    }
    return "<no exception>";
}

// Lets a test run as a user without the right to override file permissions. Root ignores folder
// permissions, so a read-only folder stops root only once the effective user is someone else.
class WithoutRootRights {
public:
    WithoutRootRights() {
        if (geteuid() == 0)
            FDropped = seteuid(65534) == 0;
    }
    ~WithoutRootRights() {
        if (FDropped && seteuid(0) != 0)
            std::abort(); // the rest of the run would test something else
    }
    WithoutRootRights(const WithoutRootRights&) = delete;
    WithoutRootRights& operator=(const WithoutRootRights&) = delete;

private:
    bool FDropped = false;
};

// Makes every write beyond `limit` bytes of a file fail with EFBIG instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{limit, FOld.rlim_max};
        FActive = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return FActive; }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = SIG_DFL;
    bool FActive = false;
};

TEST_F(SafeFileTest, ReadGivesEveryByteOfTheFile) {
    const std::string bytes = AllBytes();
    const AnsiString path = PathOf("board.zol");
    Put(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
}

TEST_F(SafeFileTest, ReadOfAnEmptyFileIsEmpty) {
    const AnsiString path = PathOf("empty.zol");
    Put(path, "");
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(SafeFileTest, ReadFailuresNameTheFile) {
    const AnsiString missing = PathOf("missing.zol");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { ReadWholeFile(missing); }),
              "Cannot open file \"" + missing + "\". No such file or directory");

    const AnsiString folder = PathOf("maps.zol");
    ASSERT_TRUE(QDir().mkdir(ToNativePath(folder)));
    const std::string message = MessageOf<EFOpenError>([&] { ReadWholeFile(folder); });
    EXPECT_EQ(message.rfind("Cannot open file \"" + folder + "\". ", 0), 0u) << message;
    EXPECT_GT(message.size(), ("Cannot open file \"" + folder + "\". ").size()) << message;
}

TEST_F(SafeFileTest, NamesReachTheFileSystemUnchanged) {
    // "Café € тактика.zol": paths are the system's own names, not Windows-1252 text.
    const AnsiString path = PathOf(
        "Caf\xC3\xA9 \xE2\x82\xAC \xD1\x82\xD0\xB0\xD0\xBA\xD1\x82\xD0\xB8\xD0\xBA\xD0\xB0.zol");
    const std::string bytes = "KELVORAN\0"s;
    WriteWholeFile(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    EXPECT_TRUE(QFileInfo::exists(
        FDir.path() +
        QString::fromUtf8("/Caf\u00E9 \u20AC \u0442\u0430\u043A\u0442\u0438\u043A\u0430.zol")));

    const AnsiString missing = PathOf("\xC3\x84rger.zol");
    const std::string message = MessageOf<EFOpenError>([&] { ReadWholeFile(missing); });
    EXPECT_NE(message.find("\"" + missing + "\""), std::string::npos) << message;
}

TEST_F(SafeFileTest, ReadThatEndsBeforeTheFileSizeFails) {
    // Kernel attribute files claim a whole page and deliver a few bytes: a real short read.
    const AnsiString path = "/sys/devices/system/cpu/online";
    const QFileInfo info(ToNativePath(path));
    if (!info.exists() || info.size() <= static_cast<qint64>(Get(path).size()))
        GTEST_SKIP() << "no file here whose content is shorter than its size";
    const std::string message = MessageOf<EReadError>([&] { ReadWholeFile(path); });
    EXPECT_EQ(message.rfind("Cannot read file \"" + path + "\". ", 0), 0u) << message;
    EXPECT_NE(message.find(" of " + std::to_string(info.size()) + " bytes"), std::string::npos)
        << message;
}

TEST_F(SafeFileTest, WriteCreatesTheFileWithExactlyTheBytes) {
    const AnsiString path = PathOf("new.zol");
    const std::string bytes = AllBytes();
    WriteWholeFile(path, bytes);
    EXPECT_EQ(Get(path), bytes);
    EXPECT_EQ(Entries(FromNativePath(FDir.path())), QStringList{"new.zol"});
}

TEST_F(SafeFileTest, WriteReplacesTheWholeOldContent) {
    const AnsiString path = PathOf("board.zol");
    Put(path, "a much longer old board that must not leave a tail");
    WriteWholeFile(path, "KELVORAN\0"s);
    EXPECT_EQ(Get(path), "KELVORAN\0"s);
    WriteWholeFile(path, "");
    EXPECT_EQ(Get(path), "");
    EXPECT_EQ(Entries(FromNativePath(FDir.path())), QStringList{"board.zol"});
}

TEST_F(SafeFileTest, ReplacedFileKeepsItsPermissions) {
    const AnsiString path = PathOf("shared.zol");
    Put(path, "old");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(ToNativePath(path), perms));
    WriteWholeFile(path, "new");
    EXPECT_EQ(Get(path), "new");
    // Owner, group and others; Qt's "user" bits only repeat those of whoever runs the test.
    const auto mode = [](QFileDevice::Permissions p) { return p.toInt() & 0x7077; };
    EXPECT_EQ(mode(QFileInfo(ToNativePath(path)).permissions()), mode(perms));
}

TEST_F(SafeFileTest, WriteWhereNoFileCanBeMadeFails) {
    const AnsiString folder = PathOf("no such folder");
    const AnsiString inMissingFolder = folder + "/board.zol";
    const std::string message =
        MessageOf<EFCreateError>([&] { WriteWholeFile(inMissingFolder, "x"); });
    EXPECT_EQ(message.rfind("Cannot create file \"" + inMissingFolder + "\". ", 0), 0u) << message;
    EXPECT_FALSE(QFileInfo::exists(ToNativePath(folder)));

    const AnsiString isFolder = PathOf("folder.zol");
    ASSERT_TRUE(QDir().mkdir(ToNativePath(isFolder)));
    const std::string folderMessage =
        MessageOf<EFCreateError>([&] { WriteWholeFile(isFolder, "x"); });
    EXPECT_EQ(folderMessage.rfind("Cannot create file \"" + isFolder + "\". ", 0), 0u)
        << folderMessage;
    EXPECT_TRUE(QFileInfo(ToNativePath(isFolder)).isDir());
    EXPECT_TRUE(Entries(isFolder).isEmpty());
}

TEST_F(SafeFileTest, WriteIntoAReadOnlyFolderLeavesTheOldFile) {
    // Group and others get the same rights: without root rights the test may still belong to
    // the folder's group.
    const AnsiString folder = PathOf("locked");
    ASSERT_TRUE(QDir().mkdir(ToNativePath(folder)));
    const AnsiString path = folder + "/board.zol";
    const std::string old = "KELVORAN\0"
                            "1.0\0"
                            "OLD\0"
                            "0\0"s;
    Put(path, old);
    ASSERT_EQ(chmod(FromNativePath(FDir.path()).c_str(), 0755), 0);
    // The file itself may be written by anyone: only a save that writes in place could change it,
    // and that must not happen.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    std::string message;
    {
        const WithoutRootRights asUser;
        // The folder can be reached and the file written in place; only a new file is refused.
        ASSERT_EQ(faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS), 0);
        ASSERT_NE(faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS), 0);
        message = MessageOf<EFCreateError>([&] { WriteWholeFile(path, "new content"); });
    }
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);

    EXPECT_EQ(message, "Cannot create file \"" + path + "\". Permission denied");
    EXPECT_EQ(Get(path), old);
    EXPECT_EQ(Entries(folder), QStringList{"board.zol"});
}

TEST_F(SafeFileTest, WriteThatFailsMidwayLeavesTheOldFileAndNoTemporary) {
    const AnsiString path = PathOf("board.zol");
    const std::string old = "KELVORAN\0"
                            "1.0\0"
                            "OLD\0"
                            "0\0"s;
    Put(path, old);
    const std::string big(256 * 1024, 'x');

    std::string message;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        message = MessageOf<EWriteError>([&] { WriteWholeFile(path, big); });
    }

    EXPECT_EQ(message.rfind("Cannot write file \"" + path + "\". ", 0), 0u) << message;
    EXPECT_EQ(Get(path), old);
    EXPECT_EQ(Entries(FromNativePath(FDir.path())), QStringList{"board.zol"});
}

} // namespace
