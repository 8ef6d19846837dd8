#pragma once

#include "VelquinApp/Settings/CompactIndicatorMode.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"
#include "VelquinApp/WidgetKit/VadozGeometry.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QObject>
#include <QSizeF>

#include <optional>
#include <string>

namespace velquin {

// What the views inside the vadoz panel draw from: the presentation the panel renders now (it
// follows the view model's only through the window controller's transitions), the screen's
// geometry, reduce motion, the pill's hover and the expanded heights. Every write compares first;
// `changed` fires only on a real change.
class VadozSurfaceState : public QObject {
    Q_OBJECT

public:
    // The pointer may leave the pill for this long before its indicator hides.
    static constexpr std::chrono::milliseconds hoverReleaseDelay{280};
    // Re-measurements closer than this to the requested height never move the panel.
    static constexpr double requestedHeightTolerance = 4;

    VadozSurfaceState(VadozGeometry geometry, bool reduceMotion, CompactIndicatorMode compactIndicatorMode,
                      ViewTimers &timers, QObject *parent = nullptr);
    ~VadozSurfaceState() override;

    const VadozPresentation &presentation() const { return m_presentation; }
    void setPresentation(VadozPresentation presentation);
    const VadozGeometry &geometry() const { return m_geometry; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);
    CompactIndicatorMode compactIndicatorMode() const { return m_compactIndicatorMode; }
    bool isCompactHovered() const { return m_isCompactHovered; }
    double requestedExpandedHeight() const { return m_requestedExpandedHeight; }
    double renderedExpandedHeight() const { return m_renderedExpandedHeight; }

    bool isCompactIndicatorRevealed() const;
    QSizeF visibleSize() const;

    // Lowers the heights to the new maximum; never raises or re-floors them.
    void updateGeometry(const VadozGeometry &geometry);
    void updateCompactIndicatorMode(CompactIndicatorMode mode);
    // From the root view's pointer enter and leave; only a compact pill that reveals on hover cares.
    void setCompactHovering(bool hovering);
    void clearCompactHover();

    void prepareOverview(double estimatedHeight);
    void prepareFocused(const std::string &identity, double estimatedHeight);
    // Heights measured by the expanded surface, chrome above the content included.
    void reportOverviewHeight(double height);
    void reportFocusedHeight(double chromeAndContentHeight, double shelfHeight, const std::string &identity);
    void setRenderedExpandedHeight(double height);

    // Test and diagnostics access to the private state.
    const std::string &sizingIdentity() const { return m_sizingIdentity; }
    double focusedContentFloor() const { return m_focusedContentFloor; }
    bool hasPendingHoverRelease() const { return m_hoverCollapseTask.has_value(); }

signals:
    void changed();
    // Also part of `changed`; the window controller watches only this one.
    void requestedExpandedHeightChanged();
    // Emitted before `changed` when the hover flips, with whether the view should animate it.
    void compactHoverChanged(bool animated);

private:
    void setHovered(bool hovered, bool animated);
    void cancelHoverTask();
    // Only for a new sizing identity.
    void seedExpandedHeight(double height);
    void updateRequestedHeight(double height);

    VadozPresentation m_presentation = VadozPresentation::compact();
    VadozGeometry m_geometry;
    bool m_reduceMotion;
    CompactIndicatorMode m_compactIndicatorMode;
    bool m_isCompactHovered = false;
    double m_requestedExpandedHeight;
    double m_renderedExpandedHeight;
    std::string m_sizingIdentity;
    double m_focusedContentFloor = 0;
    // Kept after a cancel, as the identity a late release compares against.
    std::optional<ViewTimers::CallID> m_hoverCollapseTask;
    ViewTimers &m_timers;
};

} // namespace velquin
