// The board the load and recovery benchmarks measure: a plain 1024 x 768 map and many players,
// labels and grenades spread over it, with hints on some of them.
#pragma once

#include "format/zolformat.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

// A side x side map with a gentle pattern, so that scaling and copying it do real work.
inline QImage DrawPatternedMap(int side) {
    QImage map(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(map.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = qRgb(120 + (x / 32) % 90, 110 + (y / 40) % 80, 70 + ((x + y) / 80) % 60);
    }
    return map;
}

// Draws the plain map into "<folder>/maps/bench.bmp".
inline void DrawBenchMap(const QString& folder) {
    QDir(folder).mkdir("maps");
    QImage map(1024, 768, QImage::Format_RGB32);
    map.fill(QColor(196, 178, 128));
    map.save(folder + "/maps/bench.bmp", "BMP");
}

// Draws the map and returns the tactics file's bytes.
inline std::string MakeBenchBoard(const QString& folder, int tokens) {
    DrawBenchMap(folder);

    zol::Writer writer("bench", tokens);
    for (int i = 0; i < tokens; ++i) {
        const int x = (i * 37) % 1000;
        const int y = (i * 91) % 740;
        switch (i % 4) {
        case 0:
            writer.Player(x, y, i % 5 + 1, i % 8 ? 16711680 : 255, i % 3 ? "" : "hold this angle");
            break;
        case 1:
            writer.Label(x, y, i % 2 ? "bsa\r\n" : "rotate\r\nafter flash\r\n");
            break;
        default:
            writer.Grenade(x, y, static_cast<std::uint8_t>(i % 3), i % 5 ? "" : "smoke cross");
            break;
        }
    }
    return writer.Take();
}
