/*
 * Checks the attention board at three levels, from plain arithmetic up to a scrolling panel. The
 * layout tests pass a board value to free functions and compare the sections, footer, piece
 * positions, click meanings and colours they return, with no widget made. The view tests put a
 * board into a real widget, send it events and read back the calls that the fake model recorded.
 * The overview tests open the whole surface over generated agents, where rows get widgets only
 * near the visible part, so they scroll and process events before they measure.
 */
#include "VelquinApp/Expanded/AttentionBoardView.h"
#include "VelquinApp/Expanded/AttentionBoardLayout.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/VadozOverviewSurface.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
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

// Builds a board from its lists so that each case names only what it varies; the hidden worker
// count and the stale rows default to none.
AttentionBoard boardOf(std::vector<AttentionBoardRow> needsYou, std::vector<AttentionBoardRow> grace,
                       std::vector<AttentionBoardRow> rest, std::int64_t hidden = 0,
                       std::vector<StaleEscalationRow> stale = {})
{
    return AttentionBoard{std::move(needsYou), std::move(grace), std::move(rest), hidden, std::move(stale), 0};
}

// Sections come out in a fixed order, and an empty list gives no section at all. The last number
// is the extra top padding: needs-you gets 0, rest gets 0 when it stands alone and 4 under another
// section, while grace and stale carry 4 even when they come first.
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

// A footer has two independent halves, a note and the label of the stale switch, and is absent
// altogether when both would be empty. That is why a switch left on with no stale rows yields
// nothing.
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
    // Counts of one and of several are both covered because the wording changes with them: "1
    // worker" against "3 workers", "1 stale escalation" against "2 stale escalations". Hidden
    // workers take precedence over the note about worker rows, as only one note fits.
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

TEST(AttentionBoardLayoutTest, PiecesStackWithSpacingAndRowsNeverBelowTheirMinimum)
{
    using AttentionBoardLayout::Placement;
    using Kind = Placement::Kind;
    AttentionBoardRow hot = boardRow("p1", "api", Tone::hot, "needs you");
    // The meta text is what makes the fake measure below answer 60 instead of 30, so this board
    // holds one tall row and one below the minimum height.
    hot.meta = "tab · 3m";
    const AttentionBoard board =
        boardOf({hot}, {}, {boardRow("p2", "web", Tone::amber, "working")}, 0, {{"s:q", "Gone owner", "asked 3m ago"}});
    // Heights are supplied as callbacks, which keeps the expected positions exact whatever fonts
    // the machine has. The title callback adds the section's padding, so a padded title is 14 high
    // and an unpadded one 10.
    const AttentionBoardLayout::Measures measures{
        .title = [](const AttentionBoardLayout::Section &section) { return 10 + section.extraTopPadding; },
        .row = [](const AttentionBoardRow &row) { return row.meta ? 60 : 30; },
        .stale = [](const StaleEscalationRow &) { return 20; },
        .footer = [] { return 15; },
    };
    // Each entry gives kind, section, index, top and height, where a title's index is that of its
    // section and a row's index counts within its section. Each top is the previous top plus its
    // height plus a gap of 6: the first row starts at 0 + 10 + 6 = 16, the next title at 16 + 60 +
    // 6 = 82. The second row measures 30 but is placed as 44, so the stale title lands at 102 + 44
    // + 6 = 152.
    const std::vector<Placement> expected{
        {Kind::title, SectionKind::needsYou, 0, 0, 10}, {Kind::row, SectionKind::needsYou, 0, 16, 60},
        {Kind::title, SectionKind::rest, 1, 82, 14},    {Kind::row, SectionKind::rest, 0, 102, 44},
        {Kind::title, SectionKind::stale, 2, 152, 14},  {Kind::stale, SectionKind::stale, 0, 172, 20},
        {Kind::footer, SectionKind::rest, 0, 198, 15},
    };
    const std::vector<Placement> placed = AttentionBoardLayout::placements(board, true, measures);
    EXPECT_EQ(placed, expected) << "a 30 px row is raised to the minimum";
    // The total ends at the footer's lower edge, 198 + 15, with no gap after the last piece.
    EXPECT_EQ(AttentionBoardLayout::totalHeight(placed), 213);
    // Two titles, two rows and the footer remain; the footer stays because it still has to offer
    // the hidden stale row.
    EXPECT_EQ(AttentionBoardLayout::placements(board, false, measures).size(), 5u) << "stale hidden: no section";
    EXPECT_EQ(AttentionBoardLayout::totalHeight({}), 0);

    // A vertical band and the pieces it touches, as a half-open index range. The bottom is
    // exclusive, so 10..16 misses the row that starts at 16, and an empty range still tells where
    // in the list the band lies: {0, 0} above everything, {7, 7} below.
    struct Band {
        int top;
        int bottom;
        std::pair<std::size_t, std::size_t> expected;
    };
    const std::vector<Band> bands{
        {-50, 0, {0, 0}},   // above the board
        {0, 1, {0, 1}},     // the first pixel
        {10, 16, {1, 1}},   // inside the gap between title and row
        {15, 17, {1, 2}},   // across the gap into the row
        {75, 103, {1, 4}},  // the row's last pixel to the next row's first
        {212, 400, {6, 7}}, // the footer's last pixel
        {213, 400, {7, 7}}, // below the board
    };
    for (const Band &band : bands)
        EXPECT_EQ(AttentionBoardLayout::placementsWithin(placed, band.top, band.bottom), band.expected)
            << band.top << ".." << band.bottom;
}

// A row with workers under it toggles its expansion when clicked unless its tone is hot; then,
// like a row without workers, it is selected.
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
    // Tone alone does not settle the colour. Two quiet rows differ by their state text: "asks
    // parent" gets a faded blocked colour, "idle" the idle one.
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
    // A leave clears the hover only when it names the row that is hovered now, which is why A's
    // late leave above changed nothing.
    EXPECT_EQ(AttentionBoardLayout::hoveredAfter(hovered, "B", false), std::nullopt);

    // The worker is passed as hovered and still gets the plain elevated colour. A quiet row that
    // is not hovered gets the same colour at 0.6 opacity.
    const AttentionBoardRow worker = boardRow("w", "w", Tone::amber, "working", "s", 0, true);
    EXPECT_EQ(AttentionBoardLayout::rowBackground(worker, true), VadozPalette::elevated()) << "workers never highlight";
    EXPECT_EQ(AttentionBoardLayout::rowBackground(boardRow("q", "q", Tone::quiet, "idle"), false),
              VadozPalette::withOpacity(VadozPalette::elevated(), 0.6));
}

// Gives each test a fresh view on its own fake model. The one model object fills both constructor
// parameters, so all calls from the view land in a single list in the order they were made.
class AttentionBoardViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<AttentionBoardView>(model, model);
        view->resize(392, 400);
    }
    // Declared before the view because members are destroyed in reverse order: the view goes
    // first, while the model it calls still exists.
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

    // The unnamed lookup returns the first button in the row, which has to be the row's body; Jump
    // is a QAbstractButton too and would record a different call.
    QTest::mouseClick(named<QWidget>(view.get(), "board-row-p1")->findChild<QAbstractButton *>(), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(view.get(), "board-row-o1")->findChild<QAbstractButton *>(), Qt::LeftButton);
    QTest::mouseClick(named<QWidget>(view.get(), "board-row-w1")->findChild<QAbstractButton *>(), Qt::LeftButton);
    named<QPushButton>(view.get(), "board-jump-w1")->click();
    // Comparing the whole list also proves the silence: the click on w1's body must add no entry
    // between the toggle and the jump.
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
    // The enter event is sent straight to the row, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(first, &enter);
    ASSERT_EQ(view->hoveredID(), "local:default/p1");

    // The second board swaps the two rows and changes p1's summary. Matching widgets by position
    // would give p1 the other widget and move the hover to the wrong item; matching by identity
    // keeps both and only refreshes the text.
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
    // The layout returns "● Needs you · 1"; the capitals are added by the view. The number in the
    // widget name is the section's index.
    EXPECT_EQ(named<QLabel>(view.get(), "board-section-0")->text(), QStringLiteral("● NEEDS YOU · 1"));
    QPushButton *toggle = named<QPushButton>(view.get(), "board-stale-toggle");
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->text(), QStringLiteral("2 stale escalations hidden ›"));
    toggle->click();
    EXPECT_EQ(model.calls.back(), "setShowsStaleEscalations true");
    // The board carries the stale rows but not whether they show. Setting the same board again
    // makes the view lay it out with the switch now on, which relabels the button and creates the
    // stale rows.
    view->setBoard(view->board());
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide stale"));
    EXPECT_NE(named<QWidget>(view.get(), "stale-row-s:1"), nullptr);
}

// Titles, states and summaries come from outside the program and may look like markup. A QLabel
// left on its automatic format could render such text as rich text instead of showing its
// characters.
TEST_F(AttentionBoardViewTest, OutsideTextShowsVerbatim)
{
    const std::vector<std::string> texts{"<b>bold</b>", "<!-- note -->", "<img src=x>"};
    for (const std::string &text : texts) {
        view->setBoard(boardOf({}, {}, {boardRow("p1", text, Tone::amber, text, text)}));
        QWidget *row = named<QWidget>(view.get(), "board-row-p1");
        EXPECT_EQ(row->findChild<QLabel *>("board-row-title")->text(), QString::fromStdString(text));
        // QLabel::text() returns the string as it was set, whatever the format, so this check is
        // the one that rules out rendering for the state label.
        EXPECT_EQ(row->findChild<QLabel *>("board-row-state")->textFormat(), Qt::PlainText);
        EXPECT_EQ(row->findChild<QLabel *>("board-row-state")->text(), QString::fromStdString(text));
    }
}

// The overview surface over a board of `count` blocked agents, in a panel shorter than its rows.
class OverviewBoardTest : public ::testing::Test {
protected:
    // `count` agents: the first `blocked` need the person, the rest work.
    void open(int count, QSize size = {420, 400}, std::optional<int> blocked = std::nullopt)
    {
        // The old surface goes before the model is emptied, so it never sees a half-reset model
        // when a test calls open more than once.
        surface.reset();
        model.board = {};
        model.display = {};
        for (int i = 0; i < count; ++i) {
            const std::string pane = "p" + std::to_string(i);
            // Without a blocked count every agent is hot. With 5000 agents and 20 blocked, p0 to
            // p19 need the person and p20 to p4999 work.
            const bool hot = i < blocked.value_or(count);
            AttentionBoardRow row = boardRow(pane, "project-" + std::to_string(i), hot ? Tone::hot : Tone::amber,
                                             hot ? "needs you" : "working",
                                             "Run the migration and the test suite for module " + std::to_string(i));
            if (hot) {
                row.meta = "tab " + std::to_string(i) + " · 3m";
                model.board.needsYou.push_back(row);
            } else {
                model.board.rest.push_back(row);
            }
            // The snapshot lists the same items as the board, in the same order, so the two
            // describe one set of agents.
            model.display.items.push_back(row.item);
        }
        model.agents = count;
        surface = std::make_unique<VadozOverviewSurface>(model, model, model, timers);
        surface->resize(size);
        surface->show();
        // Only the display is passed here; the surface takes the board from the model at this
        // point. A test that edits model.board later has to call setSnapshot again to make the
        // change show.
        surface->setSnapshot(model.display);
        // Layout and scroll range settle in posted events, so geometry read before this could be
        // stale.
        QApplication::processEvents();
    }

    // The row widgets that show, top to bottom, in the content's coordinates.
    std::vector<std::pair<QWidget *, QRect>> shownRows() const
    {
        std::vector<std::pair<QWidget *, QRect>> rows;
        for (QWidget *row : surface->content()->findChildren<QWidget *>()) {
            // The trailing "p" admits rows named after the generated panes and keeps out the
            // labels inside them, such as board-row-title. The visibility test drops row widgets
            // that exist but are not showing.
            if (row->objectName().startsWith(QStringLiteral("board-row-p")) && row->isVisible())
                rows.emplace_back(row, QRect(row->mapTo(surface->content(), QPoint(0, 0)), row->size()));
        }
        // findChildren returns widgets in child order, which says nothing about position once
        // widgets are recycled, so the rows are sorted by their top edge.
        std::sort(rows.begin(), rows.end(),
                  [](const auto &a, const auto &b) { return a.second.top() < b.second.top(); });
        return rows;
    }

    void scrollTo(int position)
    {
        scrollBar()->setValue(position);
        QApplication::processEvents();
    }

    QScrollBar *scrollBar() const { return surface->findChild<QScrollArea *>()->verticalScrollBar(); }

    // The surface is declared last and so destroyed first, before the timers and the model handed
    // to it.
    FakeViewTimers timers;
    FakeVadozModel model;
    std::unique_ptr<VadozOverviewSurface> surface;
};

// Both ends of the scroll range are checked, since a panel too short for its rows could squeeze
// them or lay them over each other at either end.
TEST_F(OverviewBoardTest, RowsKeepTheirHeightAndScrollRatherThanOverlap)
{
    for (const int count : {10, 40}) {
        open(count);
        for (const int position : {0, scrollBar()->maximum()}) {
            scrollTo(position);
            const auto rows = shownRows();
            ASSERT_FALSE(rows.empty()) << count << " rows";
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const auto &[row, box] = rows[i];
                EXPECT_GE(box.height(), AttentionBoardLayout::minimumRowHeight)
                    << count << " rows, " << row->objectName().toStdString();
                const QLabel *title = row->findChild<QLabel *>("board-row-title");
                const QLabel *summary = row->findChild<QLabel *>("board-row-summary");
                // A squeezed row would first show as labels lower than one line of their own font.
                EXPECT_GE(title->height(), title->fontMetrics().height()) << "title not clipped";
                EXPECT_GE(summary->height(), summary->fontMetrics().height()) << "summary not clipped";
                if (i + 1 < rows.size()) {
                    EXPECT_LE(box.bottom(), rows[i + 1].second.top()) << count << " rows never intersect";
                }
            }
        }
        EXPECT_GT(scrollBar()->maximum(), 0) << count << " rows scroll in a 400 px panel";
    }
}

// Thousands of agents cost a screenful of row widgets; scrolling brings every row into reach with
// its own name, click, Jump and footer.
TEST_F(OverviewBoardTest, ABoardOfThousandsHasWidgetsOnlyForTheRowsInSight)
{
    open(5000, {420, 600}, 20);
    // Set after open has built the surface, hence the second snapshot below; the footer text at
    // the end of the test depends on it.
    model.board.hiddenWorkers = 2;
    surface->setSnapshot(model.display);
    // Bounds the widgets from both sides. The pattern counts row widgets whether visible or not,
    // at most 40, so a growing hidden pool would fail as well. At least 600 / (44 + 6) = 12 must
    // be visible, so drawing too few rows fails too.
    const auto bounded = [this](const char *where) {
        const auto rows =
            surface->content()->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^board-row-p\\d+$")));
        EXPECT_LE(rows.size(), 40) << where;
        EXPECT_GE(shownRows().size(), 600u / (AttentionBoardLayout::minimumRowHeight + 6)) << where;
    };
    bounded("at the top");
    EXPECT_NE(named<QWidget>(surface.get(), "board-row-p0"), nullptr) << "what needs the person comes first";
    // The scroll range has to reflect all 5000 rows, more than 5000 * 44 = 220000 px, though only
    // a few of them have widgets.
    EXPECT_GT(scrollBar()->maximum(), 5000 * AttentionBoardLayout::minimumRowHeight) << "every row has its height";

    scrollTo(scrollBar()->maximum() / 2);
    bounded("in the middle");
    scrollTo(scrollBar()->maximum());
    bounded("at the end");
    EXPECT_EQ(named<QWidget>(surface.get(), "board-row-p0"), nullptr) << "rows out of sight give their widget up";
    QWidget *last = named<QWidget>(surface.get(), "board-row-p4999");
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_TRUE(named<QWidget>(surface.get(), "board-footer")->isVisible());
    EXPECT_EQ(named<QLabel>(surface.get(), "board-footer-text")->text(),
              QStringLiteral("2 workers hidden behind their roots"));

    QTest::mouseClick(last->findChild<QAbstractButton *>(), Qt::LeftButton);
    named<QPushButton>(surface.get(), "board-jump-p4998")->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"selectPane local:default/p4999", "jump local:default/p4998"}))
        << "a recycled widget acts for the row it shows";
    // The accessible name must follow the row as well, or a screen reader would announce the agent
    // that the widget showed earlier.
    EXPECT_EQ(last->findChild<QAbstractButton *>()->accessibleName().toStdString(),
              model.board.rest.back().item.accessibilityLabel());
}

TEST_F(OverviewBoardTest, TheFocusedRowKeepsItsWidgetWhenScrolledAway)
{
    open(200, {420, 400});
    // Qt gives keyboard focus only inside an active window; where the platform refuses it, the
    // test skips instead of failing.
    surface->activateWindow();
    QWidget *row = named<QWidget>(surface.get(), "board-row-p1");
    ASSERT_NE(row, nullptr);
    QAbstractButton *body = row->findChild<QAbstractButton *>();
    body->setFocus();
    if (QApplication::focusWidget() != body)
        GTEST_SKIP() << "this platform gives no keyboard focus";

    scrollTo(scrollBar()->maximum());
    EXPECT_EQ(named<QWidget>(surface.get(), "board-row-p1"), row) << "focus is never lost to a scroll";
    EXPECT_EQ(QApplication::focusWidget(), body);
    EXPECT_EQ(named<QWidget>(surface.get(), "board-row-p2"), nullptr) << "its neighbours gave theirs up";

    // Rows coming back into sight take recycled widgets; Tab still walks them top to bottom.
    named<QWidget>(surface.get(), "board-row-p199")->findChild<QAbstractButton *>()->setFocus();
    // Moves up by six rows of minimum height with their gaps, 6 * (44 + 6) = 300 px, so that rows
    // above the old view need widgets again.
    scrollTo(scrollBar()->value() - 6 * (AttentionBoardLayout::minimumRowHeight + 6));
    const auto rows = shownRows();
    ASSERT_GE(rows.size(), 2u);
    // A row's only QPushButton match is its Jump, while the first QAbstractButton is its body, so
    // these are the last stop of one row and the first of the next. Qt's default Tab order follows
    // widget creation, which recycling puts out of step with the screen, so the view has to set
    // the order itself.
    QWidget *upper = rows[0].first->findChild<QPushButton *>();
    QWidget *lower = rows[1].first->findChild<QAbstractButton *>();
    upper->setFocus();
    QTest::keyClick(upper, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), lower)
        << "Tab goes from " << rows[0].first->objectName().toStdString() << "'s Jump to the row below";
}

// Saves pictures for a person to look at and compares no pixels; it fails only if an image cannot
// be written.
TEST_F(OverviewBoardTest, PicturesOfOneTenAndFortyAgents)
{
    for (const int count : {1, 10, 40}) {
        // At most ten agents are blocked, so the 40-agent picture shows both sections: 10 that
        // need the person and 30 working.
        open(count, {420, 640}, std::min(count, 10));
        const QImage image = picture(surface.get(), VadozPalette::surface());
        ASSERT_TRUE(image.save(pictureFolder() + QStringLiteral("/overview-board-%1-agents.png").arg(count)));
    }
    // The surface from the last pass, with 40 agents, is still open and is pictured once more at
    // its lower end.
    scrollTo(scrollBar()->maximum());
    const QImage end = picture(surface.get(), VadozPalette::surface());
    ASSERT_TRUE(end.save(pictureFolder() + QStringLiteral("/overview-board-40-agents-end.png")));
}

} // namespace
} // namespace velquin
