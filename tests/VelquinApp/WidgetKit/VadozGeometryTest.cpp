#include "VelquinApp/WidgetKit/VadozGeometry.h"
#include "VelquinApp/WidgetKit/VadozHeightPreference.h"

#include <gtest/gtest.h>

#include <optional>

namespace velquin {
namespace {

VadozScreenMetrics notched(double safeTop, std::optional<double> leftEnd, std::optional<double> rightStart,
                           QSizeF visible = {1512, 944})
{
    VadozScreenMetrics metrics;
    metrics.frame = QRectF(0, 0, visible.width(), visible.height() + 38);
    metrics.visibleFrame = QRectF(QPointF(0, 38), visible);
    metrics.safeAreaTop = safeTop;
    if (leftEnd)
        metrics.auxiliaryTopLeftArea = QRectF(0, 0, *leftEnd, safeTop);
    if (rightStart)
        metrics.auxiliaryTopRightArea = QRectF(*rightStart, 0, 1512 - *rightStart, safeTop);
    return metrics;
}

TEST(VadozGeometryTest, CompactWidthAndInsetFollowTheCutOut)
{
    struct Case {
        const char *name;
        VadozScreenMetrics metrics;
        double compactWidth;
        double topContentInset;
    };
    const Case cases[] = {
        {"cut-out 200 wide", notched(32, 620, 820), 208, 32},
        {"gap of exactly 80", notched(32, 620, 700), 190, 32},
        {"gap of exactly 400", notched(32, 620, 1020), 190, 32},
        {"no cut-out, with areas", notched(0, 620, 820), 190, 0},
        {"no cut-out, no areas", notched(0, std::nullopt, std::nullopt), 190, 0},
        {"one area missing", notched(32, 620, std::nullopt), 190, 32},
        {"inset that is not a number", notched(std::nan(""), 620, 820), 190, 0},
    };
    for (const Case &c : cases) {
        const VadozGeometry geometry = VadozGeometry::fromMetrics(c.metrics);
        EXPECT_EQ(geometry.compactWidth, c.compactWidth) << c.name;
        EXPECT_EQ(geometry.topContentInset, c.topContentInset) << c.name;
    }
}

TEST(VadozGeometryTest, ExpandedSizeFollowsTheVisibleFrame)
{
    struct Case {
        QSizeF visible;
        double width;
        double maximumHeight;
    };
    const Case cases[] = {{{1512, 944}, 520, 420}, {{400, 500}, 376, 360}, {{10, 1}, 1, 1}};
    for (const Case &c : cases) {
        const VadozGeometry geometry = VadozGeometry::fromMetrics(notched(0, std::nullopt, std::nullopt, c.visible));
        EXPECT_EQ(geometry.expandedWidth, c.width) << c.visible.width();
        EXPECT_EQ(geometry.maximumExpandedHeight, c.maximumHeight) << c.visible.width();
    }
}

TEST(VadozGeometryTest, OverviewAndFocusedEstimates)
{
    const VadozGeometry notchedScreen{208, 520, 420, 32};
    const VadozGeometry plainScreen{190, 520, 420, 0};
    struct Case {
        const char *name;
        double actual;
        double expected;
    };
    const Case cases[] = {
        {"overview, empty", notchedScreen.overviewHeight(0, 0, false), 272},
        {"overview, three agents and a banner", notchedScreen.overviewHeight(3, 1, false), 330},
        {"overview, ten agents", notchedScreen.overviewHeight(10, 0, false), 420},
        {"overview, empty with update, no inset", plainScreen.overviewHeight(0, 0, true), 348},
        {"overview, empty, no inset, raised to the floor", plainScreen.overviewHeight(0, 0, false), 244},
        {"focused, two choices, to the floor", notchedScreen.focusedHeight(2, false, false), 300},
        {"focused, six choices, evidence, shelf", notchedScreen.focusedHeight(6, true, true), 420},
        {"focused, four choices and a shelf, no inset", plainScreen.focusedHeight(4, false, true), 402},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(VadozGeometryTest, TheTwoChromeAllowancesDifferByTheContentMargins)
{
    EXPECT_EQ((VadozGeometry{208, 520, 420, 32}).estimatedChromeAllowance(), 104);
    EXPECT_EQ((VadozGeometry{208, 520, 420, 32}).measuredChromeAllowance(), 76);
    EXPECT_EQ((VadozGeometry{190, 520, 420, 0}).estimatedChromeAllowance(), 75);
    EXPECT_EQ((VadozGeometry{190, 520, 420, 0}).measuredChromeAllowance(), 47);
}

TEST(VadozGeometryTest, EvenRoundingGoesHalvesAwayFromZero)
{
    const std::pair<double, double> cases[] = {{301, 302}, {300.9, 300}, {299, 300}, {1, 2}, {0.9, 0}, {-1, -2}};
    for (const auto &[height, expected] : cases)
        EXPECT_EQ(evenRounded(height), expected) << height;
}

TEST(VadozGeometryTest, MeasuredHeightsMergeByTheTallestPerRegion)
{
    struct Case {
        const char *name;
        std::vector<VadozHeightPreferenceKey::Value> reports;
        VadozHeightPreferenceKey::Value merged;
    };
    const Case cases[] = {
        {"tallest shelf wins, in either order",
         {{{VadozMeasuredRegion::actionShelf, 40}}, {{VadozMeasuredRegion::actionShelf, 58}}},
         {{VadozMeasuredRegion::actionShelf, 58}}},
        {"tallest shelf first",
         {{{VadozMeasuredRegion::actionShelf, 58}}, {{VadozMeasuredRegion::actionShelf, 40}}},
         {{VadozMeasuredRegion::actionShelf, 58}}},
        {"regions stay apart",
         {{{VadozMeasuredRegion::focusedContent, 200}}, {{VadozMeasuredRegion::actionShelf, 40}}},
         {{VadozMeasuredRegion::focusedContent, 200}, {VadozMeasuredRegion::actionShelf, 40}}},
        {"only negative heights end at zero",
         {{{VadozMeasuredRegion::overviewContent, -5}}},
         {{VadozMeasuredRegion::overviewContent, 0}}},
    };
    for (const Case &c : cases) {
        VadozHeightPreferenceKey::Value accumulated;
        for (const auto &report : c.reports)
            VadozHeightPreferenceKey::reduce(accumulated, report);
        EXPECT_EQ(accumulated, c.merged) << c.name;
    }
}

} // namespace
} // namespace velquin
