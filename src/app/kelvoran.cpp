// The program entry: pictures from the command line without a window, or the application object,
// its title, the main window and the message loop.
#include "app/commandline.h"
#include "app/main.h"

#include <QApplication>

int main(int argc, char** argv) {
    if (WantsCommandLineOnly(argc, argv))
        return RunCommandLine(argc, argv);
    QApplication qtApplication(argc, argv);
    // Qt has taken its own options; what is left names the file to open.
    const std::optional<std::vector<AnsiString>> files = WindowFiles(QCoreApplication::arguments());
    if (!files)
        return 2;
    TApplication application(argc, argv);
    application.SetParams(*files);
    Application->Initialize();
    Application->SetTitle("Kelvoran");
    TDlgKelvoran* DlgKelvoran = nullptr;
    Application->CreateForm(DlgKelvoran);
    Application->Run();
    return 0;
}
