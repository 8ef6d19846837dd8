#pragma once

#include <chrono>

class QEasingCurve;

namespace velquin {

// The motion of the vadoz: an interactive spring for opening and collapsing, a short ease-in-out
// for changes while open, and the panel's resize after a collapse.
struct VadozMotion {
    static constexpr double springResponse = 0.34;
    static constexpr double springDampingFraction = 0.86;
    // The spring is within a thousandth of its target by then; its animations run this long.
    static constexpr std::chrono::milliseconds springDuration{500};
    static constexpr std::chrono::milliseconds changeDuration{200};
    static constexpr std::chrono::milliseconds collapseResizeDuration{160};

    // Progress of a critically damped-to-underdamped spring released from 0 towards 1 after
    // `seconds`; overshoots slightly and settles at 1.
    static double spring(double seconds, double response = springResponse,
                         double dampingFraction = springDampingFraction);
    // The spring over springDuration as an easing curve of progress 0..1; exactly 1 at the end.
    static QEasingCurve springCurve();
    static QEasingCurve changeCurve();
};

} // namespace velquin
