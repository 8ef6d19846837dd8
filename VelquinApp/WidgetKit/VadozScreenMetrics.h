#pragma once

#include <QRectF>

#include <optional>

namespace velquin {

// The measurements of one screen, in logical pixels, top-left origin.
struct VadozScreenMetrics {
    QRectF frame;
    // Without panels and docks.
    QRectF visibleFrame;
    // Height of the screen's cut-out at the top; 0 on every screen without one (all Linux screens).
    double safeAreaTop = 0;
    // The usable areas left and right of the cut-out, when the screen has one.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;

    friend bool operator==(const VadozScreenMetrics &, const VadozScreenMetrics &) = default;
};

} // namespace velquin
