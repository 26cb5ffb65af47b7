// The program's icon drawing, as the window and the installed icon files use it.
#include "ProgramIcon.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace pictavon {
namespace {

TEST(ProgramIcon, EverySizeHoldsTheWholeDrawing) {
    for (int size : {16, 48, 256}) {
        SCOPED_TRACE(size);
        const QImage image = programIconImage(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        // Transparent in the corner, the frame's blue at the edge's middle, the
        // hill's green near the bottom of the picture: drawn to scale, not cut off.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(image.pixelColor(size * 6 / 64, size / 2), QColor(0x2a, 0x5d, 0xa8));
        EXPECT_EQ(image.pixelColor(size * 26 / 64, size * 44 / 64), QColor(0x3f, 0x8f, 0x4f));
    }
}

TEST(ProgramIcon, ScalableIconIsWellFormedSvgWithTheSameShapes) {
    QXmlStreamReader svg(programIconSvg());
    QStringList elements;
    QStringList fills;
    while (!svg.atEnd()) {
        if (svg.readNext() == QXmlStreamReader::StartElement) {
            elements << svg.name().toString();
            if (svg.attributes().hasAttribute(QStringLiteral("fill"))) {
                fills << svg.attributes().value(QStringLiteral("fill")).toString();
            }
        }
    }
    ASSERT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(elements, QStringList({"svg", "rect", "rect", "circle", "polygon"}));
    EXPECT_EQ(fills, QStringList({"#2a5da8", "#f4f1e8", "#f2b134", "#3f8f4f"}));
}

} // namespace
} // namespace pictavon
