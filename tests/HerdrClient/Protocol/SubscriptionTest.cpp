/*
 * Checks that a subscription with no pane differs from one with an empty pane, both in its JSON
 * and in equality and hashing.
 */
#include "HerdrClient/Protocol/Subscription.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace velquin {
namespace {

TEST(SubscriptionTest, EncodesThePaneOnlyWhenPresent)
{
    EXPECT_EQ(Subscription{"pane.created"}.encode().serialized(), R"({"type":"pane.created"})");
    EXPECT_EQ((Subscription{"pane.agent_status_changed", "p1"}.encode().serialized()),
              R"({"pane_id":"p1","type":"pane.agent_status_changed"})");
    // An empty pane is still written out; only an absent one leaves out pane_id.
    EXPECT_EQ((Subscription{"t", ""}.encode().serialized()), R"({"pane_id":"","type":"t"})");
}

TEST(SubscriptionTest, AnAbsentPaneEqualsOnlyAnAbsentPane)
{
    const Subscription all{"pane.created"};
    const Subscription empty{"pane.created", ""};
    const Subscription one{"pane.created", "p1"};
    EXPECT_NE(all, empty);
    EXPECT_NE(all, one);
    EXPECT_EQ(one, (Subscription{"pane.created", "p1"}));
    // Five entries go in and the second bare "pane.created" merges with the first, leaving 4.
    const std::unordered_set<Subscription> set{all, empty, one, Subscription{"pane.created"}, Subscription{"x"}};
    EXPECT_EQ(set.size(), 4u);
}

} // namespace
} // namespace velquin
