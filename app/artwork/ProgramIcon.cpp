/*
 * Describes the program icon once, as shapes in a 64-unit grid, and turns that one description
 * into two outputs. paintProgramIcon scales a QPainter from the grid to the requested pixel size,
 * and programIconImage wraps it to give a transparent square image. programIconSvg writes the same
 * constants out as SVG text with a 64-unit viewBox. Because both paths read the shared constants,
 * changing a shape here changes the PNG and SVG icons that the icon-writing tool installs
 * together.
 */
#include "ProgramIcon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace pictavon {

namespace {

// All coordinates below are in these units; painting scales by size / 64, so a size of 16 gives a
// scale of 0.25 and the frame from 4 to 60 covers pixels 1 to 15.
constexpr int kGrid = 64;

const QColor kFrame(0x2a, 0x5d, 0xa8);
const QColor kSky(0xf4, 0xf1, 0xe8);
const QColor kSun(0xf2, 0xb1, 0x34);
const QColor kHill(0x3f, 0x8f, 0x4f);

// The frame is inset 4 units on every side (4 + 56 = 60), which leaves a transparent margin around
// the drawing.
const QRectF kFrameRect(4, 4, 56, 56);
constexpr qreal kFrameRadius = 10;
const QRectF kSkyRect(12, 14, 40, 34);
const QPointF kSunCentre(42, 23);
constexpr qreal kSunRadius = 5;
// The first and last points lie at y = 48, the sky's bottom edge (14 + 34), and at x = 12 and 52,
// the sky's sides, so the closed polygon sits on the bottom of the sky.
const std::vector<QPointF> kHillPoints{{12, 48}, {26, 28}, {36, 40}, {42, 34}, {52, 48}};

// HexRgb gives "#rrggbb" and drops alpha; every colour here is built from three components and is
// therefore opaque.
QString svgColour(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

} // namespace

// save() and restore() undo the scale, hint, pen and brush, so the caller's painter is left as it
// was; the shapes are painted in order, and each later one covers the earlier ones.
void paintProgramIcon(QPainter& painter, int size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(size) / kGrid, qreal(size) / kGrid);
    // No pen means the shapes have no outline, which matches the SVG, where no shape has a stroke.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFrame);
    // The radii are in absolute grid units (Qt's default size mode), the same value the SVG gives
    // as rx.
    painter.drawRoundedRect(kFrameRect, kFrameRadius, kFrameRadius);
    painter.setBrush(kSky);
    painter.drawRect(kSkyRect);
    painter.setBrush(kSun);
    painter.drawEllipse(kSunCentre, kSunRadius, kSunRadius);
    QPainterPath hill;
    hill.moveTo(kHillPoints.front());
    for (std::size_t i = 1; i < kHillPoints.size(); ++i) {
        hill.lineTo(kHillPoints[i]);
    }
    hill.closeSubpath();
    painter.setBrush(kHill);
    painter.drawPath(hill);
    painter.restore();
}

QImage programIconImage(int size) {
    // A new QImage holds uninitialised pixels, so the fill is what makes the area outside the
    // frame transparent.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintProgramIcon(painter, size);
    // Painting is ended before the image is returned, so every stroke is in the returned image.
    painter.end();
    return image;
}

QByteArray programIconSvg() {
    QStringList points;
    // QString::arg(double) uses the shortest form, so a point such as (12, 48) becomes "12,48"
    // with no decimals.
    for (const QPointF& point : kHillPoints) {
        points.append(QStringLiteral("%1,%2").arg(point.x()).arg(point.y()));
    }
    // The width, height and viewBox all equal kGrid, so the SVG uses the same coordinates as the
    // painter before scaling.
    const QString svg =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
                       "viewBox=\"0 0 %1 %1\">\n")
            .arg(kGrid) +
        QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                       "fill=\"%6\"/>\n")
            .arg(kFrameRect.x())
            .arg(kFrameRect.y())
            .arg(kFrameRect.width())
            .arg(kFrameRect.height())
            .arg(kFrameRadius)
            .arg(svgColour(kFrame)) +
        QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
            .arg(kSkyRect.x())
            .arg(kSkyRect.y())
            .arg(kSkyRect.width())
            .arg(kSkyRect.height())
            .arg(svgColour(kSky)) +
        QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
            .arg(kSunCentre.x())
            .arg(kSunCentre.y())
            .arg(kSunRadius)
            .arg(svgColour(kSun)) +
        QStringLiteral("  <polygon points=\"%1\" fill=\"%2\"/>\n")
            .arg(points.join(QLatin1Char(' ')), svgColour(kHill)) +
        QStringLiteral("</svg>\n");
    // UTF-8 matches the encoding named in the XML declaration.
    return svg.toUtf8();
}

} // namespace pictavon
