/*
 * Turns screen metrics into panel sizes and estimates panel heights from counts of content.
 * fromMetrics fills the struct; the floors, allowances and estimates then work from its inset and
 * maximum height. Both estimates end in clampHeight, where the maximum is applied last and so wins
 * over any floor.
 */
#include "VelquinApp/WidgetKit/VadozGeometry.h"

#include <algorithm>
#include <cmath>

namespace velquin {
namespace {

constexpr double defaultCompactWidth = 190;
constexpr double cutoutMargin = 8;
constexpr double expandedSideMargin = 24;
constexpr double widestExpanded = 520;
constexpr double tallestExpanded = 420;
constexpr double expandedHeightShare = 0.72;

} // namespace

// 7 halves to 3.5, rounds to 4 and gives 8; 6.8 halves to 3.4 and gives 6.
double evenRounded(double height) { return 2 * std::round(height / 2); }

VadozGeometry VadozGeometry::fromMetrics(const VadozScreenMetrics &metrics)
{
    VadozGeometry geometry;
    const bool hasCutout = metrics.safeAreaTop > 0; // false for NaN too
    geometry.topContentInset = hasCutout ? metrics.safeAreaTop : 0;
    geometry.compactWidth = defaultCompactWidth;
    if (hasCutout && metrics.auxiliaryTopLeftArea && metrics.auxiliaryTopRightArea) {
        // A left area ending at 600 and a right one starting at 780 leave a gap of 180, so the
        // compact width is 188. Gaps of 80 or less, or 400 or more, keep the default.
        const double gap = metrics.auxiliaryTopRightArea->left() - metrics.auxiliaryTopLeftArea->right();
        if (gap > 80 && gap < 400)
            geometry.compactWidth = gap + cutoutMargin;
    }
    // A frame 1440 wide is capped at 520, one 400 wide gives 376; the inner limit keeps tiny
    // frames at 1 or more.
    geometry.expandedWidth = std::min(std::max(metrics.visibleFrame.width() - expandedSideMargin, 1.0), widestExpanded);
    geometry.maximumExpandedHeight =
        std::min(std::max(metrics.visibleFrame.height() * expandedHeightShare, 1.0), tallestExpanded);
    return geometry;
}

double VadozGeometry::overviewFloor() const
{
    // With an inset of 32 the sum is 182, so 190 applies, unless the screen's maximum is lower.
    return std::min(std::max(topContentInset + 150, 190.0), maximumExpandedHeight);
}

double VadozGeometry::focusedFloor() const
{
    return std::min(std::max(topContentInset + 260, 300.0), maximumExpandedHeight);
}

double VadozGeometry::clampHeight(double height, double floor) const
{
    return std::min(std::max(evenRounded(height), floor), maximumExpandedHeight);
}

namespace {

constexpr double paddingBelowInset = 5;
constexpr double paddingWithoutInset = 8;
constexpr double headerRowHeight = 39;
constexpr double contentMargins = 28;

} // namespace

double VadozGeometry::measuredChromeAllowance() const
{
    // An inset of 32 gives 32 + 5 + 39 = 76; no inset gives 8 + 39 = 47.
    return (topContentInset > 0 ? topContentInset + paddingBelowInset : paddingWithoutInset) + headerRowHeight;
}

double VadozGeometry::estimatedChromeAllowance() const { return measuredChromeAllowance() + contentMargins; }

double VadozGeometry::overviewHeight(int agentCount, int bannerCount, bool hasUpdateBanner) const
{
    const double banners = 44.0 * bannerCount + (hasUpdateBanner ? 104 : 0);
    const double agents = agentCount != 0 ? 58.0 * agentCount : 168; // the empty state
    const int sections = bannerCount + (agentCount >= 1 ? 1 : 0) + (hasUpdateBanner ? 1 : 0);
    const int gaps = std::max(sections - 1, 0);
    // Without an inset, two agents and one banner give 75 + 44 + 116 + 7 = 242: two sections, one
    // gap.
    const double raw = estimatedChromeAllowance() + banners + agents + 7.0 * gaps;
    return clampHeight(raw, overviewFloor());
}

double VadozGeometry::focusedHeight(int choiceCount, bool hasEvidence, bool hasActionShelf) const
{
    // Choices beyond the fourth add no height: four or six both give 268.
    const double choices = 44.0 * std::min(choiceCount, 4) + 92;
    const double content = choices + (hasEvidence ? 46 : 0);
    const double shelf = hasActionShelf ? 58 : 0;
    return clampHeight(shelf + content + estimatedChromeAllowance(), focusedFloor());
}

} // namespace velquin
