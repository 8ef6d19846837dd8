#pragma once

#include "ScreenSaveKit/ScreenSaveStatus.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace velquin {

// The display's own desktop picture, darkened and softened, tinted by the most urgent status; a dark
// gradient stands in when there is no picture, so the screen is never empty.
struct WallpaperScreenSaveBackdrop {
    // Already filled into the frame's size (ScreenSaveWallpaperPictures); null draws the fallback.
    QImage picture;
    ScreenSaveStatus status = ScreenSaveStatus::unknown;
    ScreenSaveTheme theme;

    void paint(QPainter &painter, const QRectF &bounds) const;

private:
    void paintUncached(QPainter &painter, const QRectF &bounds) const;
};

} // namespace velquin
