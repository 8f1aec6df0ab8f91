// Draws the program's desktop icon in the hicolor theme's layout: the window icon's design (a blue
// player disc and a red marker on a map-coloured square) as PNG files at the theme's usual sizes
// and as one SVG file, both from the same shapes so they cannot drift apart.
// Usage: drawicon <output folder>
// It writes <size>x<size>/apps/kelvoran.png and scalable/apps/kelvoran.svg there.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdio>

namespace {

// The shapes on a 32-unit square, the window icon's own grid.
constexpr double kGrid = 32.0;
const QColor kBorder(0, 128, 0);
const QColor kGround(128, 128, 0);
const QColor kDisc(0, 0, 255);
const QColor kDiscOutline(255, 255, 255);
const QColor kMarker(255, 0, 0);
const QRectF kGroundRect(2, 2, 28, 28);
const QRectF kDiscRect(6, 6, 19, 19);
const QRectF kMarkerRect(22, 20, 6, 9);
constexpr double kOutlineWidth = 1.0;

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage DrawPng(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(kBorder);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);
    painter.fillRect(kGroundRect, kGround);
    painter.setBrush(kDisc);
    painter.setPen(QPen(kDiscOutline, kOutlineWidth));
    painter.drawEllipse(kDiscRect);
    painter.fillRect(kMarkerRect, kMarker);
    return image;
}

QString SvgRect(const QRectF& rect, const QColor& colour) {
    return QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(colour.name());
}

QByteArray DrawSvg() {
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                      .arg(kGrid);
    svg += SvgRect(QRectF(0, 0, kGrid, kGrid), kBorder);
    svg += SvgRect(kGroundRect, kGround);
    svg += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\" fill=\"%5\" "
                          "stroke=\"%6\" stroke-width=\"%7\"/>\n")
               .arg(kDiscRect.center().x())
               .arg(kDiscRect.center().y())
               .arg(kDiscRect.width() / 2)
               .arg(kDiscRect.height() / 2)
               .arg(kDisc.name())
               .arg(kDiscOutline.name())
               .arg(kOutlineWidth);
    svg += SvgRect(kMarkerRect, kMarker);
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

bool WriteFile(const QString& fileName, const QByteArray& content) {
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: drawicon <output folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int size : kSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder) || !DrawPng(size).save(folder + "/kelvoran.png", "PNG")) {
            std::fprintf(stderr, "drawicon: cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }
    const QString scalable = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(scalable) || !WriteFile(scalable + "/kelvoran.svg", DrawSvg())) {
        std::fprintf(stderr, "drawicon: cannot write the scalable icon\n");
        return 1;
    }
    return 0;
}
