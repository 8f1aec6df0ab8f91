// Names that are no ordinary file, given to every reader of outside files: each refuses them at
// once with a message, and none waits on a named pipe or reads a device or a huge file to its end.
// Every read runs in a child process under an alarm and a memory limit, so a reader that waits or
// reads without end fails its row instead of hanging or exhausting the test run.
#include "childprocess.h"
#include "io/bmpfile.h"
#include "io/registry.h"
#include "io/safefile.h"
#include "io/snapshotstore.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr off_t kSparseSize = off_t{4} << 30;

// The child may wait this long before it counts as hung; every row needs a small fraction of it.
constexpr unsigned kHungAfterSeconds = 20;

// A little more address space than the child holds already: enough for any refusal, far too
// little for a gigabyte read.
void LimitMemory() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512L << 20);
    setrlimit(RLIMIT_AS, &limit);
}

// The message `read` gives in a child process, or what went wrong with the child.
std::string MessageInChild(const std::function<std::string()>& read) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "<no pipe>";
    const int code = RunInChild(
        [&] {
            close(pipeFds[0]);
            const std::string message = read();
            return write(pipeFds[1], message.data(), message.size()) ==
                           static_cast<ssize_t>(message.size())
                       ? 0
                       : 1;
        },
        {},
        [] {
            alarm(kHungAfterSeconds);
            LimitMemory();
        });
    close(pipeFds[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    if (code == 128 + SIGALRM)
        return "<still reading after " + std::to_string(kHungAfterSeconds) + " s>";
    if (code != 0)
        return "<child ended with " + std::to_string(code) + ">";
    return message;
}

template <class E, class F> std::string MessageOf(F&& read) {
    try {
        read();
    } catch (const E& error) {
        return error.Message;
    }
    return "<no error>";
}

struct Kind {
    const char* Name;
    std::function<bool(const QByteArray& path)> Make;
};

bool MakeDevice(const QByteArray& path) {
    // The null device's numbers; only root may make a device node, anyone a link to one.
    if (mknod(path.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        return true;
    return symlink("/dev/null", path.constData()) == 0;
}

bool MakeSparse(const QByteArray& path) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const bool made = fd >= 0 && ftruncate(fd, kSparseSize) == 0;
    if (fd >= 0)
        close(fd);
    return made;
}

const Kind kKinds[] = {
    {"named pipe", [](const QByteArray& path) { return mkfifo(path.constData(), 0600) == 0; }},
    {"folder", [](const QByteArray& path) { return mkdir(path.constData(), 0700) == 0; }},
    {"device", MakeDevice},
    {"link to /dev/zero",
     [](const QByteArray& path) { return symlink("/dev/zero", path.constData()) == 0; }},
    {"sparse 4 GiB file", MakeSparse},
};

struct Reader {
    const char* Name;
    const char* FileName;
    // The message the reader gives for the file at `path` in `folder`.
    std::function<std::string(const QString& folder, const QString& path)> Read;
    // The expected message for each kind, in the order of kKinds; "@" stands for the path.
    std::vector<std::string> Expected;
};

std::string SnapshotRead(const QString& folder, const QString&) {
    // As a killed instance leaves it: a lock file beside the snapshot.
    QFile(folder + "/7-gone.lock").open(QIODevice::WriteOnly);
    std::vector<TAbandonedSnapshot> found = TakeAbandonedSnapshots(folder);
    if (found.size() != 1)
        return "<" + std::to_string(found.size()) + " snapshots found>";
    if (found[0].Content)
        return "<read as a snapshot>";
    const QString aside = KeepAside(*found[0].Lock);
    found[0].Lock->RemoveFiles();
    // Set aside, it is not taken up again.
    if (!TakeAbandonedSnapshots(folder).empty())
        return "<found again>";
    return "set aside as " + QFileInfo(aside).fileName().toStdString();
}

std::string RegistryRead(const QString& folder, const QString& path) {
    ScopedEnv store("KELVORAN_REGISTRY", path);
    TRegistry registry;
    registry.RootKey = HKEY_CLASSES_ROOT;
    std::string message = MessageOf<ERegistryException>([&] { registry.ReadString(""); });
    // A store moved aside is named with the time; the name is checked apart.
    const QStringList moved = QDir(folder).entryList({"store.reg.corrupt-*"}, QDir::AllEntries);
    if (moved.size() == 1) {
        const std::string aside = (folder + "/" + moved[0]).toStdString();
        const std::size_t at = message.find(aside);
        if (at != std::string::npos)
            message.replace(at, aside.size(), path.toStdString() + ".corrupt-<time>");
    }
    return message;
}

const Reader kReaders[] = {
    {"board",
     "board.zol",
     [](const QString&, const QString& path) {
         return MessageOf<Exception>([&] { ReadWholeFile(QFile::encodeName(path).toStdString()); });
     },
     {"Cannot open file \"@\". It is a named pipe, not a file",
      "Cannot open file \"@\". Is a directory",
      "Cannot open file \"@\". It is a device, not a file",
      "Cannot open file \"@\". It is a device, not a file",
      "Cannot read file \"@\". It is too large (4294967296 bytes; at most 1073741824)"}},
    {"map",
     "harbour.bmp",
     [](const QString&, const QString& path) {
         return MessageOf<Exception>(
             [&] { ReadBitmapFile(QFile::encodeName(path).toStdString()); });
     },
     {"Cannot open file @. It is a named pipe, not a file", "Cannot open file @",
      "Cannot open file @. It is a device, not a file",
      "Cannot open file @. It is a device, not a file", "Bitmap image is not valid"}},
    {"recovery snapshot",
     "7-gone.snapshot",
     SnapshotRead,
     {"set aside as 7-gone.unreadable", "set aside as 7-gone.unreadable",
      "set aside as 7-gone.unreadable", "set aside as 7-gone.unreadable",
      "set aside as 7-gone.unreadable"}},
    {"registry store",
     "store.reg",
     RegistryRead,
     {"Invalid data type for ''", "Invalid data type for ''", "Invalid data type for ''",
      "Invalid data type for ''",
      "The registry store \"@\" was damaged; it was renamed to \"@.corrupt-<time>\" and a new "
      "store is started"}},
};

std::string WithPath(std::string text, const std::string& path) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, path), at += path.size();
    return text;
}

TEST(SpecialFiles, EveryReaderRefusesAtOnceWithAMessage) {
    for (const Reader& reader : kReaders) {
        for (std::size_t k = 0; k < std::size(kKinds); ++k) {
            const Kind& kind = kKinds[k];
            SCOPED_TRACE(std::string(kind.Name) + " as a " + reader.Name);
            QTemporaryDir dir;
            const QString path = dir.path() + "/" + reader.FileName;
            ASSERT_TRUE(kind.Make(QFile::encodeName(path)));
            EXPECT_EQ(MessageInChild([&] { return reader.Read(dir.path(), path); }),
                      WithPath(reader.Expected[k], path.toStdString()));
        }
    }
}

TEST(SpecialFiles, RecoverySnapshotsAreNotReadThroughLinks) {
    // A link to a snapshot that would read well is refused all the same: the recovery folder is
    // the program's own, and a link there was put by someone else.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/recovery";
    QDir().mkpath(folder);
    snapshot::Snapshot content;
    content.Board = "KELVORAN";
    QFile real(dir.path() + "/elsewhere");
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write(QByteArray::fromStdString(snapshot::Encode(content)));
    real.close();
    ASSERT_EQ(symlink(QFile::encodeName(real.fileName()).constData(),
                      QFile::encodeName(folder + "/7-gone.snapshot").constData()),
              0);
    EXPECT_EQ(SnapshotRead(folder, {}), "set aside as 7-gone.unreadable");
    EXPECT_TRUE(QFileInfo(folder + "/7-gone.unreadable").isSymLink());
}

} // namespace
