#pragma once

#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"
#include "VelquinApp/WidgetKit/VadozHeightPreference.h"

#include <cstddef>
#include <optional>
#include <string>

namespace velquin {

// The decisions of the expanded surface and its header row.
namespace ExpandedSurfaceLayout {

// The header's fixed height and the content's top padding below the vadoz band.
inline constexpr double headerHeight = 39;
double topPadding(double topInset);

// "All <n>" while focused (n = the needs-you count when above 1, else the agent count); otherwise
// "herdr" for an unreachable herdr, "1 root", "<n> agents" for none, "<n> roots".
std::string leadingText(bool isFocused, SessionRuntime::Connection connection, std::size_t sessionCount,
                        std::size_t needsYouCount);
// "Previous agent" / "Next agent", with " (<label>)" when the shortcut has a label.
std::string stepHelp(int delta, const std::optional<std::string> &shortcutLabel);

// What to tell the surface state about the measured heights.
struct OverviewReport {
    double height;
    friend bool operator==(const OverviewReport &, const OverviewReport &) = default;
};
struct FocusedReport {
    double chromeAndContentHeight;
    double shelfHeight;
    std::string identity;
    friend bool operator==(const FocusedReport &, const FocusedReport &) = default;
};
struct HeightReport {
    std::optional<OverviewReport> overview;
    std::optional<FocusedReport> focused;
    friend bool operator==(const HeightReport &, const HeightReport &) = default;
};
HeightReport applyMeasuredHeights(const VadozPresentation &presentation,
                                  const std::optional<std::string> &sizingIdentity, double chromeAllowance,
                                  const VadozHeightPreferenceKey::Value &heights);

} // namespace ExpandedSurfaceLayout
} // namespace velquin
