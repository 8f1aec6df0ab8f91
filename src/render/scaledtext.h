// Text on a surface with more device pixels than board pixels (a desktop at 125 %, 150 %, 200 %).
// The board keeps the 100 % text metrics there: a text fills exactly the cell that TextWidth and
// TextHeight give it, drawn with smooth, unhinted glyphs spread evenly across that cell.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// True when the painter's pixels are finer than the board's (the surface is scaled).
bool IsScaledSurface(const QPainter& painter);

// The glyphs of a text laid out with the fine face and spread to a cell of a given width. Laid
// out once and drawn at every paint.
class FittedText {
public:
    // The cell and the ascent are the 100 % text's; hinted is the face drawn at 100 %.
    FittedText(const QString& text, const QFont& hinted, const QFont& fine, QSize cell, int ascent);
    // Draws the glyphs in the cell whose top-left corner is given; nothing leaves the cell.
    void Draw(QPainter& painter, QPoint cellTopLeft) const;

private:
    QList<QGlyphRun> FRuns;
    QSizeF FCell;
    qreal FBaseline = 0;
};
