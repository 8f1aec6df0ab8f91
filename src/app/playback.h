// Playing a board's steps in the window: a surface laid over the visible part of the map shows the
// frames, composed afresh at the display's refresh rate, while the token controls underneath stay
// where they are; when playback stops the surface goes and the board shows the step reached.
// While it plays, Space pauses and resumes and Esc stops, ahead of every shortcut of the window.
#pragma once

#include "board/stepview.h"
#include "render/steptween.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// The shortest and longest time a glide from one step to the next may take, and the one a user
// starts with.
constexpr double kMinStepSeconds = 0.5;
constexpr double kMaxStepSeconds = 3.0;
constexpr double kDefaultStepSeconds = 1.0;

// The step duration the user chose last, kept with the user's settings; the default until one
// was chosen, and values out of range are brought into it.
double SavedStepSeconds();
void SaveStepSeconds(double seconds);

class TPlaybackSurface;

class TPlayback : public QObject {
public:
    // Where the frames show: the rectangle of the host widget they cover, the part of the map
    // (map pixels) shown there, and where in the host that part's pixels go (scaled at a zoom,
    // and reaching past Window by the part of a pixel it cuts). An empty Window shows nothing.
    struct Placement {
        QRect Window;
        QRect Map;
        QRect Target;
    };

    struct Setup {
        // The widget the surface lies on (the window's client area).
        QWidget* Host = nullptr;
        FrameMap Map;
        // The map's own picture, which FrameMap points into; kept here while playback runs.
        QImage MapPicture;
        std::vector<board::StepView> Steps;
        // The step it starts from; it glides from there to the last one.
        int First = 0;
        double StepSeconds = kDefaultStepSeconds;
        std::function<Placement()> Place;
        // Called once, when playback has stopped (at the end, or by Esc or Stop), with the step
        // the board is to show: the last one reached. The playback may be deleted from there.
        std::function<void(int step)> Stopped;
        // Called when playback pauses or resumes.
        std::function<void()> Changed;
        // Milliseconds on a steady clock; tests give their own.
        std::function<qint64()> Clock;
    };

    explicit TPlayback(Setup setup);
    ~TPlayback() override;

    bool Paused() const { return FPaused; }
    void Pause();
    void Resume();
    void TogglePause() { FPaused ? Resume() : Pause(); }
    // Stops at the step reached: the surface goes and Stopped is called.
    void Stop();
    bool Stopping() const { return FStopped; }

    // How far playback has come, in steps from the first step of the board: 2.5 is halfway from
    // the third step to the fourth.
    double Position() const;
    // The last step shown whole.
    int StepReached() const;
    // The frame shown now.
    TweenFrame CurrentFrame() const;
    // Moves the frames on to the clock's time: updates the surface, and stops at the last step.
    void Tick();
    // How often the frames are drawn, in milliseconds: the display's refresh interval.
    int FrameInterval() const { return FTimer.interval(); }
    QWidget* Surface() const;
    const FrameMap& Map() const { return FSetup.Map; }
    // Frames composed so far, for the benchmark of playback.
    int FramesPainted() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 Now() const;

    Setup FSetup;
    QTimer FTimer;
    QElapsedTimer FElapsed;
    // Milliseconds of playing before the last pause or resume, and the clock when it resumed.
    qint64 FPlayedBefore = 0;
    qint64 FResumedAt = 0;
    bool FPaused = false;
    bool FStopped = false;
    QPointer<TPlaybackSurface> FSurface;
};

class TDlgKelvoran;
class QDoubleSpinBox;
class QToolButton;
class TStepBar;

// The window's side of playback: the Play command and its button and duration box, the frames'
// place over the board, the board shown again at the step reached, and the animated export.
class TPlaybackSession {
public:
    explicit TPlaybackSession(TDlgKelvoran& form);
    ~TPlaybackSession();

    // Plays from the step shown to the last (from the first when the last is shown); while
    // playing, pauses or resumes.
    void Play();
    // Stops at the step reached; nothing when not playing.
    void Stop();
    TPlayback* Playback() const { return FPlayback.get(); }
    bool Playing() const { return FPlayback && !FPlayback->Stopping(); }
    double StepSeconds() const { return FStepSeconds; }
    void SetStepSeconds(double seconds);

    // Export Animation...: asks for a name and writes the board's steps as an animated GIF.
    void ExportAnimation();

    // Puts the play button and the step duration at the end of the window's step strip.
    void AddControlsTo(TStepBar& bar);
    // Those controls; asking for them makes the strip if the window has not made it yet.
    QToolButton* PlayButton() const;
    QDoubleSpinBox* DurationBox() const;
    // The clock playback runs by; tests give their own.
    std::function<qint64()> Clock;

private:
    TPlayback::Placement Placement() const;
    void Stopped(int step);
    void ShowPlaying();

    TDlgKelvoran& FForm;
    std::unique_ptr<TPlayback> FPlayback;
    double FStepSeconds = kDefaultStepSeconds;
    QToolButton* FPlayButton = nullptr;
    QDoubleSpinBox* FDurationBox = nullptr;
    // Playback was stopped by a change to the board, which stays as that change left it.
    bool FAbandoned = false;
    class TStopOnChange;
    std::unique_ptr<TStopOnChange> FWatch;
};
