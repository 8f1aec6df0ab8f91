// Where recovery snapshots live and which instance owns which. Each running instance holds a lock
// on "<id>.lock" for as long as it lives; the system drops it when the process ends in any way,
// so a snapshot whose lock can be taken was left by an instance that is gone. The snapshot itself
// is "<id>.snapshot" beside it. Paths here are the system's own names (QString), never 8-bit text.
#pragma once

#include "format/snapshotformat.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// $XDG_STATE_HOME/kelvoran/recovery, or ~/.local/state/kelvoran/recovery without it.
QString SnapshotFolder();

class TSnapshotLock {
public:
    // A lock under a new id of its own, creating the folder when needed. Throws EFCreateError.
    static std::unique_ptr<TSnapshotLock> CreateNew(const QString& folder);
    // The lock of `id` when no living instance holds it; nullptr otherwise.
    static std::unique_ptr<TSnapshotLock> TryTake(const QString& folder, const QString& id);
    // Releases the lock; the files stay.
    ~TSnapshotLock();
    TSnapshotLock(const TSnapshotLock&) = delete;
    TSnapshotLock& operator=(const TSnapshotLock&) = delete;

    const QString& Id() const { return FId; }
    QString SnapshotPath() const;
    QString LockPath() const;
    // Removes the snapshot, what a writer killed halfway left of it, and the lock file, while the
    // lock is still held, so no other instance can take them up meanwhile.
    void RemoveFiles();

private:
    TSnapshotLock(QString folder, QString id, int fd);
    QString FFolder;
    QString FId;
    int FFd;
};

// A snapshot left by an instance that is gone, with its lock held by this instance.
struct TAbandonedSnapshot {
    std::unique_ptr<TSnapshotLock> Lock;
    // Decoded content; empty when the file could not be read or decoded.
    std::optional<snapshot::Snapshot> Content;
};

// Every snapshot in `folder` whose instance is gone, locked for this instance. Lock files left
// without a snapshot are removed on the way. Nothing is created when the folder does not exist.
std::vector<TAbandonedSnapshot> TakeAbandonedSnapshots(const QString& folder);

// Moves an unreadable snapshot out of the way as "<id>.unreadable" and returns its new path.
QString KeepAside(TSnapshotLock& lock);

// Replaces the file at `path` with `bytes` as a whole or not at all, synced to disk together with
// the folder entry. Throws Exception with the reason.
void WriteSnapshotFile(const QString& path, std::string_view bytes);

// Writes snapshots on a thread of its own, so the disk never holds up the window. Only the latest
// request counts: a write asked for while another is under way replaces any that still waits.
class TSnapshotWriter {
public:
    // `done` runs on the writer's thread after every write: an empty text for success, else why
    // it failed.
    explicit TSnapshotWriter(std::function<void(const std::string& failure)> done);
    // Finishes what is under way and what waits, then stops the thread.
    ~TSnapshotWriter();
    TSnapshotWriter(const TSnapshotWriter&) = delete;
    TSnapshotWriter& operator=(const TSnapshotWriter&) = delete;

    void Write(const QString& path, snapshot::Snapshot content);
    // Drops a waiting write and removes the file now, and once more after a write under way.
    void Remove(const QString& path);
    // Returns once nothing is under way or waiting.
    void WaitIdle();

private:
    struct Job {
        bool Remove = false;
        QString Path;
        snapshot::Snapshot Content;
    };
    void Run();

    std::function<void(const std::string&)> FDone;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::optional<Job> FPending;
    bool FBusy = false;
    bool FStopping = false;
    std::thread FThread; // started by the first Write
};
