#pragma once

#include <QByteArray>
#include <QImage>

class QPainter;

namespace pictavon {

// The program's icon, a framed picture with a hill and a sun, drawn on a grid of
// 64 by 64 units. The window and the installed icon files come from this one drawing.

// Paints the icon into the square (0, 0, size, size) of the painter.
void paintProgramIcon(QPainter& painter, int size);

// The icon as a square image of size pixels, transparent around the drawing.
QImage programIconImage(int size);

// The same drawing as an SVG document, for the scalable icon.
QByteArray programIconSvg();

} // namespace pictavon
