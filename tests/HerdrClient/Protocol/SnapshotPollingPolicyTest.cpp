/*
 * Pins the polling interval, in nanoseconds, that the policy returns for a mix of activity flags
 * and session context. The expected numbers follow one pattern: the flags choose a base interval,
 * and the context multiplies it by one when visible and local, by two when hidden or remote, and
 * by three when both. One test walks the full grid of activities and contexts, a second sets
 * several flags at once to fix which rule wins, and a third checks the equality of contexts.
 */
#include "HerdrClient/Protocol/SnapshotPollingPolicy.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace velquin;
using SnapshotPollingPolicy::SessionContext;

namespace {

// The tables fill this by position, so the order of the four bools matters: swapping two of them
// still compiles and silently tests another case.
struct Activity {
    const char *name;
    bool isExpanded;
    bool hasBlockedPanes;
    bool hasWorkingPanes;
    bool isUnavailable;
};

struct Context {
    const char *name;
    SessionContext context;
};

} // namespace

TEST(SnapshotPollingPolicyTest, CoversEveryBaseRuleInEveryContext)
{
    // No row sets isExpanded, because expansion counts only together with visibility; the
    // precedence test covers it.
    const std::array<Activity, 4> activities = {{
        {"unavailable", false, false, false, true},
        {"blocked", false, true, false, false},
        {"working", false, false, true, false},
        {"idle", false, false, false, false},
    }};
    // The last column is three times the base, not four: the blocked row goes from 650 ms to 1300
    // ms for either condition and to 1950 ms for both.
    const std::array<Context, 4> contexts = {{
        {"visible and local", SnapshotPollingPolicy::visibleLocal},
        {"hidden and local", SessionContext{.isVisible = false, .isRemote = false}},
        {"visible and remote", SessionContext{.isVisible = true, .isRemote = true}},
        {"hidden and remote", SessionContext{.isVisible = false, .isRemote = true}},
    }};
    // Rows follow activities, columns follow contexts.
    const std::uint64_t expected[4][4] = {
        {1'000'000'000, 2'000'000'000, 2'000'000'000, 3'000'000'000},
        {650'000'000, 1'300'000'000, 1'300'000'000, 1'950'000'000},
        {1'200'000'000, 2'400'000'000, 2'400'000'000, 3'600'000'000},
        {2'500'000'000, 5'000'000'000, 5'000'000'000, 7'500'000'000},
    };
    for (std::size_t row = 0; row < activities.size(); ++row) {
        for (std::size_t column = 0; column < contexts.size(); ++column) {
            const Activity &a = activities[row];
            SCOPED_TRACE(std::string(a.name) + ", " + contexts[column].name);
            EXPECT_EQ(SnapshotPollingPolicy::nanoseconds(a.isExpanded, a.hasBlockedPanes, a.hasWorkingPanes,
                                                         a.isUnavailable, contexts[column].context),
                      expected[row][column]);
        }
    }
}

TEST(SnapshotPollingPolicyTest, RulesTakePrecedenceInOrder)
{
    // The trace uses the name of the case, so the name inside its activity stays empty.
    struct Case {
        const char *name;
        Activity activity;
        SessionContext context;
        std::uint64_t expected;
    };
    const SessionContext hiddenLocal{.isVisible = false, .isRemote = false};
    const SessionContext hiddenRemote{.isVisible = false, .isRemote = true};
    const SessionContext visibleRemote{.isVisible = true, .isRemote = true};
    // Expansion gives the 650 ms base only while visible. Hidden and idle falls through to the
    // idle base, 2.5 s times two, which is 5 s; hidden and working gives 1.2 s times two, which is
    // 2.4 s.
    const Case cases[] = {
        {"unavailable wins over blocked and expanded",
         {"", true, true, true, true},
         SnapshotPollingPolicy::visibleLocal,
         1'000'000'000},
        {"expanded and visible is fast",
         {"", true, false, false, false},
         SnapshotPollingPolicy::visibleLocal,
         650'000'000},
        {"expanded and visible stays fast when remote", {"", true, false, false, false}, visibleRemote, 1'300'000'000},
        {"expanded but hidden, idle", {"", true, false, false, false}, hiddenLocal, 5'000'000'000},
        {"expanded but hidden, working", {"", true, false, true, false}, hiddenLocal, 2'400'000'000},
        {"blocked without expansion, hidden and remote", {"", false, true, false, false}, hiddenRemote, 1'950'000'000},
        {"working and blocked take the blocked base",
         {"", false, true, true, false},
         SnapshotPollingPolicy::visibleLocal,
         650'000'000},
        {"nothing going on, visible and local",
         {"", false, false, false, false},
         SnapshotPollingPolicy::visibleLocal,
         2'500'000'000},
        {"nothing going on, hidden and remote", {"", false, false, false, false}, hiddenRemote, 7'500'000'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SnapshotPollingPolicy::nanoseconds(c.activity.isExpanded, c.activity.hasBlockedPanes,
                                                     c.activity.hasWorkingPanes, c.activity.isUnavailable, c.context),
                  c.expected);
    }
}

TEST(SnapshotPollingPolicyTest, SessionContextComparesBothFields)
{
    // The extra parentheses keep the preprocessor from splitting the braced initializer at its
    // comma. Each unequal case below differs from visibleLocal in one field, so a comparison that
    // skipped either field would fail.
    EXPECT_EQ(SnapshotPollingPolicy::visibleLocal, (SessionContext{.isVisible = true, .isRemote = false}));
    EXPECT_NE(SnapshotPollingPolicy::visibleLocal, (SessionContext{.isVisible = true, .isRemote = true}));
    EXPECT_NE(SnapshotPollingPolicy::visibleLocal, (SessionContext{.isVisible = false, .isRemote = false}));
}
