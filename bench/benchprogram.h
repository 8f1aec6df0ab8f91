// What every benchmark program starts with: Qt on its offscreen platform with a home folder of its
// own, and the application object named as the program names it.
#pragma once

#include "platform/application.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QTemporaryDir>
#include <functional>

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
