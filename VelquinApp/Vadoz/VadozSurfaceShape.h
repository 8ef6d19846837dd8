#pragma once

#include <QPainterPath>
#include <QRectF>

namespace velquin {

class VadozSurfaceState;

// The outline of the vadoz shell: a rounded rectangle with its own top and bottom corner radii.
struct VadozSurfaceShape {
    double topRadius = 0;
    double bottomRadius = 0;

    // Square top corners under a screen's cut-out; all corners rounded elsewhere.
    static VadozSurfaceShape forState(bool isCompact, bool hasCutout, bool isIndicatorRevealed);
    static VadozSurfaceShape forState(const VadozSurfaceState &surface);

    QPainterPath path(const QRectF &rect) const;

    friend bool operator==(const VadozSurfaceShape &, const VadozSurfaceShape &) = default;
};

} // namespace velquin
