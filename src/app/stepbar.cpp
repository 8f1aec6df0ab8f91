/*
 * Lays out a row of a previous button, a stretching tab bar and a next button, with controls added
 * later appended at the right end. ShowSteps sets the tabs and the current step with FFilling set,
 * so the tab bar's currentChanged reaches OnChoose only for a user's choice.
 */
#include "app/stepbar.h"

#include <QHBoxLayout>
#include <QTabBar>
#include <QToolButton>

TStepBar::TStepBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StepBar"));
    FLayout = new QHBoxLayout(this);
    FLayout->setContentsMargins(2, 1, 2, 1);
    FLayout->setSpacing(2);
    FPrevious = new QToolButton(this);
    FPrevious->setObjectName(QStringLiteral("PreviousStep"));
    FPrevious->setArrowType(Qt::LeftArrow);
    FPrevious->setToolTip(QStringLiteral("Previous Step (PageUp)"));
    FPrevious->setFocusPolicy(Qt::NoFocus);
    FTabs = new QTabBar(this);
    FTabs->setObjectName(QStringLiteral("StepTabs"));
    FTabs->setDrawBase(false);
    FTabs->setExpanding(false);
    FTabs->setUsesScrollButtons(true);
    FTabs->setFocusPolicy(Qt::NoFocus);
    FNext = new QToolButton(this);
    FNext->setObjectName(QStringLiteral("NextStep"));
    FNext->setArrowType(Qt::RightArrow);
    FNext->setToolTip(QStringLiteral("Next Step (PageDown)"));
    FNext->setFocusPolicy(Qt::NoFocus);
    FLayout->addWidget(FPrevious);
    // A stretch of 1 gives the tabs the spare width, so the arrow buttons keep their size.
    FLayout->addWidget(FTabs, 1);
    FLayout->addWidget(FNext);
    connect(FPrevious, &QToolButton::clicked, this, [this] {
        if (OnPrevious)
            OnPrevious();
    });
    connect(FNext, &QToolButton::clicked, this, [this] {
        if (OnNext)
            OnNext();
    });
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) {
        // Index -1, which Qt reports when the bar has no tab, is skipped.
        if (!FFilling && index >= 0 && OnChoose)
            OnChoose(index);
    });
}

void TStepBar::ShowSteps(const std::vector<QString>& captions, int current) {
    FFilling = true;
    // Trims surplus tabs from the end and retitles the rest: 5 tabs and 3 captions leave tabs 0 to
    // 2.
    while (FTabs->count() > static_cast<int>(captions.size()))
        FTabs->removeTab(FTabs->count() - 1);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const int index = static_cast<int>(i);
        if (index < FTabs->count())
            FTabs->setTabText(index, captions[i]);
        else
            FTabs->addTab(captions[i]);
    }
    FTabs->setCurrentIndex(current);
    FFilling = false;
    // With 3 captions and current 2, Previous is on and Next off, since 2 + 1 < 3 fails.
    FPrevious->setEnabled(current > 0);
    FNext->setEnabled(current + 1 < static_cast<int>(captions.size()));
}

void TStepBar::AddAtEnd(QWidget* control) {
    control->setParent(this);
    FLayout->addWidget(control);
}
