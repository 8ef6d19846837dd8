#include "VelquinApp/Expanded/AttentionBoardView.h"
#include "VelquinApp/Expanded/AttentionBoardLayout.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/Vadoz/VadozPalette.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace velquin {
namespace {

using namespace test;
using Tone = AttentionBoardRow::Tone;
using AttentionBoardLayout::SectionKind;

struct SectionCase {
    const char *name;
    AttentionBoard board;
    bool showsStale;
    std::vector<AttentionBoardLayout::Section> expected;
};

AttentionBoard boardOf(std::vector<AttentionBoardRow> needsYou, std::vector<AttentionBoardRow> grace,
                       std::vector<AttentionBoardRow> rest, std::int64_t hidden = 0,
                       std::vector<StaleEscalationRow> stale = {})
{
    return AttentionBoard{std::move(needsYou), std::move(grace), std::move(rest), hidden, std::move(stale), 0};
}

TEST(AttentionBoardLayoutTest, SectionsFollowTheListsAndPadOnlyBelowOthers)
{
    const AttentionBoardRow hot = boardRow("p1", "api", Tone::hot, "needs you");
    const AttentionBoardRow quiet = boardRow("p2", "web", Tone::quiet, "no sound yet");
    const AttentionBoardRow amber = boardRow("p3", "docs", Tone::amber, "working");
    const StaleEscalationRow stale{"s:q", "Gone owner", "asked 3m ago"};
    const std::vector<SectionCase> cases{
        {"empty board draws nothing", boardOf({}, {}, {}), true, {}},
        {"rest alone has no extra padding",
         boardOf({}, {}, {amber}),
         false,
         {{SectionKind::rest, "Working · waiting · finished", false, 0}}},
        {"one needs-you row",
         boardOf({hot}, {}, {amber}),
         false,
         {{SectionKind::needsYou, "● Needs you · 1", true, 0},
          {SectionKind::rest, "Working · waiting · finished", false, 4}}},
        {"grace above rest pads it",
         boardOf({}, {quiet}, {amber}),
         false,
         {{SectionKind::grace, "Blocked, waiting out the grace", false, 4},
          {SectionKind::rest, "Working · waiting · finished", false, 4}}},
        {"stale only when switched on", boardOf({}, {}, {}, 0, {stale}), false, {}},
        {"stale section shown",
         boardOf({}, {}, {}, 0, {stale}),
         true,
         {{SectionKind::stale, "Hidden · unknown / unanswerable", false, 4}}},
    };
    for (const SectionCase &c : cases)
        EXPECT_EQ(AttentionBoardLayout::sections(c.board, c.showsStale), c.expected) << c.name;
}

TEST(AttentionBoardLayoutTest, FooterTextsAndTheStaleSwitch)
{
    using Footer = AttentionBoardLayout::Footer;
    const AttentionBoardRow worker = boardRow("w1", "worker", Tone::amber, "working", "s", 0, true);
    const StaleEscalationRow stale{"s:q", "t", "s"};
    struct Case {
        const char *name;
        AttentionBoard board;
        bool showsStale;
        std::optional<Footer> expected;
    };
    const std::vector<Case> cases{
        {"nothing to say", boardOf({}, {}, {}), false, std::nullopt},
        {"one hidden worker", boardOf({}, {}, {}, 1), false,
         Footer{"1 worker hidden behind their roots", std::nullopt}},
        {"three hidden workers win over the worker note", boardOf({}, {}, {worker}, 3), false,
         Footer{"3 workers hidden behind their roots", std::nullopt}},
        {"worker rows shown", boardOf({}, {}, {worker}), false,
         Footer{"Workers' questions to their root never alert you", std::nullopt}},
        {"two stale hidden", boardOf({}, {}, {}, 0, {stale, stale}), false,
         Footer{std::nullopt, "2 stale escalations hidden ›"}},
        {"one stale hidden", boardOf({}, {}, {}, 0, {stale}), false,
         Footer{std::nullopt, "1 stale escalation hidden ›"}},
        {"stale shown", boardOf({}, {}, {}, 0, {stale}), true, Footer{std::nullopt, "Hide stale"}},
        {"switch on without stale rows", boardOf({}, {}, {}), true, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttentionBoardLayout::footer(c.board, c.showsStale), c.expected) << c.name;
}

TEST(AttentionBoardLayoutTest, ClicksDotsAndHover)
{
    using AttentionBoardLayout::Click;
    EXPECT_EQ(AttentionBoardLayout::click(boardRow("o", "orch", Tone::amber, "waiting on 2", "s", 2)),
              Click::toggleExpansion);
    EXPECT_EQ(AttentionBoardLayout::click(boardRow("o", "orch", Tone::hot, "needs you", "s", 2)), Click::select)
        << "a hot orchestrator opens its card";
    EXPECT_EQ(AttentionBoardLayout::click(boardRow("a", "a", Tone::green, "finished")), Click::select);

    struct DotCase {
        Tone tone;
        const char *state;
        QColor expected;
    };
    const std::vector<DotCase> dots{
        {Tone::hot, "needs you", VadozPalette::blocked()},
        {Tone::amber, "working", VadozPalette::working()},
        {Tone::green, "finished", VadozPalette::done()},
        {Tone::quiet, "asks parent", VadozPalette::withOpacity(VadozPalette::blocked(), 0.6)},
        {Tone::quiet, "idle", VadozPalette::idle()},
    };
    for (const DotCase &d : dots)
        EXPECT_EQ(AttentionBoardLayout::dotColour(boardRow("p", "t", d.tone, d.state)), d.expected) << d.state;

    // B's enter arrives before A's leave: B stays hovered.
    std::optional<std::string> hovered = AttentionBoardLayout::hoveredAfter(std::nullopt, "A", true);
    hovered = AttentionBoardLayout::hoveredAfter(hovered, "B", true);
    hovered = AttentionBoardLayout::hoveredAfter(hovered, "A", false);
    EXPECT_EQ(hovered, "B");
    EXPECT_EQ(AttentionBoardLayout::hoveredAfter(hovered, "B", false), std::nullopt);

    const AttentionBoardRow worker = boardRow("w", "w", Tone::amber, "working", "s", 0, true);
    EXPECT_EQ(AttentionBoardLayout::rowBackground(worker, true), VadozPalette::elevated()) << "workers never highlight";
    EXPECT_EQ(AttentionBoardLayout::rowBackground(boardRow("q", "q", Tone::quiet, "idle"), false),
              VadozPalette::withOpacity(VadozPalette::elevated(), 0.6));
}

class AttentionBoardViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<AttentionBoardView>(model, model);
        view->resize(392, 400);
    }
    FakeVadozModel model;
    std::unique_ptr<AttentionBoardView> view;
};

TEST_F(AttentionBoardViewTest, ClicksReachTheirModelOperationsByName)
{
    AttentionBoard board = boardOf({boardRow("p1", "api", Tone::hot, "needs you")}, {},
                                   {boardRow("o1", "orch", Tone::amber, "waiting on 1", "Waiting on 1 worker ›", 1),
                                    boardRow("w1", "worker", Tone::quiet, "asks parent", "s", 0, true)});
    view->setBoard(board);
    view->show();

    QTest::mouseClick(named<QWidget>(view.get(), "board-row-p1")->findChild<QAbstractButton *>(), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(view.get(), "board-row-o1")->findChild<QAbstractButton *>(), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(view.get(), "board-row-w1")->findChild<QAbstractButton *>(), Qt::LeftButton);
    named<QPushButton>(view.get(), "board-jump-w1")->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"selectPane local:default/p1",
                                                     "toggleRootExpansion local:default/o1", "jump local:default/w1"}))
        << "a worker row ignores clicks but its Jump works";
}

TEST_F(AttentionBoardViewTest, RowsAreKeptByIdentitySoHoverSurvivesTheRebuild)
{
    view->setBoard(boardOf(
        {}, {}, {boardRow("p1", "api", Tone::amber, "working", "5s"), boardRow("p2", "web", Tone::green, "finished")}));
    view->show();
    QWidget *first = named<QWidget>(view.get(), "board-row-p1");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(first, &enter);
    ASSERT_EQ(view->hoveredID(), "local:default/p1");

    view->setBoard(boardOf(
        {}, {}, {boardRow("p2", "web", Tone::green, "finished"), boardRow("p1", "api", Tone::amber, "working", "6s")}));
    EXPECT_EQ(named<QWidget>(view.get(), "board-row-p1"), first) << "same widget for the same item";
    EXPECT_EQ(view->hoveredID(), "local:default/p1");
    EXPECT_EQ(first->findChild<QLabel *>("board-row-summary")->text(), QStringLiteral("6s"));
}

TEST_F(AttentionBoardViewTest, TitlesFooterAndStaleSwitch)
{
    view->setBoard(boardOf({boardRow("p1", "api", Tone::hot, "needs you")}, {}, {}, 0,
                           {{"s:1", "Old", "gone"}, {"s:2", "Older", "gone"}}));
    view->show();
    EXPECT_EQ(named<QLabel>(view.get(), "board-section-0")->text(), QStringLiteral("● NEEDS YOU · 1"));
    QPushButton *toggle = named<QPushButton>(view.get(), "board-stale-toggle");
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("2 stale escalations hidden ›"));
    toggle->click();
    EXPECT_EQ(model.calls.back(), "setShowsStaleEscalations true");
    view->setBoard(view->board());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide stale"));
    EXPECT_NE(named<QWidget>(view.get(), "stale-row-s:1"), nullptr);
}

TEST_F(AttentionBoardViewTest, OutsideTextShowsVerbatim)
{
    const std::vector<std::string> texts{"<b>bold</b>", "<!-- note -->", "<img src=x>"};
    for (const std::string &text : texts) {
        view->setBoard(boardOf({}, {}, {boardRow("p1", text, Tone::amber, text, text)}));
        QWidget *row = named<QWidget>(view.get(), "board-row-p1");
        EXPECT_EQ(row->findChild<QLabel *>("board-row-title")->text(), QString::fromStdString(text));
        EXPECT_EQ(row->findChild<QLabel *>("board-row-state")->textFormat(), Qt::PlainText);
        EXPECT_EQ(row->findChild<QLabel *>("board-row-state")->text(), QString::fromStdString(text));
    }
}

} // namespace
} // namespace velquin
