/*
 * Turns counts, positions, times and connection states into the words and colours the dashboard
 * shows, and paints nothing itself. The functions don't call one another: a caller takes the
 * blocked count from one and passes it to the one that picks its colour. Where a text would tell
 * the viewer nothing, the result is absent, so the caller can leave out its space too.
 */
#include "ScreenSaveKit/ScreenSaveDashboardText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace velquin::ScreenSaveDashboardText {

std::string_view agentsMetricLabel(std::size_t agentCount) { return agentCount == 1 ? "AGENT" : "AGENTS"; }

std::size_t needInputCount(const ScreenSaveSnapshot &snapshot)
{
    return static_cast<std::size_t>(
        std::count_if(snapshot.agents.begin(), snapshot.agents.end(),
                      [](const ScreenSaveAgentSnapshot &agent) { return agent.status == ScreenSaveStatus::blocked; }));
}

ScreenSaveColor needInputMetricColor(const ScreenSaveTheme &theme, std::size_t needInputCount)
{
    return needInputCount > 0 ? theme.blocked : theme.idle;
}

std::optional<std::string> pageIndicatorText(std::int64_t pageNumber, std::int64_t pageCount)
{
    // Counts of zero or below end here as well as a single page.
    if (pageCount < 2)
        return std::nullopt;
    return std::to_string(pageNumber) + " / " + std::to_string(pageCount);
}

std::optional<std::string> footerDisplayText(std::int64_t screenIndex, std::int64_t screenCount)
{
    if (screenCount <= 1)
        return std::nullopt;
    return "DISPLAY " + std::to_string(screenIndex + 1) + " OF " + std::to_string(screenCount);
}

std::string clockText(TimePoint now, const QLocale &locale)
{
    // fromMSecsSinceEpoch reads these as milliseconds since the Unix epoch and yields local time.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QTime time = QDateTime::fromMSecsSinceEpoch(milliseconds).time();
    // Some short formats (the C locale's among them) carry seconds; the clock shows hours and minutes.
    static const QRegularExpression seconds(QStringLiteral("[:.]s{1,2}"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // The separator goes with the seconds, so "HH:mm:ss" becomes "HH:mm" and "h:mm:ss AP" becomes
    // "h:mm AP".
    format.remove(seconds);
    return locale.toString(time, format).toStdString();
}

EmptyState emptyState(ScreenSaveConnection connection, const ScreenSaveTheme &theme)
{
    // Every connection state other than unavailable gets the waiting text below.
    if (connection == ScreenSaveConnection::unavailable)
        return {"bolt.horizontal.circle", theme.blocked, "Velquin is not streaming",
                "Open Velquin to publish live, privacy-safe agent statuses."};
    return {"ellipsis.circle", theme.working, "Waiting for agents",
            "Agents running under herdr will appear here live."};
}

} // namespace velquin::ScreenSaveDashboardText
