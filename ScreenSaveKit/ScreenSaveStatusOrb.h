#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveStatus.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QPointF>

class QPainter;

namespace velquin {

// The coloured dot with a halo at the top left of an agent card. A blocked or working orb breathes:
// its halo swings between rest and full breath, eased, as a function of the time alone.
struct ScreenSaveStatusOrb {
    static constexpr double size = 42;

    ScreenSaveStatus status = ScreenSaveStatus::unknown;
    bool reduceMotion = false;
    ScreenSaveTheme theme;

    struct Halo {
        double scale = 0.94;
        double opacity = 0.95;
        friend bool operator==(const Halo &, const Halo &) = default;
    };
    // At rest for done, idle and unknown; held at full breath under reduced motion.
    Halo halo(TimePoint now) const;
    void paint(QPainter &painter, QPointF centre, TimePoint now) const;
};

} // namespace velquin
