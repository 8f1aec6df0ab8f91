#include "platform/application.h"

#include "io/ansi.h"

#include <QApplication>

TApplication* Application = nullptr;

TApplication::TApplication(int argc, char** argv)
    : TComponent(nullptr), FInteraction(std::make_unique<TQtInteraction>()) {
    Application = this;
    // Arguments are taken as the bytes they arrived as: a file name is the system's own name and
    // reaches the file system unchanged, whatever characters it holds. The QApplication has taken
    // its own options out of argv already.
    for (int i = 1; i < argc; ++i)
        FParams.push_back(argv[i]);
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication() {
    // Forms go first: while they close down they still reach the application.
    DestroyComponents();
    Application = nullptr;
}

void TApplication::SetTitle(const AnsiString& title) {
    FTitle = title;
    QCoreApplication::setApplicationName(ToQString(title));
}

void TApplication::Run() {
    if (FMainForm && !FTerminated)
        FMainForm->Show();
    if (!FTerminated)
        QApplication::exec();
}

void TApplication::Terminate() {
    FTerminated = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TApplication::ShowException(const AnsiString& message) {
    AnsiString text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    FInteraction->MessageBox(text, FTitle, MB_OK | MB_ICONERROR);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
    return FInteraction->MessageBox(text, caption, flags);
}

std::unique_ptr<TInteraction>
TApplication::SetInteraction(std::unique_ptr<TInteraction> interaction) {
    std::swap(FInteraction, interaction);
    return interaction;
}

AnsiString TApplication::ExeName() const {
    if (!FExeName.empty())
        return FExeName;
    return FromNativePath(QCoreApplication::applicationFilePath());
}

AnsiString TApplication::ParamStr(int index) const {
    if (index == 0)
        return ExeName();
    if (index < 0 || index > ParamCount())
        return {};
    return FParams[static_cast<std::size_t>(index - 1)];
}

void ShowMessage(const AnsiString& text) { Application->Interaction().ShowMessage(text); }
