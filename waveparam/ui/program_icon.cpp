/*
 * Draws the program icon in code: a blue rounded tile with a white drive pulse, painted at 16, 32
 * and 48 pixels and gathered into one QIcon.
 */
#include "waveparam/ui/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace lumidor {

namespace {

QPixmap DrawTile(int size) {
    QPixmap tile(size, size);
    // Transparent fill keeps the corners outside the rounded rectangle see-through.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates use a 32-unit grid scaled to the tile; at size 16 one unit is 0.5 pixel, so the
    // pulse top at 9 lands at 4.5 pixels.
    const qreal unit = size / 32.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), 5 * unit, 5 * unit);
    // One trapezoid drive pulse: rise, hold, fall, rest.
    QPainterPath wave;
    wave.moveTo(4 * unit, 22 * unit);
    wave.lineTo(9 * unit, 22 * unit);
    wave.lineTo(13 * unit, 9 * unit);
    wave.lineTo(19 * unit, 9 * unit);
    wave.lineTo(23 * unit, 22 * unit);
    wave.lineTo(28 * unit, 22 * unit);
    painter.setPen(QPen(Qt::white, 2.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
    return tile;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is painted separately rather than scaled from one pixmap.
    for (int size : {16, 32, 48}) icon.addPixmap(DrawTile(size));
    return icon;
}

}  // namespace lumidor
