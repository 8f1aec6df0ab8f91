/*
 * Builds the project panel's tool window: a caption, a single-selection list of boards and five
 * buttons in a grid. A click on an item and each button go through Run, which reads the selected
 * row and passes it to the matching outside handler through Application->Dispatch. SetRows refills
 * the list with signals blocked, then selects the given row and updates the buttons once.
 * UpdateButtons enables the buttons by the selected row, and Show places the window to the right
 * of its owner whenever it was hidden.
 */
#include "app/projectpanel.h"

#include "platform/application.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

TProjectPanel::TProjectPanel(QWidget* owner) : FOwner(owner) {
    // Qt::Tool with the main window as parent keeps it above that window and deletes it with it.
    FWindow = new QWidget(owner, Qt::Tool);
    FWindow->setWindowTitle(QStringLiteral("Project"));
    FWindow->setObjectName(QStringLiteral("ProjectPanel"));
    auto* layout = new QVBoxLayout(FWindow);
    layout->setContentsMargins(6, 6, 6, 6);
    FCaption = new QLabel(FWindow);
    layout->addWidget(FCaption);
    FList = new QListWidget(FWindow);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(FList, 1);
    auto* buttons = new QGridLayout;
    FUp = new QPushButton(QStringLiteral("Up"), FWindow);
    FDown = new QPushButton(QStringLiteral("Down"), FWindow);
    FRename = new QPushButton(QStringLiteral("Title..."), FWindow);
    FRemove = new QPushButton(QStringLiteral("Remove"), FWindow);
    FLocate = new QPushButton(QStringLiteral("Locate..."), FWindow);
    buttons->addWidget(FUp, 0, 0);
    buttons->addWidget(FDown, 0, 1);
    buttons->addWidget(FRename, 0, 2);
    buttons->addWidget(FRemove, 1, 0);
    buttons->addWidget(FLocate, 1, 1);
    layout->addLayout(buttons);
    // This size is what Show uses to keep the window on the screen.
    FWindow->resize(240, 320);

    // A click opens the board, as choosing it from a list of files would. Only the click: where
    // the style also activates an item on a single click, the board would be opened twice.
    QObject::connect(FList, &QListWidget::itemClicked, FWindow, [this] { Run(OnOpen); });
    // Keeps the buttons' enabled state in step with the selection.
    QObject::connect(FList, &QListWidget::currentRowChanged, FWindow, [this] { UpdateButtons(); });
    QObject::connect(FUp, &QPushButton::clicked, FWindow, [this] {
        Run([this](int row) {
            if (OnMove)
                OnMove(row, -1);
        });
    });
    QObject::connect(FDown, &QPushButton::clicked, FWindow, [this] {
        Run([this](int row) {
            if (OnMove)
                OnMove(row, 1);
        });
    });
    QObject::connect(FRename, &QPushButton::clicked, FWindow, [this] { Run(OnRename); });
    QObject::connect(FRemove, &QPushButton::clicked, FWindow, [this] { Run(OnRemove); });
    QObject::connect(FLocate, &QPushButton::clicked, FWindow, [this] { Run(OnLocate); });
    UpdateButtons();
}

TProjectPanel::~TProjectPanel() { delete FWindow; }

void TProjectPanel::Run(const std::function<void(int)>& handler) {
    const int row = Current();
    // Nothing happens without a selected row or with the handler unset.
    if (row < 0 || !handler)
        return;
    Application->Dispatch([&] { handler(row); });
}

void TProjectPanel::SetTitle(const QString& title) {
    FCaption->setText(title);
    FWindow->setWindowTitle(title.isEmpty() ? QStringLiteral("Project")
                                            : QStringLiteral("Project - %1").arg(title));
}

void TProjectPanel::SetRows(const std::vector<Row>& rows, int current) {
    // Blocked so that clearing and refilling fire no row change until UpdateButtons runs once at
    // the end.
    const QSignalBlocker blocker(FList);
    FList->clear();
    // FMissing is kept parallel to the rows, one flag each.
    FMissing.clear();
    for (const Row& row : rows) {
        auto* item = new QListWidgetItem(row.Text, FList);
        if (row.Missing) {
            // A missing board shows in dark red italics.
            item->setForeground(QColor(160, 0, 0));
            QFont font = item->font();
            font.setItalic(true);
            item->setFont(font);
        }
        FMissing.push_back(row.Missing);
    }
    // An out-of-range current leaves no row selected, since clear removed the old selection.
    if (current >= 0 && current < FList->count())
        FList->setCurrentRow(current);
    UpdateButtons();
}

int TProjectPanel::Current() const { return FList->currentRow(); }

void TProjectPanel::UpdateButtons() {
    const int row = Current();
    const bool any = row >= 0 && row < FList->count();
    // Up is off on the first row and Down on the last: with 3 rows and row 2 selected, 2 + 1 < 3
    // fails.
    FUp->setEnabled(any && row > 0);
    FDown->setEnabled(any && row + 1 < FList->count());
    FRename->setEnabled(any);
    FRemove->setEnabled(any);
    FLocate->setEnabled(any);
}

void TProjectPanel::Show() {
    // Placed only when hidden, so a visible window the user moved stays where it is.
    if (!FWindow->isVisible()) {
        // Beside the main window, on its right, where the board does not lie under it.
        const QRect frame = FOwner->frameGeometry();
        // One pixel past the right edge of the owner's frame.
        QPoint place = frame.topRight() + QPoint(1, 0);
        if (const QScreen* screen = FOwner->screen()) {
            const QRect area = screen->availableGeometry();
            // If the panel would run past the screen's usable right edge, it is pulled back to end
            // there, but never starts left of the usable area.
            if (place.x() + FWindow->width() > area.right())
                place.setX(std::max(area.left(), area.right() - FWindow->width()));
        }
        FWindow->move(place);
    }
    FWindow->show();
}

void TProjectPanel::Hide() { FWindow->hide(); }

bool TProjectPanel::Showing() const { return FWindow->isVisible(); }
