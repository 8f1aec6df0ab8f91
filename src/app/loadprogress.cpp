#include "app/loadprogress.h"

#include "app/main.h"
#include "base/sysutils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>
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
    FClock.start();
    FSinceEvents.start();
}

TLoadProgress::~TLoadProgress() { FForm.FLoading = false; }

void TLoadProgress::Show(int count) {
    FForm.SetStatus("Loading " + IntToStr(count) + " tokens");
    // The count shows at once, however long the board would take to paint.
    if (QWidget* bar = FForm.StatusBar->Handle())
        bar->repaint();
    if (FSinceEvents.elapsed() >= FEventsGapMs) {
        // Only painting, timers and posted events run here: no click, key or menu can reach a
        // board that is half read.
        QElapsedTimer spent;
        spent.start();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // At most a fifth of the load goes to the window, so the load stays linear in the records.
        FEventsGapMs = std::max(FIntervalMs, 4 * spent.elapsed());
        FSinceEvents.restart();
    }
    FClock.restart();
}
