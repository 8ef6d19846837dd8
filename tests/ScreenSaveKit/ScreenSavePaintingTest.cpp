#include "ScreenSaveKit/ScreenSavePainting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace velquin {
namespace {

QImage square(int side, QRgb fill)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The blur keeps every channel to itself, keeps a flat area flat up to its edges, and spreads a
// point evenly in every direction.
TEST(ScreenSaveBlur, KeepsChannelsApartAndSpreadsEvenly)
{
    const QRgb flat = qRgba(12, 34, 56, 78); // premultiplied: no channel above alpha
    QImage uniform = square(30, flat);
    ScreenSavePainting::boxBlur(uniform, 4);
    for (QPoint at : {QPoint(0, 0), QPoint(29, 0), QPoint(15, 15), QPoint(0, 29), QPoint(29, 29)})
        EXPECT_EQ(reinterpret_cast<const QRgb *>(uniform.constScanLine(at.y()))[at.x()], flat)
            << at.x() << "," << at.y();

    // A small bright block in the middle of a clear square.
    QImage point = square(61, 0);
    for (int y = 26; y <= 34; ++y)
        for (int x = 26; x <= 34; ++x)
            reinterpret_cast<QRgb *>(point.scanLine(y))[x] = qRgba(200, 100, 40, 255);
    ScreenSavePainting::boxBlur(point, 3);
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb *>(point.constScanLine(y))[x]; };
    const auto close = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
               std::abs(qBlue(a) - qBlue(b)) <= 1 && std::abs(qAlpha(a) - qAlpha(b)) <= 1;
    };
    for (int distance : {3, 6, 9})
        for (QPoint other : {QPoint(30 - distance, 30), QPoint(30, 30 + distance), QPoint(30, 30 - distance)})
            EXPECT_TRUE(close(pixel(other.x(), other.y()), pixel(30 + distance, 30))) << distance;
    // Inside and at the fringe every channel is faded alike: the colour stays, only its cover falls.
    for (QPoint at : {QPoint(30, 30), QPoint(34, 30), QPoint(37, 30)}) {
        const QRgb faded = pixel(at.x(), at.y());
        ASSERT_GT(qAlpha(faded), 25) << at.x();
        EXPECT_NEAR(qRed(faded) * 255.0 / qAlpha(faded), 200, 6) << at.x();
        EXPECT_NEAR(qGreen(faded) * 255.0 / qAlpha(faded), 100, 6) << at.x();
        EXPECT_NEAR(qBlue(faded) * 255.0 / qAlpha(faded), 40, 6) << at.x();
    }
    EXPECT_LT(qAlpha(pixel(37, 30)), qAlpha(pixel(34, 30)));
    EXPECT_EQ(pixel(0, 0), 0u);
}

} // namespace
} // namespace velquin
