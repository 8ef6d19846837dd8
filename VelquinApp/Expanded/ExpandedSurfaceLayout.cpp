/*
 * Stateless functions that choose the header's texts, the top padding and which of the measured
 * heights are to be reported.
 */
#include "VelquinApp/Expanded/ExpandedSurfaceLayout.h"

namespace velquin::ExpandedSurfaceLayout {

// An inset of 32 gives 37; zero or a negative inset gives the fixed 8.
double topPadding(double topInset) { return topInset > 0 ? topInset + 5 : 8; }

std::string leadingText(bool isFocused, SessionRuntime::Connection connection, std::size_t sessionCount,
                        std::size_t needsYouCount)
{
    // Focus is tested before the connection, so the count stays while herdr is unreachable. With 5
    // sessions, 3 needing the user give "All 3", but 1 gives "All 5".
    if (isFocused)
        return "All " + std::to_string(needsYouCount > 1 ? needsYouCount : sessionCount);
    if (connection == SessionRuntime::Connection::unavailable)
        return "herdr";
    if (sessionCount == 1)
        return "1 root";
    if (sessionCount == 0)
        return "0 agents";
    return std::to_string(sessionCount) + " roots";
}

std::string stepHelp(int delta, const std::optional<std::string> &shortcutLabel)
{
    std::string help = delta < 0 ? "Previous agent" : "Next agent";
    if (shortcutLabel)
        help += " (" + *shortcutLabel + ")";
    return help;
}

HeightReport applyMeasuredHeights(const VadozPresentation &presentation,
                                  const std::optional<std::string> &sizingIdentity, double chromeAllowance,
                                  const VadozHeightPreferenceKey::Value &heights)
{
    // At most one half is filled, and a missing content height leaves both empty, so no made-up
    // size is reported. A missing shelf counts as 0: content 300 with allowance 50 reports 350 and
    // 0.
    HeightReport report;
    if (presentation.isCompact())
        return report;
    if (presentation.isOverview()) {
        if (auto found = heights.find(VadozMeasuredRegion::overviewContent); found != heights.end())
            report.overview = OverviewReport{found->second + chromeAllowance};
        return report;
    }
    if (!sizingIdentity)
        return report;
    const auto content = heights.find(VadozMeasuredRegion::focusedContent);
    if (content == heights.end())
        return report;
    const auto shelf = heights.find(VadozMeasuredRegion::actionShelf);
    report.focused =
        FocusedReport{content->second + chromeAllowance, shelf == heights.end() ? 0 : shelf->second, *sizingIdentity};
    return report;
}

} // namespace velquin::ExpandedSurfaceLayout
