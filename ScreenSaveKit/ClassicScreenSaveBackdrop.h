#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveStatus.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

#include <cstdint>

class QPainter;

namespace velquin {

// Ten heavily blurred blobs in the most urgent status colour, swaying slowly, under a dark wash.
// Each screen gets its own arrangement through the seed; reduced motion holds them at time 0.
struct ClassicScreenSaveBackdrop {
    ScreenSaveStatus status = ScreenSaveStatus::unknown;
    bool reduceMotion = false;
    std::int64_t screenSeed = 0;
    ScreenSaveTheme theme;

    void paint(QPainter &painter, const QRectF &bounds, TimePoint now) const;
};

} // namespace velquin
