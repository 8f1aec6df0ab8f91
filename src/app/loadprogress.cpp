#include "app/loadprogress.h"

#include "app/main.h"
#include "base/sysutils.h"
#include "io/mapname.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

namespace {

// Well under half a second, so the window repaints in time even when one repaint is slow.
constexpr int kIntervalMs = 200;

qint64 IntervalFromEnvironment() {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("KELVORAN_LOAD_PROGRESS_MS", &ok);
    return ok && value >= 0 ? value : kIntervalMs;
}

} // namespace

TLoadProgress::TLoadProgress(TDlgKelvoran& form)
    : FForm(form), FIntervalMs(IntervalFromEnvironment()), FEventsGapMs(FIntervalMs) {
    FForm.FLoading = true;
    for (int i = 0; i < 3; ++i)
        FBefore[i] = FForm.StatusBar->Panels(i).Text;
    FClock.start();
    FSinceEvents.start();
}

TLoadProgress::~TLoadProgress() {
    try {
        Stopped();
    } catch (...) {
        // Out of memory for three short texts: the count stays in the bar.
    }
    FForm.FLoading = false;
}

void TLoadProgress::Stopped() {
    if (!FCounting)
        return;
    FCounting = false;
    FForm.SetStatus(FBefore[0], FBefore[1], FBefore[2]);
}

void TLoadProgress::Show(int count) {
    // The first panel is narrow; the count goes where the file's path will stand.
    FForm.SetStatus("Loading", MapNameForDisplay(FForm.FMapName), IntToStr(count) + " tokens read");
    FCounting = true;
    // The count shows when the window repaints: painting the status bar alone would paint the
    // board with it, as often as the count changes.
    if (FSinceEvents.elapsed() >= FEventsGapMs) {
        // Only painting, timers and posted events run here: no click, key or menu can reach a
        // board that is half read.
        QElapsedTimer spent;
        spent.start();
        // A file named on the command line is read before the window first shows: a long one
        // shows it early, so the count is seen.
        if (!FForm.Showing())
            FForm.Show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // At most half of the load goes to the window, so the load stays linear in the records
        // however high the board is piled.
        FEventsGapMs = std::max(FIntervalMs, spent.elapsed());
        FSinceEvents.restart();
    }
    FClock.restart();
}
