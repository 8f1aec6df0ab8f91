// Reading and writing whole documents: exact bytes, failures that name the file, and saves that
// never destroy the last good file.
#include "childprocess.h"
#include "io/ansi.h"
#include "io/safefile.h"
#include "io/savejournal.h"
#include "scopedenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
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
    // Journals of in-place saves go to a state folder of the test's own, which the ordinary user
    // of the child processes may write.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(FStateDir.isValid());
        ASSERT_TRUE(QDir().mkpath(FState));
        chmod(QFile::encodeName(FStateDir.path()).constData(), 0755);
        chmod(QFile::encodeName(FState).constData(), 0777);
    }

    QString Journals() const { return FState + "/kelvoran/journal"; }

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
    QTemporaryDir FStateDir;
    QString FState = FStateDir.path() + "/state";
    ScopedEnv FStateHome{"XDG_STATE_HOME", FState};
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

TEST_F(SafeFileTest, WriteIntoAReadOnlyFolderWritesTheFileInPlace) {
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
    // The file may be written by anyone; only no new file can be made beside it.
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);

    std::string message = "<no exception>";
    {
        const WithoutRootRights asUser;
        ASSERT_EQ(faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS), 0);
        ASSERT_NE(faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS), 0);
        try {
            WriteWholeFile(path, "new content");
        } catch (const Exception& e) {
            message = e.Message;
        }
    }
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);

    EXPECT_EQ(message, "<no exception>");
    EXPECT_EQ(Get(path), "new content");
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

// Saving keeps the file the user saved: its owner, group, mode, other names and links, whichever
// way the content gets there. Each save runs as an ordinary user in a child process; the files
// are planted by root beforehand.
class FileIdentityTest : public SafeFileTest {
protected:
    static constexpr uid_t kUser = 65534;
    static constexpr gid_t kUserGroup = 65534;
    static constexpr gid_t kTeam = 4242;

    struct Owner {
        uid_t Uid;
        gid_t Gid;
        mode_t Mode;
    };

    static void Plant(const std::string& path, Owner owner, bool folder) {
        if (folder) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        }
        ASSERT_EQ(chown(path.c_str(), owner.Uid, owner.Gid), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), owner.Mode), 0) << path;
    }

    static Owner OwnerOf(const std::string& path) {
        struct stat info {};
        stat(path.c_str(), &info);
        return {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
    }

    static std::string Describe(Owner owner) {
        char text[64];
        std::snprintf(text, sizeof text, "%u:%u %04o", owner.Uid, owner.Gid, owner.Mode);
        return text;
    }
};

TEST_F(FileIdentityTest, SavesKeepOwnerGroupModeLinksAndOldBytesOnFailure) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting files of other users needs root";
    enum class Shape { Plain, HardLinked, Symlinked };
    struct Case {
        const char* What;
        Owner Folder;
        Owner File;
        Shape How;
        bool WriteLimit; // files may not grow past 4 KiB: the save fails midway
    };
    const Case cases[] = {
        {"group-owned board in a team folder",
         {0, kTeam, 02775},
         {0, kTeam, 0664},
         Shape::Plain,
         false},
        {"own board in a team folder keeps the team group",
         {0, kTeam, 02775},
         {kUser, kTeam, 0640},
         Shape::Plain,
         false},
        {"hard-linked board",
         {kUser, kUserGroup, 0755},
         {kUser, kUserGroup, 0644},
         Shape::HardLinked,
         false},
        {"writable board in a read-only folder",
         {0, 0, 0555},
         {kUser, kUserGroup, 0644},
         Shape::Plain,
         false},
        {"symlinked board",
         {kUser, kUserGroup, 0755},
         {kUser, kUserGroup, 0600},
         Shape::Symlinked,
         false},
        {"failed save of a replaced board",
         {kUser, kUserGroup, 0755},
         {kUser, kUserGroup, 0644},
         Shape::Plain,
         true},
        {"failed save of a team board written in place",
         {0, kTeam, 02775},
         {0, kTeam, 0664},
         Shape::Plain,
         true},
        {"failed save of a hard-linked board",
         {kUser, kUserGroup, 0755},
         {kUser, kUserGroup, 0644},
         Shape::HardLinked,
         true},
        {"failed save in a read-only folder",
         {0, 0, 0555},
         {kUser, kUserGroup, 0644},
         Shape::Plain,
         true},
    };
    const std::string old = "KELVORAN\0"
                            "1.0\0"
                            "OLD\0"
                            "0\0"s;
    ASSERT_EQ(chmod(FromNativePath(FDir.path()).c_str(), 0755), 0);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string folder = PathOf("case" + std::to_string(round++));
        Plant(folder, {0, 0, 0755}, true);
        const std::string board = folder + "/board.zol";
        std::string saved = board; // the name the user saves under
        Put(board, old);
        Plant(board, c.File, false);
        if (c.How == Shape::HardLinked) {
            ASSERT_EQ(link(board.c_str(), (folder + "/copy.zol").c_str()), 0);
        }
        if (c.How == Shape::Symlinked) {
            saved = folder + "/link.zol";
            ASSERT_EQ(symlink("board.zol", saved.c_str()), 0);
        }
        Plant(folder, c.Folder, false);
        const QStringList entries = Entries(folder);
        const std::string content = c.WriteLimit ? std::string(64 * 1024, 'n') : "new board"s;

        const int result = RunInChild(
            [&] {
                try {
                    WriteWholeFile(saved, content);
                } catch (const EWriteError& e) {
                    const std::string expected =
                        "Cannot write file \"" + saved + "\". File too large";
                    if (e.Message == expected)
                        return 1;
                    std::fprintf(stderr, "message: %s\n", e.Message.c_str());
                    return 2;
                }
                return 0;
            },
            ChildUser{kUser, kUserGroup, {kTeam}},
            [&] {
                if (c.WriteLimit)
                    LimitFileSize(4096);
            });
        chmod(folder.c_str(), 0755);

        EXPECT_EQ(result, c.WriteLimit ? 1 : 0);
        const std::string expected = c.WriteLimit ? old : content;
        EXPECT_EQ(Get(board), expected);
        EXPECT_EQ(Describe(OwnerOf(board)), Describe(c.File));
        if (c.How == Shape::HardLinked) {
            EXPECT_EQ(Get(folder + "/copy.zol"), expected);
            struct stat info {};
            stat(board.c_str(), &info);
            EXPECT_EQ(info.st_nlink, 2u);
        }
        if (c.How == Shape::Symlinked) {
            struct stat info {};
            ASSERT_EQ(lstat(saved.c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_EQ(Get(saved), expected);
        }
        EXPECT_EQ(Entries(folder), entries) << "no temporary file left behind";
    }
}

// A small file system of its own, filled to the last byte: saving a larger board there fails on
// the way, both when the board is replaced and when it is written in place, and the old bytes
// stay.
TEST_F(FileIdentityTest, AFullDiskLeavesTheOldBytes) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string disk = PathOf("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    ASSERT_EQ(chmod(FromNativePath(FDir.path()).c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
        GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
    const std::string old = "KELVORAN\0"
                            "1.0\0"
                            "OLD\0"
                            "0\0"s;
    const std::string board = disk + "/board.zol";
    const std::string linked = disk + "/linked.zol";
    Put(board, old);
    Put(linked, old);
    ASSERT_EQ(link(linked.c_str(), (disk + "/other name.zol").c_str()), 0);
    for (const std::string& file : {board, linked})
        ASSERT_EQ(chown(file.c_str(), kUser, kUserGroup), 0);
    // Fill what is left.
    {
        const int fd = open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        close(fd);
    }
    const QStringList entries = Entries(disk);

    for (const std::string& saved : {board, linked}) {
        SCOPED_TRACE(saved);
        const int result = RunInChild(
            [&] {
                try {
                    WriteWholeFile(saved, std::string(32 * 1024, 'n'));
                } catch (const EWriteError& e) {
                    if (e.Message == "Cannot write file \"" + saved + "\". No space left on device")
                        return 1;
                    std::fprintf(stderr, "message: %s\n", e.Message.c_str());
                    return 2;
                }
                return 0;
            },
            OrdinaryUser());
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Get(saved), old);
        EXPECT_EQ(Entries(disk), entries) << "no temporary file left behind";
    }
    EXPECT_EQ(Get(disk + "/other name.zol"), old);
    umount2(disk.c_str(), MNT_DETACH);
}

// A child process that stops at each step of its work until the test lets it go on, so that the
// test can kill it at the step of its choosing.
class SteppedChild {
public:
    using Body = std::function<int(const std::function<void()>& step)>;

    SteppedChild(const Body& body, std::optional<ChildUser> user) {
        if (pipe(FToParent) != 0 || pipe(FToChild) != 0)
            return;
        FPid = StartChild(
            [&] {
                close(FToParent[0]);
                close(FToChild[1]);
                const auto step = [this] {
                    char signal = 's';
                    if (write(FToParent[1], &signal, 1) != 1 || read(FToChild[0], &signal, 1) != 1)
                        _exit(94);
                };
                return body(step);
            },
            std::move(user));
        close(FToParent[1]);
        close(FToChild[0]);
    }
    ~SteppedChild() {
        close(FToParent[0]);
        close(FToChild[1]);
    }
    SteppedChild(const SteppedChild&) = delete;
    SteppedChild& operator=(const SteppedChild&) = delete;

    // Lets the child run to its step `killAt` (counted from 0) and kills it there with SIGKILL:
    // true. False when the child ended before, with its exit code in `code`.
    bool KillAtStep(int killAt, int& code) {
        for (int n = 0;; ++n) {
            char signal = 0;
            if (read(FToParent[0], &signal, 1) != 1) {
                code = WaitForChild(FPid);
                return false;
            }
            if (n == killAt) {
                kill(FPid, SIGKILL);
                code = WaitForChild(FPid);
                return true;
            }
            signal = 'g';
            if (write(FToChild[1], &signal, 1) != 1) {
                code = WaitForChild(FPid);
                return false;
            }
        }
    }

private:
    pid_t FPid = -1;
    int FToParent[2] = {-1, -1};
    int FToChild[2] = {-1, -1};
};

// Writes `content` to `path` through the safe writer in pieces, with a step after opening, after
// each piece, at each point the writer names, and after the commit.
SteppedChild::Body SteppedSave(const std::string& path, const std::string& content) {
    return [path, content](const std::function<void()>& step) {
        constexpr std::size_t kPiece = 128 * 1024;
        TSafeFileWriter file(ToNativePath(path), path);
        file.SetStepHook([&](std::string_view) { step(); });
        step();
        for (std::size_t at = 0; at < content.size(); at += kPiece) {
            file.Write(std::string_view(content).substr(at, kPiece));
            step();
        }
        file.Commit();
        step();
        return 0;
    };
}

std::string BoardOf(char filler, std::size_t size) {
    return "KELVORAN\0"
           "1.0\0"
           "HARBOUR\0"s +
           std::string(size, filler);
}

// A board written in place, killed at every step of the save, is opened again as the window opens
// a file: it holds the old board or the new one, and a mix of the two is never read without a word.
TEST_F(FileIdentityTest, AnInPlaceSaveKilledAnywhereOpensAsOneWholeBoard) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting files of other users needs root";
    struct Case {
        const char* What;
        bool HardLinked; // else the board is the user's own in a read-only folder
        std::size_t NewSize;
    };
    const Case cases[] = {
        {"hard-linked board grows", true, 1000 * 1000},
        {"hard-linked board shrinks", true, 300 * 1000},
        {"board in a read-only folder grows", false, 1000 * 1000},
        {"board in a read-only folder shrinks", false, 300 * 1000},
    };
    const std::string old = BoardOf('o', 700 * 1000);
    ASSERT_EQ(chmod(FromNativePath(FDir.path()).c_str(), 0755), 0);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string folder = PathOf("case" + std::to_string(round++));
        Plant(folder, {kUser, kUserGroup, 0755}, true);
        const std::string board = folder + "/board.zol";
        const std::string copy = folder + "/copy.zol";
        const std::string fresh = BoardOf('n', c.NewSize);
        int mixes = 0;
        for (int killAt = 0;; ++killAt) {
            SCOPED_TRACE("killed at step " + std::to_string(killAt));
            Put(board, old);
            Plant(board, {kUser, kUserGroup, 0644}, false);
            if (c.HardLinked && access(copy.c_str(), F_OK) != 0) {
                ASSERT_EQ(link(board.c_str(), copy.c_str()), 0);
            }
            if (!c.HardLinked) {
                Plant(folder, {0, 0, 0555}, false);
            }
            const QStringList entries = Entries(folder);

            int code = 0;
            const bool killed =
                SteppedChild(SteppedSave(board, fresh), OrdinaryUser()).KillAtStep(killAt, code);
            EXPECT_EQ(code, killed ? 128 + SIGKILL : 0);
            const std::string left = Get(board);
            const bool mixed = left != old && left != fresh;
            mixes += mixed ? 1 : 0;

            // 1: the mix was put back and kept aside; 2: anything else reported.
            const int opened = RunInChild(
                [&] {
                    const auto found =
                        RollBackInterruptedSaves(JournalFolder(), ToNativePath(board));
                    if (found.empty())
                        return 0;
                    return found.size() == 1 &&
                                   found[0].Outcome == TInterruptedSave::TOutcome::Restored &&
                                   found[0].Path == board &&
                                   Get(FromNativePath(found[0].KeptAside)) == left
                               ? 1
                               : 2;
                },
                OrdinaryUser());
            const std::string now = Get(board);
            EXPECT_TRUE(now == old || now == fresh) << "a mix of " << now.size() << " bytes";
            if (mixed) {
                EXPECT_EQ(opened, 1) << "a mix must be undone and reported";
            } else {
                EXPECT_NE(opened, 2);
            }
            if (opened == 1) {
                EXPECT_EQ(now, old);
            }
            if (c.HardLinked) {
                EXPECT_EQ(Get(copy), now);
            }
            EXPECT_TRUE(QDir(Journals())
                            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot));
            chmod(folder.c_str(), 0755);
            EXPECT_EQ(Entries(folder), entries) << "no temporary file left behind";
            if (!killed) {
                EXPECT_EQ(now, fresh);
                break;
            }
        }
        EXPECT_GT(mixes, 2) << "the kills never caught the file half written";
    }
}

// Without a place for the journal, a file that must be written in place is not touched at all.
TEST_F(FileIdentityTest, AnInPlaceSaveWithoutRoomForItsJournalLeavesTheFileAndSaysWhy) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting files of other users needs root";
    ASSERT_EQ(chmod(FromNativePath(FDir.path()).c_str(), 0755), 0);
    const std::string folder = PathOf("linked");
    Plant(folder, {kUser, kUserGroup, 0755}, true);
    const std::string board = folder + "/board.zol";
    const std::string old = BoardOf('o', 1000);
    Put(board, old);
    Plant(board, {kUser, kUserGroup, 0644}, false);
    ASSERT_EQ(link(board.c_str(), (folder + "/copy.zol").c_str()), 0);
    ASSERT_EQ(chmod(QFile::encodeName(FState).constData(), 0555), 0);

    const int result = RunInChild(
        [&] {
            const std::string message =
                MessageOf<EWriteError>([&] { WriteWholeFile(board, BoardOf('n', 5000)); });
            const std::string expected = "Cannot write file \"" + board +
                                         "\". Its old content could not be kept in \"" +
                                         FromNativePath(Journals()) + "\" first: Permission denied";
            if (message == expected)
                return 0;
            std::fprintf(stderr, "message: %s\n", message.c_str());
            return 1;
        },
        OrdinaryUser());

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Get(board) == old);
    EXPECT_EQ(Entries(folder), (QStringList{"board.zol", "copy.zol"}));
}

// Whatever point a writer is killed at, the next write into the same folder leaves no temporary
// file there: a nameless one is gone with the process, a named one goes with the next writer.
TEST_F(SafeFileTest, WritersKilledAnywhereLeaveNoTemporaryAfterTheNextWrite) {
    const std::string old = BoardOf('o', 100 * 1000);
    const std::string fresh = BoardOf('n', 300 * 1000);
    for (const char* name : {"out.bmp", "board.zol"}) {
        SCOPED_TRACE(name);
        const AnsiString folder = PathOf("in "s + name);
        ASSERT_TRUE(QDir().mkdir(ToNativePath(folder)));
        const AnsiString target = folder + "/" + name;
        const bool exists = name == "board.zol"s;
        for (int killAt = 0;; ++killAt) {
            SCOPED_TRACE("killed at step " + std::to_string(killAt));
            if (exists)
                Put(target, old);
            else
                QFile::remove(ToNativePath(target));
            int code = 0;
            const bool killed =
                SteppedChild(SteppedSave(target, fresh), std::nullopt).KillAtStep(killAt, code);
            WriteWholeFile(folder + "/next.zol", "next");

            const std::string now = Get(target);
            const bool written = now == fresh;
            EXPECT_TRUE(written || now == (exists ? old : "<cannot open>"s));
            QStringList expected{"next.zol"};
            if (exists || written)
                expected << name;
            expected.sort();
            EXPECT_EQ(Entries(folder).join(" ").toStdString(), expected.join(" ").toStdString());
            if (!killed) {
                EXPECT_TRUE(written);
                break;
            }
        }
    }
}

// Only our own temporaries of writers that are gone are removed; anything else in the folder stays.
TEST_F(SafeFileTest, TemporariesOfWritersThatAreGoneAreRemovedAndNothingElse) {
    const AnsiString folder = PathOf("boards");
    ASSERT_TRUE(QDir().mkdir(ToNativePath(folder)));
    const pid_t gone = StartChild([] { return 0; });
    ASSERT_EQ(WaitForChild(gone), 0);
    const std::string dead = std::to_string(gone);
    struct Planted {
        std::string Name;
        bool Stays;
    };
    const Planted planted[] = {
        {".board.zol." + dead + "-0badf00d.tmp", false},
        {".harbour.bmp." + dead + "-12345678.tmp", false},
        {".a.b.c." + dead + "-abcdef01.tmp", false},
        {".board.zol.1-0badf00d.tmp", true},            // its writer lives
        {".board.zol." + dead + "-feedf00d.tmp", true}, // locked by a writer that lives
        {".board.zol.3735928559.tmp", true},            // not one of ours by its name
        {"board.zol." + dead + "-0badf00d.tmp", true},
        {".board.zol." + dead + "-0BADF00D.tmp", true},
        {".board.zol." + dead + "-0badf00d.tmp~", true},
    };
    QStringList expected{"board.zol"};
    for (const Planted& p : planted) {
        Put(folder + "/" + p.Name, "left");
        if (p.Stays)
            expected << QString::fromStdString(p.Name);
    }
    expected.sort();
    const int held = open((folder + "/.board.zol." + dead + "-feedf00d.tmp").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // As a writer under the same number in another process namespace would hold it.
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    WriteWholeFile(folder + "/board.zol", "new");

    close(held);
    EXPECT_EQ(Entries(folder), expected);
    EXPECT_EQ(Get(folder + "/board.zol"), "new");
}

} // namespace
