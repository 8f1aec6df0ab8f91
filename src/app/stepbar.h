// The strip below the board that lists the steps of a board of several steps: a tab per step with
// its number and title, the step shown chosen, buttons for the previous and the next step, and
// room at its right end for further controls.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QHBoxLayout;
class QTabBar;
class QToolButton;

class TStepBar : public QWidget {
public:
    explicit TStepBar(QWidget* parent);

    // One caption per step ("2 Execute"), and the step shown.
    void ShowSteps(const std::vector<QString>& captions, int current);
    // Puts a control at the strip's right end, after those put there before.
    void AddAtEnd(QWidget* control);

    QTabBar* Tabs() const { return FTabs; }
    QToolButton* PreviousButton() const { return FPrevious; }
    QToolButton* NextButton() const { return FNext; }

    // A step chosen with the mouse, and the two buttons.
    std::function<void(int)> OnChoose;
    std::function<void()> OnPrevious;
    std::function<void()> OnNext;

private:
    QTabBar* FTabs = nullptr;
    QToolButton* FPrevious = nullptr;
    QToolButton* FNext = nullptr;
    QHBoxLayout* FLayout = nullptr;
    // While the tabs are being filled, their signals are not the user's.
    bool FFilling = false;
};
