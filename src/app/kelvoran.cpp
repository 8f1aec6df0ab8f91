// The program entry: the application object, its title, the main window and the message loop.
#include "app/main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Kelvoran");
    TDlgKelvoran* DlgKelvoran = nullptr;
    Application->CreateForm(DlgKelvoran);
    Application->Run();
    return 0;
}
