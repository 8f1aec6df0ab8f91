#include "app/startprobe.h"

#include "app/main.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

// Lets the paint through, then ends the process once it is done: the event posted now is handled
// only after this paint and its flush to the window's backing store.
class BoardPaintWatch : public QObject {
public:
    BoardPaintWatch(TDlgKelvoran& form, QWidget* surface) : QObject(surface), FForm(form) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FSeen && FForm.Document().MapWidth() > 0) {
            FSeen = true;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    std::fflush(nullptr);
                    _exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    TDlgKelvoran& FForm;
    bool FSeen = false;
};

} // namespace

void ExitAfterBoardPaintWhenAsked(TDlgKelvoran& form) {
    if (qEnvironmentVariableIsEmpty("KELVORAN_EXIT_AFTER_BOARD_PAINT"))
        return;
    QWidget* surface = form.ClientWidget();
    surface->installEventFilter(new BoardPaintWatch(form, surface));
}
