#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace velquin {

VadozSurfaceState::VadozSurfaceState(VadozGeometry geometry, bool reduceMotion,
                                     CompactIndicatorMode compactIndicatorMode, ViewTimers &timers, QObject *parent)
    : QObject(parent), m_geometry(geometry), m_reduceMotion(reduceMotion), m_compactIndicatorMode(compactIndicatorMode),
      m_requestedExpandedHeight(geometry.overviewFloor()), m_renderedExpandedHeight(geometry.overviewFloor()),
      m_timers(timers)
{
}

VadozSurfaceState::~VadozSurfaceState() { cancelHoverTask(); }

void VadozSurfaceState::setPresentation(VadozPresentation presentation)
{
    if (m_presentation == presentation)
        return;
    m_presentation = presentation;
    emit changed();
}

void VadozSurfaceState::setReduceMotion(bool reduceMotion)
{
    if (m_reduceMotion == reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit changed();
}

bool VadozSurfaceState::isCompactIndicatorRevealed() const
{
    return m_compactIndicatorMode == CompactIndicatorMode::alwaysShow || m_isCompactHovered;
}

QSizeF VadozSurfaceState::visibleSize() const
{
    if (m_presentation.isCompact())
        return {m_geometry.compactWidth, m_geometry.topContentInset + (isCompactIndicatorRevealed() ? 12 : 3)};
    return {m_geometry.expandedWidth,
            std::min(std::max(evenRounded(m_renderedExpandedHeight), 1.0), m_geometry.maximumExpandedHeight)};
}

void VadozSurfaceState::updateGeometry(const VadozGeometry &geometry)
{
    const double requested = std::min(geometry.maximumExpandedHeight, m_requestedExpandedHeight);
    const double rendered = std::min(geometry.maximumExpandedHeight, m_renderedExpandedHeight);
    const bool requestedMoved = requested != m_requestedExpandedHeight;
    if (geometry == m_geometry && !requestedMoved && rendered == m_renderedExpandedHeight)
        return;
    m_geometry = geometry;
    m_requestedExpandedHeight = requested;
    m_renderedExpandedHeight = rendered;
    if (requestedMoved)
        emit requestedExpandedHeightChanged();
    emit changed();
}

void VadozSurfaceState::updateCompactIndicatorMode(CompactIndicatorMode mode)
{
    if (mode == m_compactIndicatorMode)
        return;
    cancelHoverTask();
    m_isCompactHovered = false;
    m_compactIndicatorMode = mode;
    emit changed();
}

void VadozSurfaceState::setCompactHovering(bool hovering)
{
    if (!m_presentation.isCompact() || m_compactIndicatorMode != CompactIndicatorMode::revealOnHover)
        return;
    cancelHoverTask();
    if (hovering) {
        setHovered(true, !m_reduceMotion);
        return;
    }
    QPointer<VadozSurfaceState> self(this);
    auto release = std::make_shared<ViewTimers::CallID>();
    *release = m_timers.after(hoverReleaseDelay, [self, release] {
        // A release that was replaced meanwhile is stale even if its timer still fired.
        if (!self || self->m_hoverCollapseTask != *release)
            return;
        self->setHovered(false, !self->m_reduceMotion);
    });
    m_hoverCollapseTask = *release;
}

void VadozSurfaceState::clearCompactHover()
{
    cancelHoverTask();
    setHovered(false, false);
}

void VadozSurfaceState::setHovered(bool hovered, bool animated)
{
    if (m_isCompactHovered == hovered)
        return;
    m_isCompactHovered = hovered;
    emit compactHoverChanged(animated);
    emit changed();
}

void VadozSurfaceState::cancelHoverTask()
{
    if (m_hoverCollapseTask)
        m_timers.cancel(*m_hoverCollapseTask);
}

void VadozSurfaceState::prepareOverview(double estimatedHeight)
{
    if (m_sizingIdentity == "overview")
        return;
    m_sizingIdentity = "overview";
    m_focusedContentFloor = 0;
    seedExpandedHeight(m_geometry.clampHeight(estimatedHeight, m_geometry.overviewFloor()));
}

void VadozSurfaceState::prepareFocused(const std::string &identity, double estimatedHeight)
{
    std::string key = "focused:" + identity;
    if (m_sizingIdentity == key)
        return;
    m_sizingIdentity = std::move(key);
    m_focusedContentFloor = 0;
    seedExpandedHeight(m_geometry.clampHeight(estimatedHeight, m_geometry.focusedFloor()));
}

void VadozSurfaceState::reportOverviewHeight(double height)
{
    if (m_sizingIdentity != "overview")
        return;
    updateRequestedHeight(m_geometry.clampHeight(height, m_geometry.overviewFloor()));
}

void VadozSurfaceState::reportFocusedHeight(double chromeAndContentHeight, double shelfHeight,
                                            const std::string &identity)
{
    if (m_sizingIdentity != "focused:" + identity)
        return;
    m_focusedContentFloor = std::max(m_focusedContentFloor, chromeAndContentHeight);
    updateRequestedHeight(m_geometry.clampHeight(shelfHeight + m_focusedContentFloor, m_geometry.focusedFloor()));
}

void VadozSurfaceState::setRenderedExpandedHeight(double height)
{
    const double value = std::min(std::max(height, 1.0), m_geometry.maximumExpandedHeight);
    if (value == m_renderedExpandedHeight)
        return;
    m_renderedExpandedHeight = value;
    emit changed();
}

void VadozSurfaceState::seedExpandedHeight(double height)
{
    const bool requestedMoved = height != m_requestedExpandedHeight;
    m_requestedExpandedHeight = height;
    m_renderedExpandedHeight = height;
    if (requestedMoved)
        emit requestedExpandedHeightChanged();
    // Always a change, as the sizing identity is new: heights the content reported before it
    // were dropped, and the views measure again, even where the estimate moved nothing.
    emit changed();
}

void VadozSurfaceState::updateRequestedHeight(double height)
{
    if (std::abs(height - m_requestedExpandedHeight) < requestedHeightTolerance)
        return;
    m_requestedExpandedHeight = height;
    emit requestedExpandedHeightChanged();
    emit changed();
}

} // namespace velquin
