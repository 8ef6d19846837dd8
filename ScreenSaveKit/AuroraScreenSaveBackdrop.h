#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveStatus.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QPainterPath>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace velquin {

// A night sky: a soft glow in the most urgent status colour, 72 drifting, twinkling stars and four
// blurred aurora bands, under a vignette. Each screen has its own phases through the seed; reduced
// motion holds everything at time 0.
struct AuroraScreenSaveBackdrop {
    ScreenSaveStatus status = ScreenSaveStatus::unknown;
    bool reduceMotion = false;
    std::int64_t screenSeed = 0;
    ScreenSaveTheme theme;

    void paint(QPainter &painter, const QRectF &bounds, TimePoint now) const;

    // The centre line of band `index` (0 to 3) on a canvas of `width` by `height` at time `t`.
    static QPainterPath auroraPath(int index, double width, double height, double t, double seed);
};

} // namespace velquin
