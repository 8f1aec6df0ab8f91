// The project panel: the boards of the open project in their order, in a small tool window that
// stands beside the main window. It is a window of its own so that showing or hiding it moves
// nothing on the board. What the user does here is passed to the handlers, which the main window
// sets; they run inside the error boundary.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;
class QListWidget;
class QPushButton;
class QLabel;

class TProjectPanel {
public:
    struct Row {
        QString Text;
        bool Missing = false;
    };

    // `owner` is the main window: the panel stays above it and goes with it.
    explicit TProjectPanel(QWidget* owner);
    ~TProjectPanel();
    TProjectPanel(const TProjectPanel&) = delete;
    TProjectPanel& operator=(const TProjectPanel&) = delete;

    void SetTitle(const QString& title);
    // The rows in order; `current` stays selected (-1 for none).
    void SetRows(const std::vector<Row>& rows, int current);
    int Current() const;

    void Show();
    void Hide();
    bool Showing() const;

    std::function<void(int row)> OnOpen;
    std::function<void(int row)> OnRemove;
    std::function<void(int row, int delta)> OnMove;
    std::function<void(int row)> OnRename;
    std::function<void(int row)> OnLocate;

    // For tests and for placing: the window and its parts.
    QWidget* Window() const { return FWindow; }
    QListWidget* List() const { return FList; }
    QPushButton* UpButton() const { return FUp; }
    QPushButton* DownButton() const { return FDown; }
    QPushButton* RenameButton() const { return FRename; }
    QPushButton* RemoveButton() const { return FRemove; }
    QPushButton* LocateButton() const { return FLocate; }

private:
    void Run(const std::function<void(int)>& handler);
    void UpdateButtons();

    QWidget* FOwner;
    QWidget* FWindow;
    QLabel* FCaption;
    QListWidget* FList;
    QPushButton* FUp;
    QPushButton* FDown;
    QPushButton* FRename;
    QPushButton* FRemove;
    QPushButton* FLocate;
    std::vector<bool> FMissing;
};
