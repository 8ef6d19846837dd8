/*
 * Paints ten blurred blobs in the status colour under a diagonal wash, from the time, the seed and
 * the size. The blobs go on a small layer that is drawn, blurred and enlarged anew for each frame,
 * while the wash comes from the image cache. Both are translucent and nothing opaque is painted
 * first, so what the painter already holds shows through.
 */
#include "ScreenSaveKit/ClassicScreenSaveBackdrop.h"

#include "ScreenSaveKit/ScreenSaveImageCache.h"
#include "ScreenSaveKit/ScreenSavePainting.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace velquin {

using ScreenSavePainting::fract;

void ClassicScreenSaveBackdrop::paint(QPainter &painter, const QRectF &bounds, TimePoint now) const
{
    const double width = bounds.width();
    const double height = bounds.height();
    if (width <= 0 || height <= 0)
        return;
    const double t = reduceMotion ? 0 : ScreenSavePainting::animationTime(now);
    const ScreenSaveColor color = theme.statusColor(status);
    const double a = t * 0.055;
    const double b = t * 0.043;

    // The blobs and their 70-point blur go on an eighth-size layer with room for the blur around it.
    constexpr double scale = 0.125;
    constexpr double sigma = 70 * scale;
    // sigma is 8.75 layer pixels, so the margin is 27 / 0.125 = 216, and an area of 1920 by 1080
    // gets a layer of 294 by 189 pixels.
    const double margin = std::ceil(3 * sigma) / scale;
    QImage layer(int(std::ceil((width + 2 * margin) * scale)), int(std::ceil((height + 2 * margin) * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter blobs(&layer);
        blobs.setRenderHint(QPainter::Antialiasing);
        blobs.scale(scale, scale);
        blobs.translate(margin, margin);
        blobs.setPen(Qt::NoPen);
        for (int i = 0; i < 10; ++i) {
            // Steps of 11 for ten blobs keep the numbers of two screens apart: 0 to 9 for seed 0,
            // 11 to 20 for seed 1. A blob has a fixed anchor for a given size and swings around it
            // by up to 36 sideways and 28 up or down.
            const double n = double(i) + 11 * double(screenSeed);
            const double x = width * fract(std::sin(n * 12.9898) * 43758.5453) + 36 * std::sin(a + n);
            const double y = height * fract(std::sin(n * 78.233 + 2.1) * 12345.678) + 28 * std::cos(b + n * 0.7);
            const double d = 160 + 250 * fract(n * 19.17);
            blobs.setBrush(ScreenSavePainting::qColor(color, i % 3 == 0 ? 0.055 : 0.025));
            blobs.drawEllipse(QRectF(x - d / 2, y - d / 2, d, d));
        }
    }
    // The painter on the layer ended with the block above, as it must before the pixels change.
    ScreenSavePainting::boxBlur(layer, sigma);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(bounds.left() - margin, bounds.top() - margin, double(layer.width()) / scale,
                             double(layer.height()) / scale),
                      layer);

    // The wash depends on the size and the palette alone: made once.
    const QSize pixels(int(std::ceil(width)), int(std::ceil(height)));
    // The surface colour is part of the key because the wash is made from it; without it, a new
    // theme would keep showing the old image.
    const QColor surface = ScreenSavePainting::qColor(theme.surface);
    const QString key =
        QStringLiteral("classic-wash/%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(surface.rgba());
    painter.drawImage(bounds.topLeft(), ScreenSaveImageCache::image(key, [&] {
                          QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
                          image.fill(Qt::transparent);
                          QPainter washing(&image);
                          QLinearGradient wash(QPointF(0, 0), QPointF(width, height));
                          wash.setColorAt(0, ScreenSavePainting::qColor(theme.surface, 0.78));
                          // 0.38 * 255 is 96.9, so the alpha is 97. The wash is thinnest here, and
                          // the blobs show through most around the middle of the diagonal.
                          wash.setColorAt(0.5, QColor(0, 0, 0, int(std::lround(0.38 * 255))));
                          wash.setColorAt(1, ScreenSavePainting::qColor(theme.surface, 0.88));
                          washing.fillRect(QRectF(0, 0, width, height), wash);
                          return image;
                      }));
    painter.restore();
}

} // namespace velquin
