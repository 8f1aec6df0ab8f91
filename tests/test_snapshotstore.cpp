// The snapshot folder: whose snapshot is whose, and how the writer's thread leaves the disk.
#include "io/snapshotstore.h"

#include "base/types.h"
#include "scopedenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::string Read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so a missing file compares unequal to
    // any content the tests expect.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

QStringList Names(const QString& folder) {
    // Hidden files are listed too, so a leftover temporary file with a leading dot would make the
    // folder comparisons fail.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

snapshot::Snapshot Board(const std::string& board) {
    snapshot::Snapshot content;
    content.Board = board;
    return content;
}

TEST(SnapshotStore, FolderFollowsXdgStateHomeOrFallsBackToTheHomeFolder) {
    {
        // An absolute XDG_STATE_HOME is used as given, with the program's subfolder appended. The
        // inner scope restores the variable before the fallback cases.
        ScopedEnv state("XDG_STATE_HOME", "/var/tmp/st\xC3\xA4te");
        EXPECT_EQ(SnapshotFolder(), QString::fromUtf8("/var/tmp/st\xC3\xA4te/kelvoran/recovery"));
    }
    ScopedEnv home("HOME", "/home/someone");
    // An empty or relative XDG_STATE_HOME is ignored, as the XDG rules require, and the folder
    // falls back to HOME/.local/state.
    for (const char* unusable : {"", "relative/state"}) {
        ScopedEnv state("XDG_STATE_HOME", unusable);
        EXPECT_EQ(SnapshotFolder(), "/home/someone/.local/state/kelvoran/recovery") << unusable;
    }
}

TEST(SnapshotStore, HeldLockIsNotTakenAndAReleasedOneIs) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/recovery";
    auto own = TSnapshotLock::CreateNew(folder);
    WriteSnapshotFile(own->SnapshotPath(), snapshot::Encode(Board("mine")));
    // A lock on another open file counts, also inside one process.
    EXPECT_EQ(TSnapshotLock::TryTake(folder, own->Id()), nullptr);
    EXPECT_TRUE(TakeAbandonedSnapshots(folder).empty());

    const QString id = own->Id();
    // Releasing the lock without removing files leaves the snapshot looking abandoned to the next
    // scan.
    own.reset(); // as when the process is killed: the files stay, the lock goes
    auto found = TakeAbandonedSnapshots(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Lock->Id(), id);
    ASSERT_TRUE(found[0].Content);
    EXPECT_EQ(found[0].Content->Board, "mine");
    // While this one holds it, nobody else gets it.
    EXPECT_TRUE(TakeAbandonedSnapshots(folder).empty());
}

TEST(SnapshotStore, LeftoversWithoutASnapshotAreClearedAndUnreadableOnesKeptAside) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/recovery";
    QDir().mkpath(folder);
    QFile(folder + "/1-stale.lock").open(QIODevice::WriteOnly);
    QFile bad(folder + "/2-bad.snapshot");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a snapshot");
    bad.close();
    QFile half(folder + "/2-bad.snapshot.Ab12Cd"); // a write that was killed before its rename
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.close();
    // The temporary name the safe writer gives a snapshot.
    QFile hidden(folder + "/.2-bad.snapshot.4242-0badf00d.tmp");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    // The stale lock has no snapshot and the half-written and temporary files are not snapshots.
    // Only 2-bad counts, and its content does not decode.
    auto found = TakeAbandonedSnapshots(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].Content);
    EXPECT_EQ(KeepAside(*found[0].Lock), folder + "/2-bad.unreadable");
    found[0].Lock->RemoveFiles();
    // After RemoveFiles only the renamed unreadable file is left: the lock, the cut-off write and
    // the hidden temporary file are all gone.
    EXPECT_EQ(Names(folder), QStringList{"2-bad.unreadable"});
    EXPECT_EQ(Read(folder + "/2-bad.unreadable"), "not a snapshot");
}

TEST(SnapshotStore, WriterKeepsTheLatestAndRemoveWins) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.snapshot";
    std::vector<std::string> reports;
    {
        TSnapshotWriter writer([&](const std::string& failure) { reports.push_back(failure); });
        // Fifty quick writes may be merged, but the file after WaitIdle must hold the last one.
        // Any report must be an empty string.
        for (int i = 0; i < 50; ++i)
            writer.Write(path, Board("board " + std::to_string(i)));
        writer.WaitIdle();
        snapshot::Snapshot content;
        ASSERT_TRUE(snapshot::Decode(Read(path), content));
        EXPECT_EQ(content.Board, "board 49");
        for (const std::string& failure : reports)
            EXPECT_EQ(failure, "");

        writer.Write(path, Board("late"));
        // A Remove queued after a Write wins, so no file is left even though the write came first.
        writer.Remove(path);
        writer.WaitIdle();
        EXPECT_FALSE(QFile::exists(path));
    }
    // After the writer is destroyed the folder holds nothing, not even a temporary file.
    EXPECT_EQ(Names(dir.path()), QStringList{});
}

TEST(SnapshotStore, WriterReportsAFolderThatCannotTakeFiles) {
    QTemporaryDir dir;
    QFile(dir.path() + "/file").open(QIODevice::WriteOnly);
    std::vector<std::string> reports;
    {
        TSnapshotWriter writer([&](const std::string& failure) { reports.push_back(failure); });
        // The parent of this path is a regular file, so the write cannot succeed. Exactly one
        // non-empty report is expected.
        writer.Write(dir.path() + "/file/x.snapshot", Board("b"));
        writer.WaitIdle();
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0], "");
    // Creating the recovery folder under a file throws instead of returning a lock.
    EXPECT_THROW(TSnapshotLock::CreateNew(dir.path() + "/file/recovery"), Exception);
}

} // namespace
