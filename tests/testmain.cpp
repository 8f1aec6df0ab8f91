// One QApplication and one application object for every GUI test executable, with the registry
// store and the desktop data folder in a temporary place, never in the real home directory.
#include "forms.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("KELVORAN_REGISTRY", (home.path() + "/classes_root.reg").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication qtApplication(argc, argv);
    TApplication application(argc, argv);
    Application->SetTitle("Kelvoran");
    Application->SetParams({});
    return RUN_ALL_TESTS();
}
