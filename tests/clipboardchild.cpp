// A second running program for the clipboard test: it opens a board as the program does, on the
// display the test gives it, and either copies every token and keeps the clipboard until told to
// stop, or pastes and saves what it has then.
//
//   clipboard_child copy <board.zol> <folder>   writes <folder>/copied, ends once <folder>/quit is
//                                               there
//   clipboard_child paste <board.zol> <out.zol>
#include "app/main.h"
#include "io/ansi.h"
#include "noquestions.h"
#include "platform/interaction.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Kelvoran");
    Application->SetInteraction(std::make_unique<NoQuestions>());
    Application->SetParams({});
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const AnsiString board = argv[2];
    const QString target = QString::fromLocal8Bit(argv[3]);

    TDlgKelvoran* form = nullptr;
    Application->CreateForm(form);
    form->Show();
    form->LoadDocument(board);
    if (form->FItems->Count() == 0)
        return 4;
    if (mode == "copy") {
        form->mnu_SelectAllClick(nullptr);
        form->mnu_CopyClick(nullptr);
        QFile copied(target + "/copied");
        if (!copied.open(QIODevice::WriteOnly))
            return 5;
        copied.close();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QFile::exists(target + "/quit"))
                QApplication::quit();
        });
        poll.start(50);
        QApplication::exec();
        return 0;
    }
    // Off the board: the copies land beside where they were copied from.
    QCursor::setPos(0, 0);
    QApplication::processEvents();
    const int before = form->FItems->Count();
    form->mnu_PasteClick(nullptr);
    if (form->FItems->Count() == before)
        return 6;
    form->SaveDocument(FromNativePath(target));
    return 0;
}
