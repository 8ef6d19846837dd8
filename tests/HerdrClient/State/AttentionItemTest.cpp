/*
 * Pins two value rules of AttentionItem: the text form of its phase, and equality that takes in
 * the reason and its contents as well as the plain fields.
 */
#include "HerdrClient/State/AttentionItem.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velquin {
namespace {

using Phase = AttentionItem::Phase;

// Parsing is exact: another case, a trailing space, the empty string and an unknown word each give
// nullopt instead of falling back to a phase.
TEST(AttentionItemTest, PhaseConvertsToAndFromItsExactRawText)
{
    EXPECT_EQ(rawValue(Phase::grace), "grace");
    EXPECT_EQ(rawValue(Phase::alerted), "alerted");
    const struct {
        const char *text;
        std::optional<Phase> phase;
    } cases[] = {
        {"grace", Phase::grace},    {"alerted", Phase::alerted}, {"Alerted", std::nullopt},
        {"alerted ", std::nullopt}, {"", std::nullopt},          {"blocked", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(AttentionItem::phaseFromRawValue(testCase.text), testCase.phase);
    }
}

TEST(AttentionItemTest, ItemsAreEqualOnlyWhenEveryFieldIsEqual)
{
    const TimePoint at(std::chrono::seconds(100));
    NeedsHumanSignal signal;
    signal.id = "a";
    const AttentionItem base("nh:p1:a", "p1", "p1", AttentionItem::ExplicitAsk{signal}, at, Phase::alerted);
    EXPECT_EQ(base, AttentionItem("nh:p1:a", "p1", "p1", AttentionItem::ExplicitAsk{signal}, at, Phase::alerted));

    NeedsHumanSignal withQuestion = signal;
    withQuestion.q = "Deploy?";
    // Each entry departs from `base` in one respect, so a comparison that skipped that part would
    // fail here. The time differs by a single millisecond, and the reason is varied twice: once
    // inside the same ask, once by its kind.
    const AttentionItem differing[] = {
        {"nh:p1:b", "p1", "p1", AttentionItem::ExplicitAsk{signal}, at, Phase::alerted},
        {"nh:p1:a", "p2", "p1", AttentionItem::ExplicitAsk{signal}, at, Phase::alerted},
        {"nh:p1:a", "p1", "p2", AttentionItem::ExplicitAsk{signal}, at, Phase::alerted},
        {"nh:p1:a", "p1", "p1", AttentionItem::ExplicitAsk{withQuestion}, at, Phase::alerted},
        {"nh:p1:a", "p1", "p1", AttentionItem::RootBlocked{}, at, Phase::alerted},
        {"nh:p1:a", "p1", "p1", AttentionItem::ExplicitAsk{signal}, at + std::chrono::milliseconds(1), Phase::alerted},
        {"nh:p1:a", "p1", "p1", AttentionItem::ExplicitAsk{signal}, at, Phase::grace},
    };
    for (const AttentionItem &other : differing)
        EXPECT_NE(base, other) << other.id() << " " << other.paneID() << " " << other.rootPaneID();

    // Both are escalations of the same question, so only the worker inside the reason tells them
    // apart.
    EXPECT_NE(AttentionItem("e", "p1", "p1", AttentionItem::Escalation{"q1", "w1"}, at, Phase::alerted),
              AttentionItem("e", "p1", "p1", AttentionItem::Escalation{"q1", "w2"}, at, Phase::alerted));
}

} // namespace
} // namespace velquin
