/*
 * Runs the timed glide through a board's steps. TPlayback measures progress as milliseconds
 * played: FPlayedBefore banks the time up to each pause or stop and FResumedAt marks the clock at
 * the last resume, so Position comes from the clock and not from frames counted. A precise timer
 * at the screen's refresh interval calls Tick, which moves TPlaybackSurface to the placement and
 * asks it to repaint; its paintEvent composes the current frame. An application-wide filter takes
 * Space and Esc until Stop hides the surface and reports the step reached. The step duration is
 * stored with the user's settings.
 */
#include "app/playback.h"

#include "render/ellipsecache.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

QSettings Settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("kelvoran"),
                     QStringLiteral("kelvoran"));
}

const QString kStepSecondsKey = QStringLiteral("Playback/StepSeconds");

double InRange(double seconds) {
    if (!std::isfinite(seconds))
        return kDefaultStepSeconds;
    return std::clamp(seconds, kMinStepSeconds, kMaxStepSeconds);
}

} // namespace

double SavedStepSeconds() {
    bool ok = false;
    // A stored value that does not read as a number leaves ok false and yields the default.
    const double seconds = Settings().value(kStepSecondsKey, kDefaultStepSeconds).toDouble(&ok);
    return ok ? InRange(seconds) : kDefaultStepSeconds;
}

void SaveStepSeconds(double seconds) { Settings().setValue(kStepSecondsKey, InRange(seconds)); }

// The frames, drawn over the map where the window shows it. It takes the pointer too, so no click
// reaches the tokens under it while they are not where the frames show them.
class TPlaybackSurface : public QWidget {
public:
    TPlaybackSurface(QWidget* host, TPlayback& playback) : QWidget(host), FPlayback(playback) {
        setObjectName(QStringLiteral("PlaybackSurface"));
        // Qt is told the surface covers its whole area, so no background is cleared before each
        // frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void Follow(const TPlayback::Placement& place) {
        FPlace = place;
        // Geometry is set only when it changed, so a still window costs no move or resize each
        // tick.
        if (geometry() != place.Window)
            setGeometry(place.Window);
    }
    int Painted() const { return FPainted; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (FPlace.Map.isEmpty())
            return;
        const QImage frame = ComposeFrame(FPlayback.Map(), FPlayback.CurrentFrame(), FPlace.Map);
        // Target is in host coordinates; shifting by the surface's top-left puts it in the
        // surface's own.
        const QRect target = FPlace.Target.translated(-FPlace.Window.topLeft());
        // At 100% the frame is drawn pixel for pixel; at any other zoom it is scaled smoothly into
        // Target.
        if (target.size() == frame.size()) {
            painter.drawImage(target.topLeft(), frame);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, frame);
        }
        ++FPainted;
    }

private:
    TPlayback& FPlayback;
    TPlayback::Placement FPlace;
    int FPainted = 0;
    TEllipseCache FEllipses;
};

TPlayback::TPlayback(Setup setup) : FSetup(std::move(setup)) {
    // FrameMap must point at the image held inside FSetup, which lives as long as the playback, so
    // the pointer is set after the move.
    if (!FSetup.MapPicture.isNull())
        FSetup.Map.Picture = &FSetup.MapPicture;
    // With no steps, First becomes 0.
    FSetup.First =
        std::clamp(FSetup.First, 0, std::max(0, static_cast<int>(FSetup.Steps.size()) - 1));
    FSetup.StepSeconds = InRange(FSetup.StepSeconds);
    FElapsed.start();
    FResumedAt = Now();
    FSurface = new TPlaybackSurface(FSetup.Host, *this);
    // The display's own pace: a frame for every refresh.
    double rate = 60.0;
    if (QScreen* screen = FSetup.Host ? FSetup.Host->screen() : nullptr)
        if (screen->refreshRate() >= 1.0)
            rate = screen->refreshRate();
    FTimer.setTimerType(Qt::PreciseTimer);
    // 60 Hz gives 17 ms and 144 Hz gives 7 ms; the interval is never below 1 ms.
    FTimer.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
    // Installed on the application, so key events reach eventFilter before any widget or shortcut.
    QCoreApplication::instance()->installEventFilter(this);
    if (FSetup.Place)
        FSurface->Follow(FSetup.Place());
    FSurface->show();
    FSurface->raise();
    FTimer.start();
}

TPlayback::~TPlayback() {
    QCoreApplication::instance()->removeEventFilter(this);
    // FSurface is a QPointer and is null if the host already deleted the surface as its child.
    delete FSurface.data();
}

qint64 TPlayback::Now() const { return FSetup.Clock ? FSetup.Clock() : FElapsed.elapsed(); }

QWidget* TPlayback::Surface() const { return FSurface.data(); }

int TPlayback::FramesPainted() const { return FSurface ? FSurface->Painted() : 0; }

double TPlayback::Position() const {
    // While paused or stopped the running span counts as zero, since it was already banked.
    const qint64 played = FPlayedBefore + (FPaused || FStopped ? 0 : Now() - FResumedAt);
    const int last = std::max(0, static_cast<int>(FSetup.Steps.size()) - 1);
    // For example, First 2, StepSeconds 1.5 and 2250 ms played give 2 + 2250/1500 = 3.5; the
    // result is capped at the last index.
    const double position =
        FSetup.First + static_cast<double>(played) / (FSetup.StepSeconds * 1000.0);
    return std::min(position, static_cast<double>(last));
}

int TPlayback::StepReached() const { return static_cast<int>(std::floor(Position())); }

TweenFrame TPlayback::CurrentFrame() const {
    if (FSetup.Steps.empty())
        return TweenFrame();
    const double position = Position();
    const int step = static_cast<int>(std::floor(position));
    // At the last step there is no next one to glide to, so it shows still.
    if (step + 1 >= static_cast<int>(FSetup.Steps.size()))
        return StillFrame(FSetup.Steps.back());
    // position - step is the fraction of the glide, from 0 up to below 1.
    return TweenSteps(FSetup.Steps[static_cast<std::size_t>(step)],
                      FSetup.Steps[static_cast<std::size_t>(step) + 1], position - step);
}

void TPlayback::Pause() {
    if (FPaused || FStopped)
        return;
    // The time since resume is banked before marking paused, which freezes Position.
    FPlayedBefore += Now() - FResumedAt;
    FPaused = true;
    FTimer.stop();
    if (FSetup.Changed)
        FSetup.Changed();
}

void TPlayback::Resume() {
    if (!FPaused || FStopped)
        return;
    FPaused = false;
    FResumedAt = Now();
    FTimer.start();
    if (FSetup.Changed)
        FSetup.Changed();
}

void TPlayback::Tick() {
    if (FStopped)
        return;
    if (FSurface) {
        if (FSetup.Place)
            FSurface->Follow(FSetup.Place());
        FSurface->update();
    }
    // Position is capped at the last index, so this becomes true once the clock reaches it; with
    // no steps the bound is -1 and the first tick stops.
    if (Position() >= static_cast<double>(FSetup.Steps.size()) - 1.0)
        Stop();
}

void TPlayback::Stop() {
    if (FStopped)
        return;
    // When paused, the time was banked by Pause already.
    if (!FPaused)
        FPlayedBefore += Now() - FResumedAt;
    FStopped = true;
    FTimer.stop();
    if (FSurface)
        FSurface->hide();
    // Removed here too, so keys reach the window once stopped while the object lives on; Stopped
    // is called last because it may delete this playback.
    QCoreApplication::instance()->removeEventFilter(this);
    if (FSetup.Stopped)
        FSetup.Stopped(StepReached());
}

bool TPlayback::eventFilter(QObject* watched, QEvent* event) {
    // Accepting ShortcutOverride keeps the window's shortcuts from claiming Space or Esc.
    if (FStopped ||
        (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A keypad modifier is ignored; any other modifier lets the key through.
    if ((key->key() != Qt::Key_Space && key->key() != Qt::Key_Escape) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    // Taken before any shortcut sees it: Esc does none of its other jobs while the board plays.
    event->accept();
    // Acts only on the real press, not the override, and ignores auto-repeat, so holding Space
    // does not toggle again and again.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        if (key->key() == Qt::Key_Space)
            TogglePause();
        else
            Stop();
    }
    return true;
}
