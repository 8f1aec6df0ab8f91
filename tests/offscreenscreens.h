// Test and benchmark helper: the offscreen platform with screens of known sizes, so that what fits
// on the screen is the same on every machine. Call before Qt starts; a run on a real display (an
// explicit platform other than offscreen) keeps its own screens.
#pragma once

#include <QFile>
#include <QRect>
#include <QTemporaryDir>
#include <QtGlobal>
#include <initializer_list>

inline void UseOffscreenScreens(const QTemporaryDir& dir, std::initializer_list<QRect> screens) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return;
    QByteArray json = R"({"windowFrameMargins": true, "screens": [)";
    int index = 0;
    for (const QRect& screen : screens) {
        if (index > 0)
            json += ",";
        json += QStringLiteral(R"({"name": "screen%1", "x": %2, "y": %3, "width": %4, )"
                               R"("height": %5, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})")
                    .arg(index++)
                    .arg(screen.x())
                    .arg(screen.y())
                    .arg(screen.width())
                    .arg(screen.height())
                    .toUtf8();
    }
    json += "]}";
    const QString path = dir.path() + "/screens.json";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        qFatal("cannot write the offscreen screen configuration");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
}
