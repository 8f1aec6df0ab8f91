// Keeps the window alive while a long tactics file is read: the status bar counts the tokens
// read so far and the window repaints, while user input waits until the load ends.
#pragma once

#include <QElapsedTimer>

class TDlgKelvoran;

class TLoadProgress {
public:
    // Marks the window as loading until this object goes, on every way out of the load.
    explicit TLoadProgress(TDlgKelvoran& form);
    ~TLoadProgress();
    TLoadProgress(const TLoadProgress&) = delete;
    TLoadProgress& operator=(const TLoadProgress&) = delete;

    // Cheap enough to call after every record; shows the count only once the interval passed.
    void TokensRead(int count) {
        if (FClock.elapsed() >= FIntervalMs)
            Show(count);
    }

private:
    void Show(int count);

    TDlgKelvoran& FForm;
    QElapsedTimer FClock;
    qint64 FIntervalMs;
    // The window repaints no more often than it takes to paint: a board piled high takes long to
    // paint, and painting it at a fixed rate would make the load slower the more it has read.
    QElapsedTimer FSinceEvents;
    qint64 FEventsGapMs;
};
