#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QLocale;

// What the dashboard's header, footer and empty state say, so the views only draw.
namespace velquin::ScreenSaveDashboardText {

inline constexpr std::string_view brandTitle = "VELQUIN";
inline constexpr std::string_view brandSubtitle = "LIVE AGENT CONSTELLATION";
inline constexpr std::string_view needInputLabel = "NEED INPUT";
inline constexpr std::string_view privacyNote = "STATUS ONLY \u00B7 PROMPT CONTENT IS HIDDEN";
inline constexpr std::string_view exitHint = "MOVE MOUSE OR PRESS ANY KEY TO EXIT";

// "AGENT" for exactly one agent, else "AGENTS".
std::string_view agentsMetricLabel(std::size_t agentCount);
// The agents that wait for input (blocked).
std::size_t needInputCount(const ScreenSaveSnapshot &snapshot);
// Blocked while any agent waits, else idle.
ScreenSaveColor needInputMetricColor(const ScreenSaveTheme &theme, std::size_t needInputCount);
// "2 / 3"; nothing for a single page.
std::optional<std::string> pageIndicatorText(std::int64_t pageNumber, std::int64_t pageCount);
// "DISPLAY 2 OF 3" (screenIndex from 0); nothing on a single screen.
std::optional<std::string> footerDisplayText(std::int64_t screenIndex, std::int64_t screenCount);
// Hours and minutes of `now` in the local time zone, in the locale's short time format.
std::string clockText(TimePoint now, const QLocale &locale);

// What the content area shows when no agent does.
struct EmptyState {
    std::string_view symbol; // the symbol's name in the dashboard's symbol set
    ScreenSaveColor symbolColor;
    std::string_view title;
    std::string_view message;
    friend bool operator==(const EmptyState &, const EmptyState &) = default;
};
EmptyState emptyState(ScreenSaveConnection connection, const ScreenSaveTheme &theme);

} // namespace velquin::ScreenSaveDashboardText
