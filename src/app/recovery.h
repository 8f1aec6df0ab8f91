// Crash recovery: while the board has unsaved changes, a snapshot of it is kept in the state
// folder, so that a crash, a killed program or a power cut does not lose it. The next start offers
// the boards of instances that are gone. Ending the board in an orderly way (saving it, replacing
// it, closing the window) removes its snapshot.
#pragma once

#include "base/types.h"
#include "io/snapshotstore.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

class TDlgKelvoran;

// Puts back every file whose in-place save was cut short (see io/savejournal.h) and tells the user
// about each, once. With a file name, only that file's saves, as it is about to be opened; false
// when that file could not be put back, so that its mixed content is not read as a board.
bool CheckInterruptedSaves(const AnsiString& fileName = AnsiString());
// The same for the command line, which has no window to tell: `told` gets what the window would
// show, once for each save found.
bool PutBackInterruptedSaves(const AnsiString& fileName, std::vector<AnsiString>& told);

class TBoardRecovery {
public:
    explicit TBoardRecovery(TDlgKelvoran& form);
    // An orderly end: the board's snapshot goes with it.
    ~TBoardRecovery();
    TBoardRecovery(const TBoardRecovery&) = delete;
    TBoardRecovery& operator=(const TBoardRecovery&) = delete;

    // After every change to the board and every command that may have saved or replaced it: a
    // board with unsaved changes gets a snapshot soon; any other board has none.
    void BoardStateChanged();
    // The window closes, whatever happened to the changes.
    void BoardClosed();
    // Asks about each snapshot left by an instance that is gone, newest first, until one board is
    // recovered into the window. True when one was.
    bool OfferAbandonedBoards();

    // Where this instance keeps its snapshot; empty before it has written one.
    QString SnapshotPath() const;
    // Returns once no snapshot is being written.
    void WaitIdle();

private:
    bool WorthKeeping() const;
    void WriteSnapshot();
    void Remove();
    void Written(const std::string& failure);
    void ReportFailure();
    bool Recover(TAbandonedSnapshot& found);
    AnsiString Question(const snapshot::Snapshot& content) const;

    TDlgKelvoran& FForm;
    int FDelayMs;
    int FGapMs;
    QTimer FTimer;
    QElapsedTimer FSinceWrite;
    std::int64_t FChangedMs = 0;
    bool FFailureShown = false;
    std::unique_ptr<TSnapshotLock> FOwn;
    std::unique_ptr<TSnapshotWriter> FWriter;
};
