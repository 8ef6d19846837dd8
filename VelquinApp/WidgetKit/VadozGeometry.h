#pragma once

#include "VelquinApp/WidgetKit/VadozScreenMetrics.h"

namespace velquin {

// The dimensions of the vadoz on one screen and the height estimates that seed the expanded
// panel before its content has been measured. All values are logical pixels.
struct VadozGeometry {
    double compactWidth = 0;
    double expandedWidth = 0;
    double maximumExpandedHeight = 0;
    // The cut-out band at the top of the screen; expanded content starts below it.
    double topContentInset = 0;

    // Two different allowances for the chrome above the expanded content. The estimate seeds the
    // panel before anything is measured and leaves room for the content's own top and bottom
    // margins; the measured one is what the expanded surface adds to the heights its content
    // reports (top padding plus the 39-pixel header row).
    double estimatedChromeAllowance() const;
    double measuredChromeAllowance() const;

    static VadozGeometry fromMetrics(const VadozScreenMetrics &metrics);

    double overviewHeight(int agentCount, int bannerCount, bool hasUpdateBanner) const;
    double focusedHeight(int choiceCount, bool hasEvidence, bool hasActionShelf) const;

    // The smallest heights the two expanded presentations are drawn with.
    double overviewFloor() const;
    double focusedFloor() const;
    // Even rounding, then the floor, then the maximum.
    double clampHeight(double height, double floor) const;

    friend bool operator==(const VadozGeometry &, const VadozGeometry &) = default;
};

// Twice the integer nearest to half of `height`, halves away from zero: the expanded vadoz is always
// an even number of pixels tall, so its centred content never lands on half pixels.
double evenRounded(double height);

} // namespace velquin
