#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/Expanded/AttentionBoardView.h"
#include "VelquinApp/Expanded/EscalationCardView.h"
#include "VelquinApp/Expanded/ExpandedSurfaceLayout.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Expanded/OverviewLayout.h"
#include "VelquinApp/Expanded/VadozOverviewSurface.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/ViewModel/PaintedPrompt.h"
#include "VelquinApp/ViewModel/ViewModelTestValues.h"
#include "VelquinApp/WidgetKit/HardFloorActions.h"
#include "VelquinApp/WidgetKit/HardFloorConfirmView.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace velquin {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Connection = SessionRuntime::Connection;
using ExpandedSurfaceLayout::FocusedReport;
using ExpandedSurfaceLayout::HeightReport;
using ExpandedSurfaceLayout::OverviewReport;

TEST(ExpandedSurfaceLayoutTest, HeaderLeadingText)
{
    struct Case {
        bool focused;
        Connection connection;
        std::size_t items;
        std::size_t needsYou;
        const char *expected;
    };
    const std::vector<Case> cases{
        {true, Connection::connected, 5, 3, "All 3"},     {true, Connection::connected, 5, 1, "All 5"},
        {true, Connection::connected, 0, 0, "All 0"},     {false, Connection::unavailable, 4, 0, "herdr"},
        {false, Connection::connected, 0, 0, "0 agents"}, {false, Connection::connected, 1, 0, "1 root"},
        {false, Connection::connecting, 7, 2, "7 roots"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandedSurfaceLayout::leadingText(c.focused, c.connection, c.items, c.needsYou), c.expected);
    EXPECT_EQ(ExpandedSurfaceLayout::stepHelp(-1, std::nullopt), "Previous agent");
    EXPECT_EQ(ExpandedSurfaceLayout::stepHelp(1, std::string("⌃]")), "Next agent (⌃])");
}

TEST(ExpandedSurfaceLayoutTest, MeasuredHeightsBecomeReports)
{
    using Region = VadozMeasuredRegion;
    const VadozGeometry inset{190, 520, 640, 32};
    const VadozGeometry flat{190, 520, 640, 0};
    EXPECT_EQ(ExpandedSurfaceLayout::topPadding(0), 8);
    EXPECT_EQ(ExpandedSurfaceLayout::topPadding(32), 37);
    EXPECT_EQ(flat.measuredChromeAllowance(), 47);
    EXPECT_EQ(inset.measuredChromeAllowance(), 76);

    const VadozPresentation focused = VadozPresentation::focused({});
    struct Case {
        const char *name;
        VadozPresentation presentation;
        std::optional<std::string> identity;
        double allowance;
        VadozHeightPreferenceKey::Value heights;
        HeightReport expected;
    };
    const std::vector<Case> cases{
        {"compact changes nothing", VadozPresentation::compact(), "a", 47, {{Region::overviewContent, 300}}, {}},
        {"overview needs its own region",
         VadozPresentation::overview(),
         std::nullopt,
         76,
         {{Region::focusedContent, 200}, {Region::actionShelf, 50}},
         {}},
        {"overview",
         VadozPresentation::overview(),
         std::nullopt,
         76,
         {{Region::overviewContent, 300}},
         {OverviewReport{376}, {}}},
        {"focused without selection", focused, std::nullopt, 47, {{Region::focusedContent, 200}}, {}},
        {"focused without shelf",
         focused,
         "p1:working",
         47,
         {{Region::focusedContent, 200}},
         {{}, FocusedReport{247, 0, "p1:working"}}},
        {"focused with shelf",
         focused,
         "p1:idle",
         76,
         {{Region::focusedContent, 100}, {Region::actionShelf, 60}},
         {{}, FocusedReport{176, 60, "p1:idle"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandedSurfaceLayout::applyMeasuredHeights(c.presentation, c.identity, c.allowance, c.heights),
                  c.expected)
            << c.name;
}

TEST(OverviewLayoutTest, ElementsByConnectionAndItems)
{
    using OverviewLayout::BoardSlot;
    using OverviewLayout::Elements;
    struct Case {
        Connection connection;
        std::size_t items;
        bool discoveryFailed;
        Elements expected;
    };
    const std::vector<Case> cases{
        {Connection::connecting, 0, false, {false, false, false, BoardSlot::loadingPlaceholder, false, false, false}},
        {Connection::connecting, 2, false, {false, false, false, BoardSlot::board, false, false, false}},
        {Connection::connected, 0, false, {false, false, false, BoardSlot::board, true, false, false}},
        {Connection::connected, 3, false, {false, false, false, BoardSlot::board, false, false, false}},
        {Connection::unavailable, 3, false, {true, false, false, BoardSlot::nothing, false, false, false}},
        {Connection::unavailable, 0, false, {true, false, false, BoardSlot::nothing, false, false, false}},
        // A failed discovery with nothing running says why instead of loading for ever.
        {Connection::connecting, 0, true, {false, true, false, BoardSlot::nothing, false, false, false}},
        {Connection::connecting, 2, true, {false, false, false, BoardSlot::board, false, false, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OverviewLayout::elements(c.connection, c.items, false, false, false, c.discoveryFailed), c.expected);
    const Elements extras = OverviewLayout::elements(Connection::unavailable, 1, true, true, true);
    EXPECT_TRUE(extras.jumpNotice && extras.shortcutWarning && extras.updateNotice);

    EXPECT_EQ(OverviewLayout::staleDataLine("/run/user/1000/herdr/default.sock"),
              "Local herdr · /run/user/1000/herdr/default.sock · retrying");
    EXPECT_EQ(OverviewLayout::staleDataLine("ssh build-box"), "Remote herdr · ssh build-box · retrying");
    EXPECT_EQ(OverviewLayout::staleDataLine(std::nullopt), "herdr · retrying");

    EXPECT_EQ(OverviewLayout::connectionProblemText(std::nullopt), OverviewLayout::unreachableText);
    EXPECT_EQ(OverviewLayout::connectionProblemText(""), OverviewLayout::unreachableText);
    EXPECT_EQ(OverviewLayout::connectionProblemText("herdr sent an incomplete reply."),
              "herdr sent an incomplete reply.");
}

class ExpandedSurfaceTest : public ::testing::Test {
protected:
    void build(VadozPresentation presentation, VadozGeometry geometry = {190, 420, 700, 0})
    {
        model.setPresentation(presentation);
        state = std::make_unique<VadozSurfaceState>(geometry, true, CompactIndicatorMode::revealOnHover, timers);
        state->setPresentation(presentation);
        surface = std::make_unique<ExpandedVadozSurface>(model, model.commands(), *state, timers);
        surface->resize(static_cast<int>(geometry.expandedWidth), static_cast<int>(geometry.maximumExpandedHeight));
        surface->show();
        surface->refresh();
    }

    void save(const QString &name)
    {
        const QImage image = picture(surface.get(), VadozPalette::surface());
        ASSERT_TRUE(image.save(pictureFolder() + "/" + name));
    }

    FakeViewTimers timers;
    FakeVadozModel model;
    std::unique_ptr<VadozSurfaceState> state;
    std::unique_ptr<ExpandedVadozSurface> surface;
};

TEST_F(ExpandedSurfaceTest, HideAndEscapeCollapseThroughToggle)
{
    build(VadozPresentation::overview());
    EXPECT_EQ(named<QLabel>(surface.get(), "vadoz-count")->text(), QStringLiteral("0 agents"));
    EXPECT_TRUE(named<QPushButton>(surface.get(), "vadoz-previous-agent")->isHidden());
    named<QPushButton>(surface.get(), "vadoz-hide")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"toggle"});

    model.setPresentation(VadozPresentation::overview());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(surface.get(), &escape);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"toggle", "toggle"}));
    EXPECT_TRUE(model.presentation().isCompact());
}

TEST_F(ExpandedSurfaceTest, FocusedHeaderStepsAndTheHiddenSurfaceTakesNoClicks)
{
    model.display.items = {agentItem("p1", "shop"), agentItem("p2", "docs"), agentItem("p3", "web")};
    model.display.selectedItem = model.display.items[0];
    model.needsYou = {AgentRef{"local:default", "p1"}, AgentRef{"local:default", "p2"}};
    model.board.rest = {boardRow("p9", "api", AttentionBoardRow::Tone::amber, "working")};
    model.shortcutLabels[AppShortcutID::previousAgent] = "⌃[";
    build(VadozPresentation::focused({}));
    QPushButton *back = named<QPushButton>(surface.get(), "vadoz-show-all");
    EXPECT_EQ(back->text(), QStringLiteral("All 2"));
    EXPECT_EQ(named<QPushButton>(surface.get(), "vadoz-previous-agent")->toolTip(),
              QStringLiteral("Previous agent (⌃[)"));
    named<QPushButton>(surface.get(), "vadoz-previous-agent")->click();
    named<QPushButton>(surface.get(), "vadoz-next-agent")->click();
    back->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"selectAdjacentPane -1", "selectAdjacentPane 1", "showOverview"}));

    // Rows are built while the overview shows; focused again, they stay, hidden.
    state->setPresentation(VadozPresentation::overview());
    state->setPresentation(VadozPresentation::focused({}));
    QWidget *row = named<QWidget>(surface.get(), "board-row-p9");
    ASSERT_NE(row, nullptr) << "the overview stays in the tree";
    EXPECT_FALSE(row->isVisible());
    const QPoint inRow = row->mapTo(surface.get(), QPoint(20, row->height() / 2));
    EXPECT_FALSE(surface->childAt(inRow) && row->isAncestorOf(surface->childAt(inRow)))
        << "the hidden overview takes no clicks";
}

TEST_F(ExpandedSurfaceTest, ReturnPressesTheRecommendedRowUnlessAFieldHasFocus)
{
    model.escalation = escalationCard({"Yes", "No (Recommended)"});
    model.status = RollupStatus::idle;
    model.surfaceKind = FocusedPaneSurfaceKind::idle;
    model.display.items = {agentItem("p1", "shop", RollupStatus::idle, "pi")};
    model.display.selectedItem = model.display.items[0];
    build(VadozPresentation::focused({}));
    QApplication::setActiveWindow(surface.get());
    surface->setFocus();
    QTest::keyClick(surface.get(), Qt::Key_Return);
    EXPECT_EQ(model.calls, std::vector<std::string>{"answerEscalation No"});

    model.drafts["q1"] = "maybe later";
    model.notify();
    QLineEdit *field = named<QLineEdit>(surface.get(), "escalation-answer-field");
    field->setFocus();
    if (QApplication::focusWidget() != field)
        GTEST_SKIP() << "this platform gives no keyboard focus";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"answerEscalation No", "answerEscalation maybe later"}))
        << "Return in the field submits the field only";
}

// The model learns what reached the screen only from frames the window flushed: the card's prompt
// of each new frame once, a picture rendered of the widgets never, and each new prompt's settle
// time from its first frame on.
TEST_F(ExpandedSurfaceTest, FramesOnTheScreenTellTheModelWhichPromptItShowsAndWhenItSettled)
{
    model.selection = AgentRef{"local:default", "p1"};
    model.status = RollupStatus::blocked;
    model.surfaceKind = FocusedPaneSurfaceKind::blocked;
    model.interactionState = PaneInteractionState{};
    model.interactionState->paneID = "p1";
    model.interactionState->interaction =
        test::prompt(InteractionKind::question, "Which runner?", {test::choice("Hosted"), test::choice("Local")});
    model.display.items = {agentItem("p1", "shop", RollupStatus::blocked)};
    model.display.selectedItem = model.display.items[0];
    build(VadozPresentation::focused({}));
    const DrawnPrompt first = model.shownPrompt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.paintedFrames.empty(); }, 5000)) << "no frame was reported";
    EXPECT_EQ(model.paintedFrames, std::vector<std::optional<DrawnPrompt>>{first});
    EXPECT_EQ(surface->shownPrompt(), first);
    timers.advance(answerSettleTime - 1ms);
    EXPECT_TRUE(model.settledPrompts.empty());
    timers.advance(1ms);
    EXPECT_EQ(model.settledPrompts, std::vector<DrawnPrompt>{first});

    // Another prompt: drawn into a picture it has not reached the screen; its first frame has.
    model.interactionState->interaction =
        test::prompt(InteractionKind::question, "Which region?", {test::choice("eu"), test::choice("us")});
    const DrawnPrompt second = model.shownPrompt();
    model.notify();
    EXPECT_EQ(surface->shownPrompt(), second);
    (void)picture(surface.get(), VadozPalette::surface());
    EXPECT_EQ(model.paintedFrames.size(), 1u) << "a rendered picture is no frame on the screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.paintedFrames.size() == 2; }, 5000));
    EXPECT_EQ(model.paintedFrames.back(), second);
    timers.advance(answerSettleTime / 2);
    // Back to the first before the second settled: the second's settle time counts for nothing.
    model.interactionState->interaction =
        test::prompt(InteractionKind::question, "Which runner?", {test::choice("Hosted"), test::choice("Local")});
    model.notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.paintedFrames.size() == 3; }, 5000));
    timers.advance(answerSettleTime);
    EXPECT_EQ(model.settledPrompts, (std::vector<DrawnPrompt>{first, first}));

    // Without a card on the screen the model hears of none.
    state->setPresentation(VadozPresentation::overview());
    model.setPresentation(VadozPresentation::overview());
    model.notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.paintedFrames.size() == 4; }, 5000));
    EXPECT_EQ(model.paintedFrames.back(), std::nullopt);
}

TEST_F(ExpandedSurfaceTest, OverviewStatesAndTheStaleLineNamesTheEndpoint)
{
    model.connectionState = Connection::unavailable;
    model.endpoint = "ssh build-box";
    model.display.items = {agentItem("p1", "shop")};
    build(VadozPresentation::overview());
    EXPECT_EQ(named<QLabel>(surface.get(), "overview-stale-line")->text(),
              QStringLiteral("Remote herdr · ssh build-box · retrying"));
    EXPECT_TRUE(surface->overview()->board()->isHidden()) << "no board from old data";

    model.connectionState = Connection::connecting;
    model.display.items.clear();
    model.notify();
    EXPECT_FALSE(named<QWidget>(surface.get(), "overview-loading")->isHidden());
    EXPECT_TRUE(named<QWidget>(surface.get(), "overview-empty")->isHidden());

    model.connectionState = Connection::connected;
    model.notify();
    EXPECT_FALSE(named<QWidget>(surface.get(), "overview-empty")->isHidden());
    EXPECT_FALSE(surface->overview()->board()->isHidden());
}

// A session that failed for a reason of its own says it in the banner, not "isn't reachable".
TEST_F(ExpandedSurfaceTest, TheConnectionBannerSaysWhyWhenTheSessionKnows)
{
    model.connectionState = Connection::unavailable;
    model.endpoint = "/home/ann/.config/herdr/herdr.sock";
    build(VadozPresentation::overview());
    QWidget *banner = named<QWidget>(surface.get(), "overview-unreachable");
    const auto bannerText = [&] {
        QString text;
        for (const QLabel *label : banner->findChildren<QLabel *>())
            text += PlainTextLabel::text(label);
        return text;
    };
    EXPECT_EQ(bannerText(), QString::fromUtf8(OverviewLayout::unreachableText));
    save(QStringLiteral("overview-unreachable.png"));

    model.unreachableReason = "The herdr socket at /home/ann/.config/herdr/herdr.sock belongs to another user, so "
                              "Velquin did not connect to it.";
    model.notify();
    QApplication::processEvents();
    EXPECT_EQ(bannerText(), QString::fromStdString(*model.unreachableReason));
    EXPECT_FALSE(banner->isHidden());
    // The panel takes the measured height, as the vadoz does.
    surface->resize(420, static_cast<int>(surface->overview()->contentHeight(420)) + 48);
    QApplication::processEvents();
    save(QStringLiteral("overview-unreachable-foreign-owner.png"));

    model.unreachableReason = "The herdr socket path /home/ann/work/clients/northwind-logistics/services/"
                              "fulfilment-orchestrator/.config/herdr/sessions/nightly/herdr.sock is too long to "
                              "connect to.";
    model.notify();
    QApplication::processEvents();
    EXPECT_EQ(bannerText(), QString::fromStdString(*model.unreachableReason));
    surface->resize(420, static_cast<int>(surface->overview()->contentHeight(420)) + 48);
    QApplication::processEvents();
    save(QStringLiteral("overview-unreachable-long-path.png"));
}

TEST_F(ExpandedSurfaceTest, MeasuredHeightsSizeThePanel)
{
    const VadozGeometry geometry{190, 420, 700, 0};
    for (int i = 0; i < 6; ++i) {
        const std::string pane = "p" + std::to_string(i);
        model.display.items.push_back(agentItem(pane, "project"));
        model.board.rest.push_back(boardRow(pane, "project", AttentionBoardRow::Tone::amber, "working"));
    }
    build(VadozPresentation::overview(), geometry);
    state->prepareOverview(200);
    model.notify();
    const double expected =
        geometry.clampHeight(surface->overview()->contentHeight(420) + 47, geometry.overviewFloor());
    EXPECT_EQ(state->requestedExpandedHeight(), expected);

    model.display.selectedItem = model.display.items[0];
    model.surfaceKind = FocusedPaneSurfaceKind::idle;
    model.sizingIdentity = "local:default/p0:idle";
    state->setPresentation(VadozPresentation::focused({}));
    state->prepareFocused("local:default/p0:idle", 150);
    model.setPresentation(VadozPresentation::focused({}));
    EXPECT_EQ(state->focusedContentFloor(), surface->focused()->contentHeight(420) + 47)
        << "the focused card reports its content with the chrome above it";
}

// The card reports its heights as soon as it changes, which may be before the panel has taken up
// the new prompt's sizing; the panel then takes them up when it does, also when its first
// estimate leaves its height where it was.
TEST_F(ExpandedSurfaceTest, ACardMeasuredBeforeItsSizingWasPreparedIsMeasuredAgain)
{
    const VadozGeometry geometry{190, 520, 420, 0};
    InteractionAttentionDisplayModel item = agentItem("p0", "project", RollupStatus::blocked, "pi");
    model.display.items = {item};
    model.display.selectedItem = item;
    model.selection = AgentRef{"local:default", "p0"};
    model.status = RollupStatus::blocked;
    model.surfaceKind = FocusedPaneSurfaceKind::blocked;
    model.interactionState = PaneInteractionState{};
    model.interactionState->phase = PaneInteractionPhase::reading;
    model.sizingIdentity = "local:default/p0:blocked:none";
    build(VadozPresentation::focused({}), geometry);
    state->prepareFocused(*model.sizingIdentity, geometry.focusedHeight(0, false, true));
    QApplication::processEvents();
    ASSERT_EQ(state->requestedExpandedHeight(), geometry.focusedFloor());

    std::vector<InteractionChoice> choices;
    for (int index = 0; index < 4; ++index)
        choices.push_back(option("Choice " + std::to_string(index + 1),
                                 "What choice " + std::to_string(index + 1) + " sends to the pane"));
    model.interactionState->phase = PaneInteractionPhase::idle;
    model.interactionState->interaction = detailPrompt(InteractionKind::question, "Which one?", choices);
    model.sizingIdentity = "local:default/p0:blocked:" + model.interactionState->interaction->fingerprint().rawValue;
    model.notify();
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
    // As the window controller prepares it, with an estimate at the floor (the card had no choices
    // when the panel last measured it).
    state->prepareFocused(*model.sizingIdentity, geometry.focusedFloor());
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();

    const double needed = surface->focused()->contentHeight(520) + 47 + surface->focused()->shelfHeight(520);
    ASSERT_GT(needed, geometry.focusedFloor() + VadozSurfaceState::requestedHeightTolerance);
    EXPECT_EQ(state->requestedExpandedHeight(), geometry.clampHeight(needed, geometry.focusedFloor()))
        << "the panel kept the height it had before the card changed";
}

TEST_F(ExpandedSurfaceTest, TheBoardAsksForNewAgesOnceASecond)
{
    model.display.items = {agentItem("p1", "shop")};
    model.board.rest = {boardRow("p1", "shop", AttentionBoardRow::Tone::amber, "working")};
    build(VadozPresentation::overview());
    const int before = model.clockRefreshes;
    timers.advance(1s);
    EXPECT_EQ(model.clockRefreshes, before + 1);
    timers.advance(1s);
    EXPECT_EQ(model.clockRefreshes, before + 2);
}

// Nobody reads a hidden board (the vadoz collapsed to its pill): it asks for nothing, and showing
// it draws the state as it stands.
TEST_F(ExpandedSurfaceTest, AHiddenBoardRestsUntilItIsShownAgain)
{
    model.display.items = {agentItem("p1", "shop")};
    model.board.rest = {boardRow("p1", "shop", AttentionBoardRow::Tone::amber, "working")};
    build(VadozPresentation::overview());
    surface->hide();
    const int hidden = model.clockRefreshes;
    model.board.rest = {boardRow("p2", "shop", AttentionBoardRow::Tone::amber, "working")};
    model.notify();
    timers.advance(3s);
    EXPECT_EQ(model.clockRefreshes, hidden) << "no new state asked for while hidden";
    EXPECT_EQ(surface->overview()->board()->board().rest.front().id(), "local:default/p1") << "nor drawn";

    surface->show();
    EXPECT_EQ(surface->overview()->board()->board().rest.front().id(), "local:default/p2") << "drawn on showing";
    timers.advance(1s);
    EXPECT_EQ(model.clockRefreshes, hidden + 1) << "and renewed once a second again";
}

TEST_F(ExpandedSurfaceTest, OverviewOfADozenAgentsPicture)
{
    const char *projects[] = {"shop-api",  "shop-web",      "billing", "docs-site",
                              "infra",     "mobile-app",    "search",  "auth-service",
                              "analytics", "design-system", "cli",     "payments-gateway-long-name"};
    using Tone = AttentionBoardRow::Tone;
    for (int i = 0; i < 12; ++i) {
        const std::string pane = "p" + std::to_string(i + 1);
        model.display.items.push_back(agentItem(pane, projects[i]));
        AttentionBoardRow row = boardRow(pane, projects[i], Tone::amber, "working",
                                         "Editing src/module_" + std::to_string(i) +
                                             ".ts and running the test suite for the changed files");
        row.item = agentItem(pane, projects[i], RollupStatus::working, i % 3 == 0 ? "codex" : "claude",
                             i % 4 == 1 ? std::optional<std::string>("build-box") : std::nullopt);
        if (i < 2) {
            row.tone = Tone::hot;
            row.stateText = "needs you";
            model.board.needsYou.push_back(row);
        } else if (i == 2) {
            row.tone = Tone::quiet;
            row.stateText = "no sound yet";
            row.meta = "started by hand · blocked 12s · alerts at 30s if still blocked";
            model.board.grace.push_back(row);
        } else {
            if (i % 4 == 0) {
                row.tone = Tone::green;
                row.stateText = "finished";
            } else if (i % 5 == 0) {
                row.tone = Tone::quiet;
                row.stateText = "idle";
            } else if (i == 3) {
                row.stateText = "waiting on 2";
                row.summary = "Waiting on 2 workers ›";
                row.workerCount = 2;
            }
            model.board.rest.push_back(row);
        }
    }
    model.board.hiddenWorkers = 2;
    model.board.stale = {{"s:1", "Old question", "owner gone"}};
    build(VadozPresentation::overview());
    surface->resize(420, static_cast<int>(surface->overview()->contentHeight(420)) + 48);
    QApplication::processEvents();
    save(QStringLiteral("overview-dozen-agents.png"));
    EXPECT_FALSE(surface->overview()->findChild<QScrollBar *>()->isVisible()) << "sized to its measured height";
    for (int i = 1; i <= 12; ++i) {
        QWidget *row = named<QWidget>(surface.get(), QStringLiteral("board-row-p%1").arg(i));
        ASSERT_NE(row, nullptr);
        const QLabel *title = row->findChild<QLabel *>("board-row-title");
        const QLabel *state = row->findChild<QLabel *>("board-row-state");
        EXPECT_LE(title->geometry().right(), state->geometry().left()) << "title and state never overlap, row " << i;
    }
}

// A long board fills the panel and scrolls; the warning about refused chords stays in sight above it
// and says which chords and why, in as many lines as it takes.
TEST_F(ExpandedSurfaceTest, TheShortcutWarningStaysInSightAboveALongBoard)
{
    for (int i = 0; i < 14; ++i) {
        const std::string pane = "p" + std::to_string(i + 1);
        model.display.items.push_back(agentItem(pane, "project-" + std::to_string(i + 1)));
        model.board.rest.push_back(
            boardRow(pane, "project-" + std::to_string(i + 1), AttentionBoardRow::Tone::amber, "working"));
    }
    model.conflict = true;
    model.hotkeyWarning =
        "Another program holds Send recommended (Ctrl+Alt+↩), Approve (Ctrl+Alt+Y), Deny (Ctrl+Alt+N), Choice 1 "
        "(Ctrl+Alt+1), Choice 2 (Ctrl+Alt+2) and Choice 3 (Ctrl+Alt+3). Choose other chords in Settings → Display "
        "& keyboard.";
    build(VadozPresentation::overview(), {190, 420, 520, 0});
    QApplication::processEvents();
    save(QStringLiteral("overview-shortcut-warning-long-board.png"));

    auto *banner = named<QWidget>(surface.get(), "overview-shortcut-warning");
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->findChild<QLabel *>("status-banner-text")->text(), QString::fromStdString(*model.hotkeyWarning));
    QScrollArea *scroll = surface->overview()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible()) << "the board is longer than the panel";
    const QRect inViewport(banner->mapTo(scroll->viewport(), QPoint(0, 0)), banner->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << "the whole banner is in sight";
    const QLabel *text = banner->findChild<QLabel *>("status-banner-text");
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line of the text is drawn";

    model.hotkeyWarning.reset();
    model.notify();
    EXPECT_EQ(banner->findChild<QLabel *>("status-banner-text")->text(),
              QString::fromUtf8(OverviewLayout::shortcutWarningText))
        << "a conflict nobody explained still points to the settings";
}

TEST_F(ExpandedSurfaceTest, FocusedHardFloorPicture)
{
    EscalationCardModel card =
        escalationCard({"Deploy now (Recommended)", "Wait for the canary", "Deny"},
                       "Run vercel --prod for shop-web? The canary looked clean for 30 minutes.");
    card.header = "Production deploy";
    card.optionDescriptions = {std::string("Promotes build 4f2a to every region"), std::nullopt,
                               std::string("Leaves production as it is")};
    ASSERT_TRUE(card.floor().has_value());
    model.escalation = card;
    model.status = RollupStatus::idle;
    model.selection = AgentRef{"local:default", "p1"};
    model.display.items = {agentItem("p1", "shop-web", RollupStatus::idle, "pi")};
    model.display.selectedItem = model.display.items[0];
    model.surfaceKind = FocusedPaneSurfaceKind::idle;
    model.sizingIdentity = "local:default/p1:idle";
    build(VadozPresentation::focused({}));
    const int content = static_cast<int>(surface->focused()->contentHeight(420));
    const int shelf = static_cast<int>(surface->focused()->shelfHeight(420));
    surface->resize(420, content + shelf + 48);
    QApplication::processEvents();
    save(QStringLiteral("focused-hard-floor-escalation.png"));
    EXPECT_FALSE(surface->focused()->findChild<QScrollBar *>()->isVisible()) << "sized to its measured height";

    // The prompt detail and its shelf belong to other views; here the floor's own two views fill
    // the slots as a blocked approval would.
    model.escalation.reset();
    model.status = RollupStatus::blocked;
    model.surfaceKind = FocusedPaneSurfaceKind::blocked;
    model.hardFloor = HardFloorVerdict{HardFloorVerdict::Category::production, "vercel --prod", "shop-web-prod",
                                       "vercel deploy --prod --yes --scope shop-team ./apps/web"};
    model.workingDirectory = "/home/dev/src/shop/apps/web";
    model.interactionState = PaneInteractionState{};
    model.interactionState->interaction = test::prompt(InteractionKind::approval, "Run vercel deploy --prod?", {});
    model.display.selectedItem = agentItem("p1", "shop-web", RollupStatus::blocked, "claude");
    auto *panel = new HardFloorConfirmView(nullptr);
    panel->set(*model.hardFloor, "claude", model.workingDirectory, true);
    auto *actions = new HardFloorActions(model, model);
    actions->set(*model.hardFloor, true, PaneInteractionPhase::idle);
    auto *shelfHolder = new QWidget;
    auto *shelfLayout = new QVBoxLayout(shelfHolder);
    shelfLayout->setContentsMargins(14, 10, 14, 10);
    shelfLayout->addWidget(actions);
    surface->focused()->setSlot(VadozFocusedSurface::Slot::focusedPaneContent, panel);
    surface->focused()->setSlot(VadozFocusedSurface::Slot::interactionActionShelf, shelfHolder);
    model.notify();
    const int blockedHeight =
        static_cast<int>(surface->focused()->contentHeight(420) + surface->focused()->shelfHeight(420));
    surface->resize(420, blockedHeight + 48);
    QApplication::processEvents();
    save(QStringLiteral("focused-hard-floor-approval.png"));
    EXPECT_FALSE(surface->focused()->findChild<QScrollBar *>()->isVisible()) << "sized to its measured height";
    EXPECT_FALSE(named<QPushButton>(surface.get(), "floor-approve")->isEnabled());
}

} // namespace
} // namespace velquin
