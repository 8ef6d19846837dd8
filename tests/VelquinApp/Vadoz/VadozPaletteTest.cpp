/*
 * Checks the colours, spring animation, shell corners and pill wording of the vadoz as plain
 * values, without showing a window. The tests share no state and can run in any order. Three of
 * them walk a local table of cases, so another state is covered by adding a row. The spring test
 * instead samples the motion function over time and compares one point with a closed formula.
 */
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/Vadoz/CompactVadozSummaryText.h"
#include "VelquinApp/Vadoz/VadozMotion.h"
#include "VelquinApp/Vadoz/VadozSurfaceShape.h"

#include <gtest/gtest.h>

#include <QEasingCurve>

namespace velquin {
namespace {

TEST(VadozPaletteTest, DerivedColoursKeepTheirBaseAndDifferInOpacity)
{
    EXPECT_EQ(VadozPalette::action(), VadozPalette::primaryText());
    EXPECT_EQ(VadozPalette::critical(), VadozPalette::blocked());
    EXPECT_EQ(VadozPalette::vadozVoid(), QColor(0, 0, 0, 255));
    struct Case {
        const char *name;
        QColor colour;
        QColor base;
        double opacity;
    };
    // Unknown reuses the idle colour and is told apart only by its 0.62 opacity; the other four
    // statuses are opaque.
    const Case cases[] = {
        {"tertiary", VadozPalette::tertiaryText(), QColor(149, 146, 141), 0.62},
        {"disabled", VadozPalette::disabledText(), QColor(149, 146, 141), 0.42},
        {"update accent", VadozPalette::updateAccent(), QColor(240, 238, 233), 0.82},
        {"unknown status", VadozPalette::status(RollupStatus::unknown), VadozPalette::idle(), 0.62},
        {"blocked status", VadozPalette::status(RollupStatus::blocked), QColor(251, 131, 113), 1},
        {"working status", VadozPalette::status(RollupStatus::working), QColor(214, 162, 10), 1},
        {"done status", VadozPalette::status(RollupStatus::done), QColor(90, 197, 118), 1},
        {"idle status", VadozPalette::status(RollupStatus::idle), QColor(116, 113, 108), 1},
    };
    for (const Case &c : cases) {
        // rgb() leaves the opacity out, so a faded colour still equals its opaque base here.
        EXPECT_EQ(c.colour.rgb(), c.base.rgb()) << c.name;
        // The tolerance is about half an 8-bit alpha step (1/255 is 0.0039), so rounding passes:
        // 0.62 may be stored as 158/255, which is 0.6196.
        EXPECT_NEAR(c.colour.alphaF(), c.opacity, 0.002) << c.name;
    }
}

TEST(VadozPaletteTest, TheSpringRisesOvershootsALittleAndSettles)
{
    EXPECT_EQ(VadozMotion::spring(0), 0);
    EXPECT_GT(VadozMotion::spring(0.1), 0.4);
    double peak = 0;
    // For damping 0.86 the theoretical overshoot is exp(-0.86π/√(1-0.86²)), about 0.005, so the
    // sampled peak should be near 1.005, between the two bounds below.
    for (double t = 0; t < 1; t += 0.005)
        peak = std::max(peak, VadozMotion::spring(t));
    EXPECT_GT(peak, 1.0) << "an underdamped spring overshoots";
    EXPECT_LT(peak, 1.02) << "damping 0.86 keeps the overshoot small";
    const double settle = std::chrono::duration<double>(VadozMotion::springDuration).count();
    EXPECT_NEAR(VadozMotion::spring(settle), 1, 0.001);
    // At damping 1 the underdamped formula would divide by √(1-1) = 0, so this critical case needs
    // a form of its own. With ω = 2π/0.34, ωt is about 3.70 at 0.2 seconds and the expected value
    // about 0.883.
    EXPECT_NEAR(VadozMotion::spring(0.2, 0.34, 1.0), 1 - std::exp(-2 * M_PI / 0.34 * 0.2) * (1 + 2 * M_PI / 0.34 * 0.2),
                1e-12);
    const QEasingCurve curve = VadozMotion::springCurve();
    // The raw spring need only come within 0.001 of 1, but the curve must hit both ends exactly so
    // that an animation lands on its target.
    EXPECT_EQ(curve.valueForProgress(0), 0);
    EXPECT_EQ(curve.valueForProgress(1), 1);
}

TEST(VadozPaletteTest, ShellCornersByPresentationAndScreen)
{
    struct Case {
        bool compact, cutout, revealed;
        VadozSurfaceShape expected;
    };
    // With a cutout the first number is 0. Among the compact rows, `revealed` matters only without
    // a cutout, where it turns 2 into 10.
    const Case cases[] = {
        {true, true, false, {0, 12}}, {true, true, true, {0, 12}},   {true, false, true, {6, 10}},
        {true, false, false, {6, 2}}, {false, true, false, {0, 22}}, {false, false, true, {12, 22}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VadozSurfaceShape::forState(c.compact, c.cutout, c.revealed), c.expected)
            << c.compact << c.cutout << c.revealed;
}

TEST(VadozPaletteTest, PillWordsForTooltipAndAssistiveTechnology)
{
    using namespace CompactVadozSummaryText;
    EXPECT_EQ(helpText(std::nullopt), "herdr agents — click to expand");
    EXPECT_EQ(helpText(std::string("1.4.0")), "herdr agents — Velquin 1.4.0 is available");
    struct Case {
        std::int64_t agents;
        RollupStatus status;
        std::int64_t needs;
        std::optional<std::string> update;
        std::string expected;
    };
    // The noun is singular only for 1 agent, and the verb is "needs" only for a count of 1, so 0
    // and 2 both read "need input".
    const Case cases[] = {
        {0, RollupStatus::unknown, 0, std::nullopt, "0 agents, overall status unknown, 0 need input"},
        {1, RollupStatus::working, 0, std::nullopt, "1 agent, overall status working, 0 need input"},
        {2, RollupStatus::blocked, 1, std::string("1.4.0"),
         "2 agents, overall status blocked, 1 needs input. Velquin 1.4.0 is available"},
        {3, RollupStatus::blocked, 2, std::nullopt, "3 agents, overall status blocked, 2 need input"},
        {4, RollupStatus::done, 0, std::nullopt, "4 agents, overall status done, 0 need input"},
        {5, RollupStatus::idle, 0, std::nullopt, "5 agents, overall status idle, 0 need input"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(accessibilityText(c.agents, c.status, c.needs, c.update), c.expected);
}

} // namespace
} // namespace velquin
