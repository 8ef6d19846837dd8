#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

#include "ViewModelTestValues.h"

#include <gtest/gtest.h>

using namespace velquin;

namespace {

InteractionChoice option(std::string label) { return test::choice(std::move(label)); }

InteractionChoice textEntry(std::string label)
{
    return test::choice(std::move(label), std::nullopt, InteractionChoiceKind::textEntry);
}

NeedsHumanSignal ask(std::vector<std::string> options, std::optional<std::int64_t> rec)
{
    NeedsHumanSignal signal;
    signal.id = "a1";
    signal.options = std::move(options);
    signal.rec = rec;
    return signal;
}

struct OrderCase {
    const char *name;
    std::vector<InteractionChoice> choices;
    std::optional<NeedsHumanSignal> signal;
    std::vector<std::int64_t> order;
    std::optional<std::int64_t> recommended;
};

} // namespace

TEST(RecommendedChoiceOrder, PutsTheRecommendedOptionFirst)
{
    const OrderCase cases[] = {
        {"marker in a label, text entry never listed",
         {option("A"), option("B (recommended)"), textEntry("Type something")},
         std::nullopt,
         {1, 0},
         1},
        {"first of two markers wins",
         {option("A"), option("B (Recommended)"), option("C (Recommended)")},
         std::nullopt,
         {1, 0, 2},
         1},
        {"ask names the option by its exact label",
         {option("A"), option("B"), option("C")},
         ask({"A", "B", "C"}, 2),
         {2, 0, 1},
         2},
        {"ask names a label no option has",
         {option("A"), option("B"), option("X")},
         ask({"A", "B", "C"}, 2),
         {0, 1, 2},
         std::nullopt},
        {"ask's recommendation out of its options",
         {option("A"), option("B"), option("C")},
         ask({"A", "B", "C"}, 3),
         {0, 1, 2},
         std::nullopt},
        {"negative recommendation", {option("A"), option("B")}, ask({"A", "B"}, -1), {0, 1}, std::nullopt},
        {"marker beats the ask", {option("A (Recommended)"), option("B")}, ask({"A", "B"}, 1), {0, 1}, 0},
        {"decorated label does not match the ask",
         {option("A"), option("B (Recommended)")},
         ask({"A", "B"}, 0),
         {1, 0},
         1},
        {"no options at all", {textEntry("Other")}, std::nullopt, {}, std::nullopt},
    };
    for (const OrderCase &test : cases) {
        SCOPED_TRACE(test.name);
        const RecommendedChoiceOrder order(test.choices, test.signal);
        EXPECT_EQ(order.order, test.order);
        EXPECT_EQ(order.recommended, test.recommended);
    }
}

TEST(RecommendedChoiceOrder, DisplayLabelDropsTheMarkerAndTrims)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Yes (Recommended)", "Yes"},
        {"Yes(RECOMMENDED)", "Yes"},
        {"Yes", "Yes"},
        {"\t(recommended) Go on ", "Go on"},
        {"Two\nlines (Recommended)", "Two\nlines"},
        {" (Recommended)", ""},
    };
    for (const auto &[label, shown] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(RecommendedChoiceOrder::displayLabel(label), shown);
    }
}
