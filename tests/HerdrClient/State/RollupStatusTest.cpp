/*
 * Checks how a list of statuses collapses to one, and how each status maps to its text and rank.
 * Urgency falls from blocked through working, done and idle to unknown, and an empty list also
 * gives unknown.
 */
#include "HerdrClient/State/RollupStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace velquin {
namespace {

TEST(RollupStatusTest, RollupPicksTheMostUrgentStatus)
{
    using enum RollupStatus;
    const struct {
        std::vector<RollupStatus> statuses;
        RollupStatus expected;
    } cases[] = {
        {{}, unknown},
        {{idle, done}, done},
        {{unknown, idle}, idle},
        {{working, blocked}, blocked},
        {{done, working, idle}, working},
        {{unknown}, unknown},
        {{unknown, unknown, blocked, unknown}, blocked},
    };
    for (const auto &testCase : cases) {
        // The trace shows only the length of the list, so "3 statuses" stands for the row with
        // done, working and idle.
        SCOPED_TRACE(::testing::PrintToString(testCase.statuses.size()) + " statuses");
        EXPECT_EQ(rollup(testCase.statuses), testCase.expected);
    }
}

TEST(RollupStatusTest, RawValuesAndPrecedence)
{
    const struct {
        RollupStatus status;
        const char *raw;
        int precedence;
    } cases[] = {
        {RollupStatus::blocked, "blocked", 4}, {RollupStatus::working, "working", 3}, {RollupStatus::done, "done", 2},
        {RollupStatus::idle, "idle", 1},       {RollupStatus::unknown, "unknown", 0},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.raw);
        EXPECT_EQ(rawValue(testCase.status), testCase.raw);
        EXPECT_EQ(precedence(testCase.status), testCase.precedence);
        EXPECT_EQ(rollupStatusFromRawValue(testCase.raw), testCase.status);
    }
    // Parsing is exact: a capital letter, an empty text, an unlisted word and a trailing space all
    // give nullopt, so nothing is trimmed or case-folded.
    for (const char *text : {"Blocked", "", "finished", "idle "})
        EXPECT_EQ(rollupStatusFromRawValue(text), std::nullopt) << text;
}

} // namespace
} // namespace velquin
