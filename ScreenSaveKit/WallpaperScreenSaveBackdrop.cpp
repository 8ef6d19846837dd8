/*
 * Paints a still backdrop in layers: a dark base, the picture or a gradient in its place, an even
 * darkening, a status tint, a vertical shade and a vignette. The public method keeps the finished
 * result in the shared image cache, and the private one does the layering when the cache asks for
 * it. Layer order matters, since each later one is blended over those before it.
 */
#include "ScreenSaveKit/WallpaperScreenSaveBackdrop.h"

#include "ScreenSaveKit/ScreenSaveImageCache.h"
#include "ScreenSaveKit/ScreenSavePainting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace velquin {

namespace {

QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, float(opacity)); }

} // namespace

void WallpaperScreenSaveBackdrop::paint(QPainter &painter, const QRectF &bounds) const
{
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return;
    // Nothing here moves: the whole backdrop is made once per picture, size and tint.
    const QSize pixels(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
    // Whatever changes the pixels has to be part of this key, or an outdated image would be shown.
    // The status enters through its colour alone, the only part of the theme drawn here.
    const QString key = QStringLiteral("wallpaper/%1/%2x%3/%4")
                            .arg(picture.isNull() ? QStringLiteral("none") : QString::number(picture.cacheKey()))
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(ScreenSavePainting::qColor(theme.statusColor(status)).rgba());
    painter.drawImage(bounds.topLeft(), ScreenSaveImageCache::image(key, [&] {
                          QImage image(pixels, QImage::Format_RGB32);
                          QPainter backdrop(&image);
                          // The cached image has its own origin; where the bounds lie matters only
                          // when it is drawn.
                          paintUncached(backdrop, QRectF(QPointF(0, 0), QSizeF(pixels)));
                          return image;
                      }));
}

void WallpaperScreenSaveBackdrop::paintUncached(QPainter &painter, const QRectF &bounds) const
{
    const double width = bounds.width();
    const double height = bounds.height();
    painter.save();
    // This opaque fill must come first and cover everything, as a new QImage starts with undefined
    // pixels.
    painter.fillRect(bounds, QColor::fromRgbF(0.018F, 0.024F, 0.034F));
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bounds, picture);
    } else {
        QLinearGradient fallback(bounds.topLeft(), bounds.bottomRight());
        fallback.setColorAt(0, QColor::fromRgbF(0.035F, 0.05F, 0.075F));
        fallback.setColorAt(1, QColor::fromRgbF(0.012F, 0.016F, 0.026F));
        painter.fillRect(bounds, fallback);
    }
    painter.fillRect(bounds, black(0.3));

    // The radius follows the longer side: at 1920x1080 it is 1113.6, just beyond the corners at
    // about 1101.5, so the tint fades out over the whole frame.
    QRadialGradient tint(bounds.center(), 0.58 * std::max(width, height));
    tint.setColorAt(0, ScreenSavePainting::qColor(theme.statusColor(status), 0.13));
    tint.setColorAt(1, ScreenSavePainting::qColor(theme.statusColor(status), 0));
    painter.fillRect(bounds, tint);

    // Darkens the top and, more strongly, the bottom, and leaves the middle row untouched.
    QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
    shade.setColorAt(0, black(0.34));
    shade.setColorAt(0.5, black(0));
    shade.setColorAt(1, black(0.46));
    painter.fillRect(bounds, shade);

    const double outer = 0.72 * std::max(width, height);
    QRadialGradient vignette(bounds.center(), outer);
    vignette.setColorAt(0, black(0));
    // Keeps a clear disc in the centre, with a radius of 18 % of the shorter side. At 1920x1080
    // that is 194.4 of 1382.4, a stop at about 0.14; darkening grows from there outwards.
    vignette.setColorAt(std::clamp(0.18 * std::min(width, height) / outer, 0.0, 1.0), black(0));
    vignette.setColorAt(1, black(0.48));
    painter.fillRect(bounds, vignette);
    painter.restore();
}

} // namespace velquin
