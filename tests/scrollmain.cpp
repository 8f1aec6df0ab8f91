// The window-fitting and scrolling tests run on two screens side by side: a 1280 x 1024 one where
// windows open and a smaller 800 x 600 one to move them to.
#include "offscreenscreens.h"
#include "platform/application.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseTemporaryHome(home);
    UseOffscreenScreens(home, {QRect(0, 0, 1280, 1024), QRect(1280, 0, 800, 600)});
    ::testing::InitGoogleTest(&argc, argv);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->SetTitle("Kelvoran");
    Application->SetParams({});
    return RUN_ALL_TESTS();
}
