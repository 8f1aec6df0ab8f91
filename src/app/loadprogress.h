// Keeps the window alive while a long tactics file is read: the status bar counts the tokens
// read so far and the window repaints, while user input waits until the load ends.
#pragma once

#include "base/types.h"

#include <QElapsedTimer>

class TDlgKelvoran;

class TLoadProgress {
public:
    // Marks the window as loading until this object goes, on every way out of the load. Made
    // once the map is shown, before the first token is read.
    explicit TLoadProgress(TDlgKelvoran& form);
    // A load that ends without Finished has stopped: the panels go back as Stopped leaves them.
    ~TLoadProgress();
    TLoadProgress(const TLoadProgress&) = delete;
    TLoadProgress& operator=(const TLoadProgress&) = delete;

    // Cheap enough to call after every record; shows the count only once the interval passed.
    void TokensRead(int count) {
        if (FClock.elapsed() >= FIntervalMs)
            Show(count);
    }

    // The load stopped short: the status bar shows again what it showed before the count, the
    // stage the load reached, before any message about the stop.
    void Stopped();
    // Every token was read; the caller shows the end of the load.
    void Finished() { FCounting = false; }

private:
    void Show(int count);

    TDlgKelvoran& FForm;
    // The panels before the count took their place, and whether it did.
    AnsiString FBefore[3];
    bool FCounting = false;
    QElapsedTimer FClock;
    qint64 FIntervalMs;
    // The window repaints no more often than it takes to paint: a board piled high takes long to
    // paint, and painting it at a fixed rate would make the load slower the more it has read.
    QElapsedTimer FSinceEvents;
    qint64 FEventsGapMs;
};
