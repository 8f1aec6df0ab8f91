// Steps: a board played as a sequence of steps. The Steps menu and the step bar below the board
// (app/stepbar.h) change and show them; the document keeps them (board/boarddocument.h), and the
// board the window shows is always the step shown.
#include "app/main.h"

#include "app/drawingtools.h"
#include "app/playback.h"
#include "app/stepbar.h"
#include "board/steps.h"
#include "io/ansi.h"

#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int kStepBarHeight = 28;

// A title is one line, its runs of blanks and line breaks one space each, at most
// kMaxStepTitleBytes of UTF-8, cut between characters.
std::string StepTitleOf(QString typed) {
    typed = typed.simplified();
    std::string title = typed.toStdString();
    while (title.size() > board::kMaxStepTitleBytes) {
        typed.chop(1);
        title = typed.toStdString();
    }
    return title;
}

} // namespace

void TDlgKelvoran::CreateSteps() {
    auto add = [&](const AnsiString& caption, std::function<void()> click) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->OnClick = [click](TObject*) { click(); };
        mnu_Steps->Add(item);
        return item;
    };
    mnu_Steps = new TMenuItem(this);
    mnu_Steps->Name = "mnu_Steps";
    mnu_Steps->SetCaption("Steps");
    MainMenu1->Items()->Add(mnu_Steps);
    mnu_NewStep = add("New Step", [this] { NewStepCommand(); });
    mnu_DeleteStep = add("Delete Step", [this] { DeleteStepCommand(); });
    mnu_MoveStepEarlier = add("Move Step Earlier", [this] { MoveStepCommand(-1); });
    mnu_MoveStepLater = add("Move Step Later", [this] { MoveStepCommand(1); });
    mnu_StepTitle = add("Step Title...", [this] { StepTitleCommand(); });
    add("-", [] {});
    mnu_PreviousStep = add("Previous Step", [this] { ShowStep(FDocument.CurrentStep() - 1); });
    mnu_NextStep = add("Next Step", [this] { ShowStep(FDocument.CurrentStep() + 1); });

    StepPanel = new TPanel(this);
    StepPanel->Name = "StepPanel";
    StepPanel->SetParent(this);
    StepPanel->SetHeight(kStepBarHeight);
    StepPanel->SetAlign(alBottom);
    StepPanel->BevelOuter = bvNone;
    StepPanel->Color = clBtnFace;
    auto* layout = new QVBoxLayout(StepPanel->Handle());
    layout->setContentsMargins(0, 0, 0, 0);
    StepPanel->SetVisible(false);
    ShowSteps();
}

TMenuItem* TDlgKelvoran::StepsMenu() const { return mnu_Steps; }

TStepBar* TDlgKelvoran::StepBar() {
    // Made when first wanted: a board of one step, as most are, never shows the strip, and the
    // window starts sooner without its tabs, buttons and playback controls.
    if (!FStepBar) {
        FStepBar = new TStepBar(StepPanel->Handle());
        StepPanel->Handle()->layout()->addWidget(FStepBar);
        FStepBar->OnChoose = [this](int step) { ShowStep(step); };
        FStepBar->OnPrevious = [this] { ShowStep(FDocument.CurrentStep() - 1); };
        FStepBar->OnNext = [this] { ShowStep(FDocument.CurrentStep() + 1); };
        if (FPlaybackSession)
            FPlaybackSession->AddControlsTo(*FStepBar);
        FillStepBar();
    }
    return FStepBar;
}

void TDlgKelvoran::FillStepBar() {
    const int count = FDocument.StepCount();
    std::vector<QString> captions;
    for (int i = 0; i < count; ++i) {
        QString caption = QString::number(i + 1);
        if (const std::string& title = FDocument.StepTitle(i); !title.empty())
            caption += QLatin1Char(' ') + QString::fromStdString(title);
        captions.push_back(caption);
    }
    FStepBar->ShowSteps(captions, FDocument.CurrentStep());
}

void TDlgKelvoran::ShowStep(int step) {
    if (step < 0 || step >= FDocument.StepCount() || step == FDocument.CurrentStep())
        return;
    FDocument.GoToStep(step);
}

void TDlgKelvoran::NewStepCommand() {
    if (FDocument.StepCount() >= board::kMaxSteps)
        return;
    TBoardStep step(*FHistory, "New step");
    FDocument.NewStep();
    SetModified();
}

void TDlgKelvoran::DeleteStepCommand() {
    if (FDocument.StepCount() < 2)
        return;
    TBoardStep step(*FHistory, "Delete step");
    FDocument.DeleteStep(FDocument.CurrentStep());
    SetModified();
}

void TDlgKelvoran::MoveStepCommand(int by) {
    const int from = FDocument.CurrentStep();
    const int to = from + by;
    if (to < 0 || to >= FDocument.StepCount())
        return;
    TBoardStep step(*FHistory, "Move step");
    FDocument.MoveStep(from, to);
    SetModified();
}

void TDlgKelvoran::StepTitleCommand() {
    const int current = FDocument.CurrentStep();
    const std::string& was = FDocument.StepTitle(current);
    AnsiString value = FromQString(QString::fromStdString(was));
    std::string unicode = was;
    EditString("Step title", value, unicode);
    const std::string title =
        StepTitleOf(unicode.empty() ? ToQString(value) : QString::fromStdString(unicode));
    if (title == was)
        return;
    TBoardStep step(*FHistory, "Step title");
    FDocument.SetStepTitle(current, title);
    SetModified();
}

void TDlgKelvoran::StepShown() {
    // Every control leaves the board, kept with its selection mark, and the step's tokens take
    // theirs back: the document's tokens are new ones.
    for (int i = FItems->Count(); i-- > 0;) {
        auto* control = static_cast<TTokenControl*>(FItems->Extract(i));
        const board::TokenId id = control->Id();
        FControls.Erase(id);
        control->SetParent(nullptr);
        control->Show(nullptr);
        FParked.emplace(static_cast<std::uint64_t>(id), control);
    }
    const int count = FDocument.Count();
    for (int i = 0; i < count; ++i)
        TokenAdded(board::AddToken{FDocument.At(i), i, count - 1, nullptr});
    for (int i = 0; i < count; ++i)
        ControlOf(FDocument.Stacked(i).Id)->BringToFront();
    if (FDrawingTools)
        FDrawingTools->DocumentChanged();
    ShowSteps();
}

void TDlgKelvoran::ShowSteps() {
    const int count = FDocument.StepCount();
    const int current = FDocument.CurrentStep();
    const bool several = count > 1;
    // The strip is in its panel before the panel shows, so that it shows with it; a strip made now
    // is filled as it is made.
    if (FStepBar)
        FillStepBar();
    else if (several)
        StepBar();
    if (several != StepPanel->Visible()) {
        // The board keeps its room: the window grows by the bar, and shrinks when it goes.
        StepPanel->SetVisible(several);
        SetClientSize(ClientWidth(),
                      ClientHeight() + (several ? StepPanel->Height() : -StepPanel->Height()));
    }
    mnu_NewStep->SetEnabled(count < board::kMaxSteps);
    mnu_DeleteStep->SetEnabled(several);
    mnu_MoveStepEarlier->SetEnabled(current > 0);
    mnu_MoveStepLater->SetEnabled(current + 1 < count);
    mnu_PreviousStep->SetEnabled(current > 0);
    mnu_NextStep->SetEnabled(current + 1 < count);
}
