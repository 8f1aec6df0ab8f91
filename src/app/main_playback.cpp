// Playback of the board's steps and the animated export: Steps > Play (Space) and Export
// Animation..., and a Play button with the step duration on the step bar.
#include "app/main.h"
#include "app/playback.h"
#include "app/stepbar.h"

#include "base/sysutils.h"
#include "board/steps.h"
#include "render/animationexport.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QToolButton>
#include <algorithm>
#include <exception>

// Any change to the board while it plays, a step shown by other means, or another board, stops
// playback: the frames would show a board that is no longer there. The board then stays as that
// change left it; no other step is shown while the document tells its observers of a change.
class TPlaybackSession::TStopOnChange : public board::Observer {
public:
    explicit TStopOnChange(TPlaybackSession& session) : FSession(session) {}
    void Applied(const board::Operation&) override { Abandon(); }
    void Reset() override { Abandon(); }
    void StepShown() override { Abandon(); }
    void Abandon() {
        if (!FSession.Playing())
            return;
        FSession.FAbandoned = true;
        FSession.Stop();
    }

private:
    TPlaybackSession& FSession;
};

TPlaybackSession::TPlaybackSession(TDlgKelvoran& form)
    : FForm(form), FStepSeconds(SavedStepSeconds()),
      FWatch(std::make_unique<TStopOnChange>(*this)) {
    form.Document().AddObserver(FWatch.get());
    TMenuItem* menu = form.StepsMenu();
    TMenuItem* item = nullptr;
    TMenuItem* line = new TMenuItem(&form);
    line->SetCaption("-");
    menu->Add(line);
    item = new TMenuItem(&form);
    item->Name = "mnu_Play";
    item->SetCaption("Play");
    // Space, which no menu shortcut had: while the board plays, playback takes it first.
    item->SetShortCut(32);
    item->OnClick = [this](TObject*) { Play(); };
    menu->Add(item);
    form.mnu_Play = item;
    item = new TMenuItem(&form);
    item->Name = "mnu_ExportAnimation";
    item->SetCaption("Export Animation...");
    item->OnClick = [this](TObject*) { ExportAnimation(); };
    menu->Add(item);
    form.mnu_ExportAnimation = item;
}

void TPlaybackSession::AddControlsTo(TStepBar& bar) {
    FPlayButton = new QToolButton(&bar);
    FPlayButton->setObjectName(QStringLiteral("PlayButton"));
    FPlayButton->setText(QStringLiteral("Play"));
    FPlayButton->setToolTip(QStringLiteral("Play from this step to the last (Space)"));
    FPlayButton->setFocusPolicy(Qt::NoFocus);
    QObject::connect(FPlayButton, &QToolButton::clicked, [this] { Play(); });
    bar.AddAtEnd(FPlayButton);
    FDurationBox = new QDoubleSpinBox(&bar);
    FDurationBox->setObjectName(QStringLiteral("StepDuration"));
    FDurationBox->setRange(kMinStepSeconds, kMaxStepSeconds);
    FDurationBox->setSingleStep(0.25);
    FDurationBox->setDecimals(2);
    FDurationBox->setSuffix(QStringLiteral(" s"));
    FDurationBox->setToolTip(QStringLiteral("Time from one step to the next"));
    FDurationBox->setValue(FStepSeconds);
    QObject::connect(FDurationBox, &QDoubleSpinBox::valueChanged,
                     [this](double seconds) { SetStepSeconds(seconds); });
    bar.AddAtEnd(FDurationBox);
}

QToolButton* TPlaybackSession::PlayButton() const {
    FForm.StepBar();
    return FPlayButton;
}

QDoubleSpinBox* TPlaybackSession::DurationBox() const {
    FForm.StepBar();
    return FDurationBox;
}

TPlaybackSession::~TPlaybackSession() { FForm.Document().RemoveObserver(FWatch.get()); }

void TPlaybackSession::SetStepSeconds(double seconds) {
    FStepSeconds = std::clamp(seconds, kMinStepSeconds, kMaxStepSeconds);
    SaveStepSeconds(FStepSeconds);
    if (FDurationBox && FDurationBox->value() != FStepSeconds)
        FDurationBox->setValue(FStepSeconds);
}

TPlayback::Placement TPlaybackSession::Placement() const {
    const board::Document& document = FForm.Document();
    const QRect mapOnBoard(FForm.OriginX(), FForm.OriginY(), document.MapWidth(),
                           document.MapHeight());
    // Where the board shows: the viewport of a scrolled board, else between the strips.
    QRect shown = FForm.Viewport();
    if (!shown.isValid())
        shown = QRect(
            0, FForm.Panel1->Height(), FForm.ClientWidth(),
            std::max(0, FForm.ClientHeight() - FForm.Panel1->Height() - FForm.StatusBar->Height()));
    TPlayback::Placement place;
    place.Window = FForm.WindowRect(mapOnBoard).intersected(shown);
    if (place.Window.isEmpty())
        return {};
    place.Map =
        FForm.BoardRect(place.Window).intersected(mapOnBoard).translated(-mapOnBoard.topLeft());
    place.Target = FForm.WindowRect(place.Map.translated(mapOnBoard.topLeft()));
    return place;
}

void TPlaybackSession::Play() {
    if (FPlayback && !FPlayback->Stopping()) {
        FPlayback->TogglePause();
        return;
    }
    const board::Document& document = FForm.Document();
    if (document.StepCount() < 2 || document.MapWidth() <= 0 || document.MapHeight() <= 0)
        return;
    TPlayback::Setup setup;
    setup.Host = FForm.ClientWidget();
    setup.MapPicture = document.Map();
    setup.Map = BoardFrameMap(document);
    setup.Map.Picture = nullptr;
    setup.Steps = BoardSteps(document);
    const int current = document.CurrentStep();
    // From the last step there is nothing to play: it plays from the first.
    setup.First = current >= document.StepCount() - 1 ? 0 : current;
    setup.StepSeconds = FStepSeconds;
    setup.Place = [this] { return Placement(); };
    setup.Stopped = [this](int step) { Stopped(step); };
    setup.Changed = [this] { ShowPlaying(); };
    setup.Clock = Clock;
    if (FPlayback)
        FPlayback.release()->deleteLater();
    if (setup.First != current)
        FForm.ShowStep(setup.First);
    FAbandoned = false;
    FPlayback = std::make_unique<TPlayback>(std::move(setup));
    ShowPlaying();
}

void TPlaybackSession::Stop() {
    if (FPlayback && !FPlayback->Stopping())
        FPlayback->Stop();
}

void TPlaybackSession::Stopped(int step) {
    // The board, which stood at the step playback began from, shows the step reached; the
    // controls take it on, and the surface over them is gone.
    if (!FAbandoned)
        FForm.ShowStep(step);
    FAbandoned = false;
    ShowPlaying();
}

void TPlaybackSession::ShowPlaying() {
    const bool playing = Playing() && !FPlayback->Paused();
    if (FPlayButton)
        FPlayButton->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    if (FForm.mnu_Play)
        FForm.mnu_Play->SetCaption(playing ? "Pause" : "Play");
}

void TPlaybackSession::ExportAnimation() {
    Stop();
    const board::Document& document = FForm.Document();
    if (document.MapWidth() <= 0 || document.MapHeight() <= 0) {
        ShowMessage("There is no map to export.");
        return;
    }
    TSaveDialog* dialog = FForm.SaveDialog_gif;
    const AnsiString proposal = FForm.FFileName.empty()
                                    ? ChangeFileExt(FForm.ProposedImageName(), ".gif")
                                    : ChangeFileExt(FForm.FFileName, ".gif");
    if (dialog->FileName.empty())
        dialog->InitialDir = ExtractFilePath(proposal);
    dialog->FileName = proposal;
    if (!dialog->Execute())
        return;
    const AnsiString before[3] = {FForm.StatusBar->Panels(0).Text, FForm.StatusBar->Panels(1).Text,
                                  FForm.StatusBar->Panels(2).Text};
    AnimationTiming timing;
    timing.StepSeconds = FStepSeconds;
    // The frames are counted in the status bar; the window repaints, and no click reaches it
    // until the file is written.
    const auto progress = [&](int done, int total) {
        FForm.SetStatus("Exporting", before[1],
                        "Animation: frame " + IntToStr(done) + " of " + IntToStr(total));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
        ::ExportAnimation(BoardFrameMap(document), BoardSteps(document), dialog->FileName, timing,
                          progress);
    } catch (...) {
        FForm.SetStatus(before[0], before[1], before[2]);
        throw;
    }
    FForm.SetStatus("Animation saved", before[1], before[2]);
}

// ---- the window

void TDlgKelvoran::CreatePlayback() {
    SaveDialog_gif = new TSaveDialog(this);
    SaveDialog_gif->Name = "SaveDialog_gif";
    SaveDialog_gif->Title = "Export animation as";
    SaveDialog_gif->Filter = "*.gif|*.gif";
    SaveDialog_gif->DefaultExt = "gif";
    SaveDialog_gif->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofEnableSizing;
    FPlaybackSession = std::make_unique<TPlaybackSession>(*this);
    if (FStepBar)
        FPlaybackSession->AddControlsTo(*FStepBar);
}

TPlaybackSession* TDlgKelvoran::PlaybackSession() const { return FPlaybackSession.get(); }
