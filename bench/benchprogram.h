// What every benchmark program starts with: Qt on its offscreen platform with a home folder of its
// own, and the application object named as the program names it.
#pragma once

#include "platform/application.h"
#include "platform/interaction.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QTemporaryDir>
#include <functional>

// Answers every question with OK, Cancel or no file, and counts them: a benchmark that measures
// a load or a paint must ask nothing.
class SilentInteraction : public TInteraction {
public:
    int MessageBox(const AnsiString&, const AnsiString&, int) override { return ++Asked, IDOK; }
    void ShowMessage(const AnsiString&) override { ++Asked; }
    bool ExecuteFileDialog(TFileDialog&) override { return ++Asked, false; }
    int ShowModal(TForm&) override { return ++Asked, mrCancel; }
    int Asked = 0;
};

class BenchProgram {
public:
    // `beforeQt` runs with the home folder in place, before Qt starts (screens of a given size).
    BenchProgram(int& argc, char** argv,
                 const std::function<void(const QTemporaryDir&)>& beforeQt = {})
        : FQt((Prepare(FHome, beforeQt), argc), argv), FApplication(argc, argv) {
        Application->SetTitle("Kelvoran");
        Application->SetParams({});
    }
    QString Home() const { return FHome.path(); }

private:
    static void Prepare(const QTemporaryDir& home,
                        const std::function<void(const QTemporaryDir&)>& beforeQt) {
        UseTemporaryHome(home);
        if (beforeQt)
            beforeQt(home);
    }

    QTemporaryDir FHome;
    QApplication FQt;
    TApplication FApplication;
};
