#include "app/recovery.h"

#include "app/main.h"
#include "base/sysutils.h"
#include "format/zolformat.h"
#include "io/ansi.h"
#include "io/mapname.h"
#include "io/savejournal.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <limits>

namespace {

// Shown once when a snapshot cannot be written; a dialog would interrupt work that is not lost
// yet.
const char* const kSnapshotFailed = "Backup failed";

// A few seconds after a change, and never more often than every five seconds while changes keep
// coming. One variable sets both, so tests need not wait.
constexpr int kDelayMs = 3000;
constexpr int kGapMs = 5000;

int DelayFromEnvironment(int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("KELVORAN_RECOVERY_DELAY_MS", &ok);
    return ok && value >= 0 ? value : fallback;
}

AnsiString InterruptedSaveText(const TInterruptedSave& save) {
    using TOutcome = TInterruptedSave::TOutcome;
    const AnsiString file = save.Path;
    const AnsiString aside = FromNativePath(save.KeptAside);
    switch (save.Outcome) {
    case TOutcome::Restored:
        return "Saving " + file +
               " was interrupted. The file was put back as it was before that save. " +
               (aside.empty()
                    ? AnsiString("What the interrupted save had written could not be kept.")
                    : "What the interrupted save had written is kept as " + aside + ".");
    case TOutcome::FileGone:
        return "Saving " + file + " was interrupted, and the file is no longer there. " +
               (aside.empty() ? AnsiString("Its content from before that save could not be kept.")
                              : "Its content from before that save is kept as " + aside + ".");
    case TOutcome::NotRestored:
        break;
    }
    return "Saving " + file +
           " was interrupted, and the file could not be put back as it was before that save (" +
           DisplayFromQString(QString::fromLocal8Bit(save.Reason.c_str())) + "). " +
           (aside.empty() ? AnsiString("This is tried again at the next start.")
                          : "Its content from before that save is kept as " + aside + ".");
}

} // namespace

bool PutBackInterruptedSaves(const AnsiString& fileName, std::vector<AnsiString>& told) {
    const std::vector<TInterruptedSave> found = RollBackInterruptedSaves(
        JournalFolder(), fileName.empty() ? QString() : ToNativePath(fileName));
    bool readable = true;
    for (const TInterruptedSave& save : found) {
        told.push_back(InterruptedSaveText(save));
        if (save.Outcome == TInterruptedSave::TOutcome::NotRestored)
            readable = false;
    }
    return readable;
}

bool CheckInterruptedSaves(const AnsiString& fileName) {
    std::vector<AnsiString> told;
    const bool readable = PutBackInterruptedSaves(fileName, told);
    for (const AnsiString& text : told)
        Application->MessageBox(text, "Recovery", MB_OK);
    return readable;
}

TBoardRecovery::TBoardRecovery(TDlgKelvoran& form)
    : FForm(form), FDelayMs(DelayFromEnvironment(kDelayMs)), FGapMs(DelayFromEnvironment(kGapMs)) {
    FTimer.setSingleShot(true);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        // A board half read from a file is no board to keep; the snapshot waits for the end.
        if (FForm.FLoading) {
            FTimer.start(static_cast<int>(FDelayMs));
            return;
        }
        // Nothing may unwind into Qt, and a failed snapshot never interrupts the user.
        try {
            WriteSnapshot();
        } catch (const std::exception&) {
            ReportFailure();
        }
    });
    // The writer's thread reports back through the window's event queue; the timer is the
    // receiver, so a report that arrives after this object is gone is dropped with it.
    FWriter = std::make_unique<TSnapshotWriter>([this](const std::string& failure) {
        QMetaObject::invokeMethod(
            &FTimer, [this, failure] { Written(failure); }, Qt::QueuedConnection);
    });
}

TBoardRecovery::~TBoardRecovery() {
    FTimer.stop();
    FWriter.reset();
    if (FOwn)
        FOwn->RemoveFiles();
}

bool TBoardRecovery::WorthKeeping() const {
    // As with the question before the board is replaced: an empty board holds nothing to lose.
    return FForm.FModified && !FForm.MapName().empty() && FForm.FItems && FForm.FItems->Count() > 0;
}

void TBoardRecovery::BoardStateChanged() {
    if (!WorthKeeping()) {
        Remove();
        return;
    }
    FChangedMs = QDateTime::currentMSecsSinceEpoch();
    if (FTimer.isActive())
        return;
    const qint64 sinceWrite =
        FSinceWrite.isValid() ? FSinceWrite.elapsed() : std::numeric_limits<qint64>::max();
    const qint64 wait = std::max<qint64>(FDelayMs, FGapMs - std::min<qint64>(sinceWrite, FGapMs));
    FTimer.start(static_cast<int>(wait));
}

void TBoardRecovery::BoardClosed() { Remove(); }

void TBoardRecovery::Remove() {
    FTimer.stop();
    if (FOwn)
        FWriter->Remove(FOwn->SnapshotPath());
}

void TBoardRecovery::WriteSnapshot() {
    if (!WorthKeeping()) {
        Remove();
        return;
    }
    if (!FOwn) {
        try {
            FOwn = TSnapshotLock::CreateNew(SnapshotFolder());
        } catch (const Exception&) {
            ReportFailure();
            return;
        }
    }
    snapshot::Snapshot content;
    content.ChangedMs = FChangedMs;
    content.FilePath = FForm.FFileName;
    content.MapPath = FForm.FMapPath;
    content.MapName = FForm.MapName();
    // Read on this thread, where the board lives, so the copy is one consistent board.
    content.Board = FForm.DocumentBytes();
    FWriter->Write(FOwn->SnapshotPath(), std::move(content));
    FSinceWrite.start();
}

void TBoardRecovery::Written(const std::string& failure) {
    if (failure.empty())
        FFailureShown = false;
    else
        ReportFailure();
}

void TBoardRecovery::ReportFailure() {
    if (FFailureShown)
        return;
    FFailureShown = true;
    FForm.SetStatus(kSnapshotFailed);
}

QString TBoardRecovery::SnapshotPath() const { return FOwn ? FOwn->SnapshotPath() : QString(); }

void TBoardRecovery::WaitIdle() { FWriter->WaitIdle(); }

AnsiString TBoardRecovery::Question(const snapshot::Snapshot& content) const {
    const AnsiString file = content.FilePath;
    const AnsiString name = file.empty() ? AnsiString("untitled") : ExtractFileName(file);
    const QString changed = QDateTime::fromMSecsSinceEpoch(content.ChangedMs)
                                .toLocalTime()
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return "Kelvoran closed without saving the board " + name + " on map " +
           MapNameForDisplay(content.MapName) + " (changed " + DisplayFromQString(changed) +
           "). Recover it?";
}

bool TBoardRecovery::OfferAbandonedBoards() {
    std::vector<TAbandonedSnapshot> found = TakeAbandonedSnapshots(SnapshotFolder());
    for (TAbandonedSnapshot& entry : found) {
        if (entry.Content && zol::Scan(entry.Content->Board).Stop != zol::ScanStop::Complete)
            entry.Content.reset();
        if (entry.Content)
            continue;
        // Never thrown away: it may still hold the only copy of someone's work.
        const QString aside = KeepAside(*entry.Lock);
        Application->MessageBox("A recovery copy of a board could not be read. It was kept as " +
                                    FromNativePath(aside) + ".",
                                "Recovery", MB_OK);
    }
    std::vector<TAbandonedSnapshot*> readable;
    for (TAbandonedSnapshot& entry : found)
        if (entry.Content)
            readable.push_back(&entry);
    std::stable_sort(readable.begin(), readable.end(), [](const auto* a, const auto* b) {
        return a->Content->ChangedMs > b->Content->ChangedMs;
    });
    for (TAbandonedSnapshot* entry : readable) {
        if (Application->MessageBox(Question(*entry->Content), "Recovery", MB_YESNO) != IDYES) {
            entry->Lock->RemoveFiles();
            continue;
        }
        if (Recover(*entry))
            return true;
    }
    return false;
}

bool TBoardRecovery::Recover(TAbandonedSnapshot& found) {
    const snapshot::Snapshot& content = *found.Content;
    // The board goes through the same reader as a file the user opens.
    QTemporaryFile board(QDir::tempPath() + QStringLiteral("/kelvoran-recovered-XXXXXX.zol"));
    const auto size = static_cast<qint64>(content.Board.size());
    if (!board.open() || board.write(content.Board.data(), size) != size || !board.flush()) {
        ShowMessage("Recover : " + DisplayFromQString(board.errorString()));
        return false;
    }
    const AnsiString boardName = FromNativePath(board.fileName());
    // The copy lies in the temporary folder; the map is looked for where the board was, beside its
    // file, or for a board never saved, beside the map it showed.
    FForm.LoadDocument(boardName, content.FilePath.empty() ? content.MapPath : content.FilePath);
    if (FForm.FFileName != boardName || FForm.FModified)
        return false;
    FForm.FFileName = content.FilePath;
    FForm.FModified = true;
    FForm.FHistory->MarkUnsaved();
    FForm.SetStatus("Zol recovered", MapNameForDisplay(FForm.MapName()),
                    FForm.FFileName.empty() ? AnsiString("untitled") : FForm.FFileName);
    // The snapshot on disk is this board now; it stays until the board is saved or closed.
    FOwn = std::move(found.Lock);
    FChangedMs = content.ChangedMs;
    return true;
}
