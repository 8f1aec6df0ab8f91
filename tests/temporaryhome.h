// Test and benchmark helper: Qt on its offscreen platform, and the registry store, the desktop
// data folders and the recovery snapshots in a temporary place, never in the real home directory.
// Call before Qt starts.
#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

inline void UseTemporaryHome(const QTemporaryDir& home) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELVORAN_REGISTRY", (home.path() + "/classes_root.reg").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toLocal8Bit());
}
