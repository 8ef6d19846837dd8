/*
 * Turns the surface's state into two corner radii and builds the closed outline with which the
 * root view paints, clips and masks the shell.
 */
#include "VelquinApp/Vadoz/VadozSurfaceShape.h"

#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <algorithm>

namespace velquin {

VadozSurfaceShape VadozSurfaceShape::forState(bool isCompact, bool hasCutout, bool isIndicatorRevealed)
{
    if (isCompact) {
        if (hasCutout)
            return {0, 12};
        return {6, isIndicatorRevealed ? 10.0 : 2.0};
    }
    return {hasCutout ? 0.0 : 12.0, 22};
}

VadozSurfaceShape VadozSurfaceShape::forState(const VadozSurfaceState &surface)
{
    // A top content inset above zero counts as a cut-out.
    return forState(surface.presentation().isCompact(), surface.geometry().topContentInset > 0,
                    surface.isCompactIndicatorRevealed());
}

QPainterPath VadozSurfaceShape::path(const QRectF &rect) const
{
    // Radii larger than half the rectangle would cross; a 3-pixel pill is a capsule at most.
    const double limit = std::min(rect.width(), rect.height()) / 2;
    // A shell 200 by 3 has a limit of 1.5, so radii of 6 and 2 both become 1.5.
    const double top = std::min(topRadius, limit);
    const double bottom = std::min(bottomRadius, limit);
    QPainterPath path;
    path.moveTo(rect.left() + top, rect.top());
    path.lineTo(rect.right() - top, rect.top());
    // Each corner is a curve whose control point is the square corner itself. With a radius of 0
    // it shrinks to that point and the corner stays square.
    path.quadTo(rect.right(), rect.top(), rect.right(), rect.top() + top);
    path.lineTo(rect.right(), rect.bottom() - bottom);
    path.quadTo(rect.right(), rect.bottom(), rect.right() - bottom, rect.bottom());
    path.lineTo(rect.left() + bottom, rect.bottom());
    path.quadTo(rect.left(), rect.bottom(), rect.left(), rect.bottom() - bottom);
    path.lineTo(rect.left(), rect.top() + top);
    path.quadTo(rect.left(), rect.top(), rect.left() + top, rect.top());
    path.closeSubpath();
    return path;
}

} // namespace velquin
