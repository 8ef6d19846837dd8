/*
 * Paints one frame: the backdrop of the configured style, then the dashboard over the same bounds.
 * The chosen case also settles the theme, which the backdrop and the dashboard both receive, so
 * the order of the two steps matters for colour as well as for layering. The classic and aurora
 * styles fill the bounds with a plain colour first and are given the time; the wallpaper style
 * takes a picture instead.
 */
#include "ScreenSaveKit/ScreenSaveScene.h"

#include "ScreenSaveKit/AuroraScreenSaveBackdrop.h"
#include "ScreenSaveKit/ClassicScreenSaveBackdrop.h"
#include "ScreenSaveKit/ScreenSaveDashboard.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "ScreenSaveKit/ScreenSaveWallpaperPictures.h"
#include "ScreenSaveKit/WallpaperScreenSaveBackdrop.h"

#include <QPainter>

#include <cmath>

namespace velquin {

void ScreenSaveScene::paint(QPainter &painter, const QRectF &bounds) const
{
    const ScreenSaveStatus status = overallStatus(snapshot.agents);
    // The classic case keeps this starting value; the other two replace it.
    ScreenSaveTheme theme = ScreenSaveTheme::classic();
    switch (configuration.style) {
    case ScreenSaveStyleID::classic:
        painter.fillRect(bounds, Qt::black);
        ClassicScreenSaveBackdrop{status, reduceMotion, screenIndex, theme}.paint(painter, bounds, now);
        break;
    case ScreenSaveStyleID::aurora:
        theme = ScreenSaveTheme::aurora();
        painter.fillRect(bounds, QColor::fromRgbF(0.008F, 0.018F, 0.045F));
        AuroraScreenSaveBackdrop{status, reduceMotion, screenIndex, theme}.paint(painter, bounds, now);
        break;
    case ScreenSaveStyleID::currentWallpaper: {
        theme = ScreenSaveTheme::wallpaper();
        // Stays null when no asset is configured for this screen or its file name is refused; the
        // backdrop is painted all the same. The requested size is rounded up so that the picture
        // covers fractional bounds: 1279.5 asks for 1280.
        QImage picture;
        if (const std::optional<ScreenSaveWallpaperAsset> asset = configuration.wallpaper(displayID, screenIndex))
            if (const std::optional<std::filesystem::path> file =
                    ScreenSaveWallpaperCacheLocation::fileURL(*asset, supportDirectory))
                picture = ScreenSaveWallpaperPictures::prepared(
                    *file, QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height()))));
        WallpaperScreenSaveBackdrop{picture, status, theme}.paint(painter, bounds);
        break;
    }
    }
    ScreenSaveDashboard{snapshot, now, screenIndex, screenCount, theme, reduceMotion}.paint(painter, bounds);
}

} // namespace velquin
