// The floor of the start-up benchmark: the least a Qt Widgets program with a main window does
// before the user sees it. An empty window with a menu bar and a status bar, which ends once its
// central area has painted, as the program does with KELVORAN_EXIT_AFTER_BOARD_PAINT set.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class ExitAfterPaint : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [] {
                    std::fflush(nullptr);
                    _exit(0);
                },
                Qt::QueuedConnection);
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Start floor");
    window.menuBar()->addMenu("&File")->addAction("E&xit", &window, &QWidget::close);
    window.menuBar()->addMenu("&Help");
    window.statusBar()->showMessage("Ready");
    auto* central = new QWidget(&window);
    central->setAutoFillBackground(true);
    central->installEventFilter(new ExitAfterPaint(central));
    window.setCentralWidget(central);
    window.resize(617, 211);
    window.show();
    return application.exec();
}
