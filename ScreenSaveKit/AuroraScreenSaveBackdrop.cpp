/*
 * Paints a frame from the time, the seed, the status colour and the size; between frames only the
 * cached images remain. paint lays down the sky, draws the glow and the bands on a small
 * transparent layer, puts the stars straight on the sky, then blurs the layer, adds it on top and
 * finishes with the darkening. auroraPath supplies the line of each band. The composition mode
 * changes on the way, so the order of these steps is part of the picture.
 */
#include "ScreenSaveKit/AuroraScreenSaveBackdrop.h"

#include "ScreenSaveKit/ScreenSaveImageCache.h"
#include "ScreenSaveKit/ScreenSavePainting.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace velquin {

namespace {

using ScreenSavePainting::fract;

// Colour and opacity at the middle of a band's stroke, from 0 to 1; the position in `bands` is the
// index given to auroraPath.
struct Band {
    double red, green, blue, opacity;
};
constexpr std::array<Band, 4> bands{{
    {0.08, 0.90, 0.68, 0.32},
    {0.18, 0.55, 1.0, 0.28},
    {0.66, 0.28, 0.96, 0.25},
    {0.12, 0.82, 0.91, 0.20},
}};

QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

} // namespace

// Joins 33 points that run from 0.1 of the width left of the canvas to 0.1 right of it. Two waves
// move the line around its base by at most 0.145 of the height: band 0 has base 0.26 and stays
// between 0.115 and 0.405. Index and seed shift the phase, so that bands and screens do not move
// in step.
QPainterPath AuroraScreenSaveBackdrop::auroraPath(int index, double width, double height, double t, double seed)
{
    const double i = index;
    const double phase = 1.73 * i + 0.61 * seed;
    const double speed = t * (0.025 + 0.004 * i);
    const double base = 0.26 + 0.135 * i;
    QPainterPath path;
    for (int k = 0; k <= 32; ++k) {
        const double p = k / 32.0;
        const QPointF point(width * (1.2 * p - 0.1),
                            height * (base + 0.045 * std::cos(t * 0.017 + 2.4 * p - 0.7 * phase) +
                                      0.1 * std::sin(speed + phase + 5.2 * p)));
        if (k == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

void AuroraScreenSaveBackdrop::paint(QPainter &painter, const QRectF &bounds, TimePoint now) const
{
    const double width = bounds.width();
    const double height = bounds.height();
    if (width <= 0 || height <= 0)
        return;
    const double t = reduceMotion ? 0 : ScreenSavePainting::animationTime(now);
    const double s = double(screenSeed);

    painter.save();
    painter.translate(bounds.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, width, height);
    // Rounded up so that the cached images reach over a last partial pixel: 1365.5 becomes 1366.
    const QSize pixels(int(std::ceil(width)), int(std::ceil(height)));
    const QString sizeKey = QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height());

    // The sky and the darkening over everything depend on the size alone: made once per size.
    painter.drawImage(QPointF(0, 0), ScreenSaveImageCache::image(QStringLiteral("aurora-sky/") + sizeKey, [&] {
                          QImage image(pixels, QImage::Format_RGB32);
                          QPainter sky(&image);
                          QLinearGradient gradient(area.topLeft(), area.bottomRight());
                          gradient.setColorAt(0, QColor::fromRgbF(0.01F, 0.035F, 0.075F));
                          gradient.setColorAt(0.5, QColor::fromRgbF(0.012F, 0.018F, 0.055F));
                          gradient.setColorAt(1, QColor::fromRgbF(0.025F, 0.012F, 0.06F));
                          sky.fillRect(area, gradient);
                          return image;
                      }));

    // The glow and the bands share one eighth-size layer; the bands' 46-point blur is taken there and
    // the layer is added onto the sky. The glow is smooth already, so the blur does not change it.
    constexpr double scale = 0.125;
    constexpr double sigma = 46 * scale;
    // sigma is 5.75 layer pixels; three times that rounds up to 18, and 18 / 0.125 gives a margin
    // of 144. An area of 1920 by 1080 thus gets a layer of 276 by 171 pixels.
    const double margin = std::ceil(3 * sigma) / scale;
    QImage layer(int(std::ceil((width + 2 * margin) * scale)), int(std::ceil((height + 2 * margin) * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The enclosing braces end this painter before boxBlur changes the layer's pixels.
        QPainter canvas(&layer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.scale(scale, scale);
        // From here on, drawing uses the coordinates of the full-size area, whose origin falls on
        // layer pixel (18, 18).
        canvas.translate(margin, margin);
        canvas.setCompositionMode(QPainter::CompositionMode_Plus);

        const ScreenSaveColor glowColor = theme.statusColor(status);
        const QPointF centre(width * (0.67 + 0.06 * std::sin(t * 0.035 + s)), height * 0.52);
        const double radius = 0.92 * std::max(width, height) / 2;
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, ScreenSavePainting::qColor(glowColor, 0.095));
        glow.setColorAt(0.5, ScreenSavePainting::qColor(glowColor, 0.025));
        glow.setColorAt(1, ScreenSavePainting::qColor(glowColor, 0));
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(glow);
        canvas.drawEllipse(centre, radius, radius);

        // With the glow brush still set, drawPath would also fill the shape the open line
        // encloses.
        canvas.setBrush(Qt::NoBrush);
        for (int index = 0; index < int(bands.size()); ++index) {
            const Band &band = bands[std::size_t(index)];
            QLinearGradient stroke(QPointF(0, height / 2), QPointF(width, height / 2));
            stroke.setColorAt(0, QColor::fromRgbF(float(band.red), float(band.green), float(band.blue), 0));
            stroke.setColorAt(
                0.5, QColor::fromRgbF(float(band.red), float(band.green), float(band.blue), float(band.opacity)));
            stroke.setColorAt(1, QColor::fromRgbF(float(band.red), float(band.green), float(band.blue), 0));
            QPen pen(QBrush(stroke), height * (0.13 + 0.018 * index), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            canvas.setPen(pen);
            canvas.drawPath(auroraPath(index, width, height, t, s));
        }
    }
    // Stars, sharp, at full size, under the added bands.
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 72; ++k) {
        // A star's place and look are computed from n, so it is the same star in each frame
        // without being stored. Steps of 101 for 72 stars keep the numbers of two screens apart: 0
        // to 71 for seed 0, 101 to 172 for seed 1.
        const double n = double(k) + 101 * s;
        const double a = fract(std::sin(n * 12.9898 + 0.2) * 43758.5453);
        const double b = fract(std::sin(n * 78.233 + 4.7) * 12345.678);
        // A star with more depth is bigger and drifts faster; diameters run from 1.295 to 2.4.
        const double depth = 0.35 + 0.65 * fract(n * 8.31);
        const double drift = reduceMotion ? 0 : t * (0.00035 + 0.00032 * depth);
        const QPointF position(width * fract(a + drift), height * b);
        const double twinkle = 0.45 + 0.55 * std::sin(t * (0.28 + 0.3 * depth) + n);
        const double diameter = 0.7 + 1.7 * depth;
        // twinkle lies between -0.1 and 1, which gives opacities from 0.106 to 0.48.
        painter.setBrush(QColor::fromRgbF(1, 1, 1, float(std::clamp(0.14 + 0.34 * twinkle, 0.0, 1.0))));
        painter.drawEllipse(position, diameter / 2, diameter / 2);
    }

    ScreenSavePainting::boxBlur(layer, sigma);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    // The size comes from the layer and not from `width`, because its pixel counts were rounded
    // up; this keeps the enlargement at exactly eight.
    painter.drawImage(QRectF(-margin, -margin, double(layer.width()) / scale, double(layer.height()) / scale), layer);
    // Plus would add the shade's black as zero and darken nothing, so the normal mode has to be
    // back before the shade is drawn.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    painter.drawImage(QPointF(0, 0), ScreenSaveImageCache::image(QStringLiteral("aurora-shade/") + sizeKey, [&] {
                          QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
                          image.fill(Qt::transparent);
                          QPainter shading(&image);
                          // The radius does not follow the size: clear up to 120 from the centre,
                          // 0.16 at 610 and 0.72 from 1100 on, which is about where the corners of
                          // a 1920 by 1080 area lie.
                          QRadialGradient vignette(area.center(), 1100);
                          vignette.setColorAt(0, black(0));
                          vignette.setColorAt(120.0 / 1100, black(0));
                          vignette.setColorAt(610.0 / 1100, black(0.16));
                          vignette.setColorAt(1, black(0.72));
                          shading.fillRect(area, vignette);
                          QLinearGradient shade(area.topLeft(), area.bottomLeft());
                          shade.setColorAt(0, black(0.36));
                          shade.setColorAt(0.5, black(0));
                          shade.setColorAt(1, black(0.30));
                          shading.fillRect(area, shade);
                          return image;
                      }));
    painter.restore();
}

} // namespace velquin
