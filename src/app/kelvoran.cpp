// The program entry: the command line is read first, before any part of Qt starts, so that a
// wrong one is told as such, and pictures are written, on a machine without a display too. Then
// the application object, its title, the main window and the message loop.
#include "app/commandline.h"
#include "app/main.h"
#include "app/startprobe.h"
#include "io/ansi.h"
#include "io/largepages.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = ParseCommandLine(arguments);
    if (command.What != CommandLine::Action::Window || !WindowCanOpen(command))
        return RunCommandLine(command, argv[0]);
    // What a window allocates before its first paint (its own picture, its controls, its menus'
    // texts) is three megabytes or so; in large pages that is two page faults, not hundreds.
    const HeapStartInLargePages heapStart(4 << 20);

    // Qt sees its own options only: the files were taken, and a file named after "--" is never
    // mistaken for one of Qt's options.
    std::vector<QByteArray> qtArguments{QByteArray(argv[0])};
    for (const QString& option : command.QtOptions)
        qtArguments.push_back(option.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& argument : qtArguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    QApplication qtApplication(qtArgc, qtArgv.data());

    std::vector<AnsiString> files;
    for (const QString& board : command.Boards)
        files.push_back(FromNativePath(board));
    TApplication application(argc, argv);
    application.SetParams(files);
    Application->Initialize();
    Application->SetTitle("Kelvoran");
    TDlgKelvoran* DlgKelvoran = nullptr;
    Application->CreateForm(DlgKelvoran);
    // A live board: the invitation goes to standard output, for a script or a chat to pass on.
    if (command.Host) {
        const QString invitation = DlgKelvoran->HostLive();
        if (invitation.isEmpty())
            return 1;
        std::fprintf(stdout, "%s\n", invitation.toUtf8().constData());
        std::fflush(stdout);
    } else if (!command.Join.isEmpty() && !DlgKelvoran->JoinLive(command.Join)) {
        return 1;
    }
    ExitAfterBoardPaintWhenAsked(*DlgKelvoran);
    Application->Run();
    return 0;
}
