/*
 * Pins the exact text that the agent cards and the dashboard show, and the number that stands for
 * a display. The card tests start from one fixture agent, change the fields under test and compare
 * whole strings, so separators, spacing and capitals count as much as words. Times are measured
 * against a fixed instant instead of the system clock, which keeps the elapsed texts repeatable.
 * The display tests also hold one literal ID, because a self-consistent but changed hash would
 * otherwise pass.
 */
#include "ScreenSaveKit/ScreenSaveAgentCardText.h"
#include "ScreenSaveKit/ScreenSaveDashboardText.h"
#include "ScreenSaveKit/ScreenSaveDisplayID.h"

#include <QDateTime>
#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace velquin {
namespace {

using namespace std::chrono_literals;

const TimePoint now{std::chrono::seconds(1'800'000'000)};

// Each text field holds a different value, so a swapped or missing field shows up in the expected
// strings. The session label stays unset, and tests that need it add it themselves.
ScreenSaveAgentSnapshot agent()
{
    ScreenSaveAgentSnapshot agent;
    agent.id = "s/p";
    agent.taskTitle = "Task";
    agent.agentName = "A";
    agent.modelName = "M";
    agent.workspaceLabel = "W";
    agent.tabTitle = "T";
    agent.status = ScreenSaveStatus::working;
    agent.stateText = "S";
    // 150 seconds is two and a half minutes and reads "2m elapsed" in the labels below, since
    // minutes are cut off and not rounded.
    agent.activeSince = now - 150s;
    return agent;
}

TEST(ScreenSaveCardText, ElapsedTimeInWholeMinutesAndHours)
{
    // The rows sit on the edges of each unit. 59'999 ms is still under a minute, 3659 s is 1 h 0
    // min 59 s and drops the zero minutes, and 100'000 s is 27 h 46 min 40 s, so hours run past 24
    // without turning into days.
    const struct {
        std::chrono::milliseconds sinceStart;
        const char *text;
    } cases[] = {
        {0s, "<1m elapsed"},           {59s, "<1m elapsed"},     {59'999ms, "<1m elapsed"}, {-30s, "<1m elapsed"},
        {60s, "1m elapsed"},           {125s, "2m elapsed"},     {3599s, "59m elapsed"},    {3600s, "1h elapsed"},
        {3659s, "1h elapsed"},         {3660s, "1h 1m elapsed"}, {3725s, "1h 2m elapsed"},  {7230s, "2h elapsed"},
        {100'000s, "27h 46m elapsed"},
    };
    for (const auto &test : cases) {
        ScreenSaveAgentSnapshot started = agent();
        // A negative offset puts the start after now, and such an agent reads as "<1m elapsed".
        started.activeSince = now - test.sinceStart;
        EXPECT_EQ(ScreenSaveAgentCardText::elapsedText(started, now), test.text) << test.sinceStart.count();
    }
    ScreenSaveAgentSnapshot unstarted = agent();
    // Without a start time there is no text at all, which differs from the "<1m" of an agent that
    // has just begun.
    unstarted.activeSince.reset();
    EXPECT_EQ(ScreenSaveAgentCardText::elapsedText(unstarted, now), std::nullopt);
}

TEST(ScreenSaveCardText, LocationAndSpokenLabelLeaveOutOnlyWhatIsAbsent)
{
    ScreenSaveAgentSnapshot bare = agent();
    EXPECT_EQ(ScreenSaveAgentCardText::locationLine(bare), "W  \u00B7  T");
    EXPECT_EQ(ScreenSaveAgentCardText::accessibilityLabel(bare, now), "A, in W, T, M, S, 2m elapsed");

    ScreenSaveAgentSnapshot full = agent();
    // The session label comes last in the location line, but in the spoken label it stands between
    // model and state and gains the word "session".
    full.sessionLabel = "laptop";
    EXPECT_EQ(ScreenSaveAgentCardText::locationLine(full), "W  \u00B7  T  \u00B7  laptop");
    EXPECT_EQ(ScreenSaveAgentCardText::accessibilityLabel(full, now), "A, in W, T, M, session laptop, S, 2m elapsed");

    ScreenSaveAgentSnapshot sparse = agent();
    // Workspace and tab are empty here, not absent, so their separators remain. The model and
    // start time are reset, and they vanish together with their commas, leaving "A, in , , S".
    sparse.workspaceLabel = "";
    sparse.tabTitle = "";
    sparse.modelName.reset();
    sparse.activeSince.reset();
    EXPECT_EQ(ScreenSaveAgentCardText::locationLine(sparse), "  \u00B7  ");
    EXPECT_EQ(ScreenSaveAgentCardText::accessibilityLabel(sparse, now), "A, in , , S");
}

TEST(ScreenSaveCardText, PillAndStateInCapitals)
{
    EXPECT_EQ(ScreenSaveAgentCardText::statusPillText(ScreenSaveStatus::blocked), "BLOCKED");
    EXPECT_EQ(ScreenSaveAgentCardText::statusPillText(ScreenSaveStatus::unknown), "UNKNOWN");
    ScreenSaveAgentSnapshot waiting = agent();
    // The sharp s has no one-to-one capital in the usual Unicode mapping and grows to "SS", so a
    // character-by-character ASCII conversion would fail here.
    waiting.stateText = "needs input · straße";
    EXPECT_EQ(ScreenSaveAgentCardText::stateLine(waiting), "NEEDS INPUT · STRASSE");
}

TEST(ScreenSaveDashboardText, HeaderCountsAndPages)
{
    namespace Text = ScreenSaveDashboardText;
    EXPECT_EQ(Text::agentsMetricLabel(0), "AGENTS");
    EXPECT_EQ(Text::agentsMetricLabel(1), "AGENT");
    EXPECT_EQ(Text::agentsMetricLabel(2), "AGENTS");

    std::vector<ScreenSaveAgentSnapshot> agents(5, agent());
    agents[1].status = ScreenSaveStatus::blocked;
    agents[3].status = ScreenSaveStatus::blocked;
    const ScreenSaveSnapshot snapshot(now, ScreenSaveConnection::connected, agents);
    const ScreenSaveTheme &theme = ScreenSaveTheme::classic();
    EXPECT_EQ(Text::needInputCount(snapshot), 2u);
    EXPECT_EQ(Text::needInputMetricColor(theme, 2), theme.blocked);
    // With nobody waiting, the metric falls back to the idle colour instead of the blocked one.
    EXPECT_EQ(Text::needInputMetricColor(theme, 0), theme.idle);

    // The page number passed in counts from one, while the footer's display index below counts
    // from zero, so index 1 of 3 reads "DISPLAY 2 OF 3". Both yield nothing when there is just one
    // page or display.
    EXPECT_EQ(Text::pageIndicatorText(1, 1), std::nullopt);
    EXPECT_EQ(Text::pageIndicatorText(2, 3), "2 / 3");
    EXPECT_EQ(Text::footerDisplayText(0, 1), std::nullopt);
    EXPECT_EQ(Text::footerDisplayText(1, 2), "DISPLAY 2 OF 2");
    EXPECT_EQ(Text::footerDisplayText(1, 3), "DISPLAY 2 OF 3");
    EXPECT_EQ(Text::privacyNote, "STATUS ONLY \u00B7 PROMPT CONTENT IS HIDDEN");
}

TEST(ScreenSaveDashboardText, TheEmptyStateFollowsTheConnection)
{
    namespace Text = ScreenSaveDashboardText;
    const ScreenSaveTheme &theme = ScreenSaveTheme::classic();
    EXPECT_EQ(Text::emptyState(ScreenSaveConnection::unavailable, theme),
              (Text::EmptyState{"bolt.horizontal.circle", theme.blocked, "Velquin is not streaming",
                                "Open Velquin to publish live, privacy-safe agent statuses."}));
    // A connection that is still being made and one that is up without agents share the same
    // waiting message.
    for (ScreenSaveConnection connection : {ScreenSaveConnection::connecting, ScreenSaveConnection::connected})
        EXPECT_EQ(Text::emptyState(connection, theme),
                  (Text::EmptyState{"ellipsis.circle", theme.working, "Waiting for agents",
                                    "Agents running under herdr will appear here live."}));
}

TEST(ScreenSaveDashboardText, TheClockShowsHoursAndMinutesInTheLocalesStyle)
{
    // Built in local time and then converted to an instant, so the expected hour does not depend
    // on the machine's time zone. The 42 seconds must not appear in the result.
    const QDateTime local(QDate(2026, 3, 4), QTime(15, 7, 42));
    const TimePoint time{std::chrono::milliseconds(local.toMSecsSinceEpoch())};
    EXPECT_EQ(ScreenSaveDashboardText::clockText(time, QLocale(QLocale::German, QLocale::Germany)), "15:07");
    EXPECT_EQ(ScreenSaveDashboardText::clockText(time, QLocale(QLocale::English, QLocale::UnitedStates)), "3:07 PM");
    EXPECT_EQ(ScreenSaveDashboardText::clockText(time, QLocale::c()), "15:07");
}

TEST(ScreenSaveDisplayID, IsAStableDecimalNumberPerOutputAndSerial)
{
    // Fixed values: files written by earlier runs and the screen-saver program depend on them.
    EXPECT_EQ(screenSaveDisplayID("DP-1"), "498784119");
    EXPECT_EQ(screenSaveDisplayID("DP-1"), screenSaveDisplayID("DP-1", ""));
    EXPECT_NE(screenSaveDisplayID("DP-1", "SN123"), screenSaveDisplayID("DP-1"));
    EXPECT_NE(screenSaveDisplayID("DP-1", "SN123"), screenSaveDisplayID("DP-1", "SN124"));
    EXPECT_NE(screenSaveDisplayID("DP-1"), screenSaveDisplayID("DP-2"));
    EXPECT_EQ(screenSaveDisplayID(""), std::nullopt);
    for (const char *name : {"DP-1", "HDMI-A-0", "eDP-1", "x"}) {
        // The dereference relies on these names not being empty, as an empty name has no ID.
        const std::string id = *screenSaveDisplayID(name);
        // Leading zeros are ruled out, so a number has just one spelling and IDs can be compared
        // as strings.
        EXPECT_TRUE(id == "0" || id.front() != '0') << id;
        // Parsing into a wider type lets a value above 32 bits be seen and reported.
        EXPECT_LE(std::stoull(id), 0xFFFFFFFFull) << id;
    }
}

} // namespace
} // namespace velquin
