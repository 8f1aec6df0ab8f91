// One QApplication and one application object for every GUI test executable, with the registry
// store and the desktop data folder in a temporary place, never in the real home directory.
#include "offscreenscreens.h"
#include "platform/application.h"
#include "temporaryhome.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    UseTemporaryHome(home);
    // Room for every window the tests fit around their maps.
    UseOffscreenScreens(home, {QRect(0, 0, 1920, 1200)});
    ::testing::InitGoogleTest(&argc, argv);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->SetTitle("Kelvoran");
    Application->SetParams({});
    return RUN_ALL_TESTS();
}
