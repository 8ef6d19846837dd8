/*
 * Checks a hotkey press in two halves: choosing an effect from a context, and carrying that effect
 * out on a model. A table feeds contexts and actions to `planHotKey`; later tests use
 * `hotKeyContextOf` to read a context from a model and `carryOutHotKey` to run effects against it.
 * `RecordingModel` serves both ends: its plain fields answer the reads, and its operations log
 * what was called. Operations that act on a prompt also take a `DrawnPrompt` saying which prompt
 * the press answers, and the last two tests check where that binding comes from.
 */
#include "VelquinApp/Alerts/HotKeyPlan.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

using Action = AgentHotKey::Action;
using Kind = AgentHotKey::Action::Kind;
using Effect = HotKeyEffect::Kind;
using Surface = HotKeyContext::Surface;

// Two agents of one session; `id()` joins the parts with a slash, as in the "s1/%1" expected
// further down.
const AgentRef a{"s1", "%1"};
const AgentRef b{"s1", "%2"};

// Builds an expected effect, with fields a row doesn't name left at zero or empty. The arguments
// are positional, so a row that needs only a delta passes index 0 first:
// `effect(Effect::navigateStep, a, 0, 1)` is one step forward.
HotKeyEffect effect(Effect kind, std::optional<AgentRef> agent = std::nullopt, std::int64_t index = 0, int delta = 0,
                    std::string key = {})
{
    HotKeyEffect result = HotKeyEffect::make(kind, std::move(agent));
    result.index = index;
    result.delta = delta;
    result.key = std::move(key);
    return result;
}

// The defaults describe a blocked agent with nothing typed, so a row spells out status or reply
// only where it differs. `capturingShortcut` is not set here; `capturing()` does that itself.
HotKeyContext context(Surface surface, std::optional<AgentRef> selected, std::vector<AgentRef> needsYou,
                      std::optional<RollupStatus> status = RollupStatus::blocked, bool replyEmpty = true)
{
    HotKeyContext c;
    c.surface = surface;
    c.selected = std::move(selected);
    c.needsYou = std::move(needsYou);
    c.selectedStatus = status;
    c.replyTextEmpty = replyEmpty;
    return c;
}

struct PlanCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only characters
    // GoogleTest accepts in a name.
    const char *name;
    HotKeyContext context;
    Action action;
    HotKeyEffect expected;
};

class HotKeyPlanning : public testing::TestWithParam<PlanCase> {};

TEST_P(HotKeyPlanning, DecidesBySurfaceSelectionWaitingAgentsAndAction)
{
    EXPECT_EQ(planHotKey(GetParam().context, GetParam().action), GetParam().expected);
}

// Apart from the flag this is the context of the "Approve" row, so an ignored press there can only
// be due to the recording.
HotKeyContext capturing()
{
    HotKeyContext c = context(Surface::focusedCard, a, {a});
    c.capturingShortcut = true;
    return c;
}

// Neighbouring rows differ in little, so each pair shows what decides. While collapsed without a
// selection, exactly one waiting agent is opened, while none or two lead to the overview. In the
// overview a selection wins over the waiting list: with `b` selected and `a` waiting, `b` opens.
// Arrow and step keys need a blocked pane while no card is focused, yet work on a working pane
// once one is. On a focused card the send key picks the recommended answer only when the agent is
// blocked and nothing is typed; otherwise it replies.
INSTANTIATE_TEST_SUITE_P(
    Table, HotKeyPlanning,
    testing::Values(
        PlanCase{"IgnoredWhileRecording", capturing(), Action::of(Kind::approve), effect(Effect::ignore)},
        // Collapsed or overview: a press opens a card instead of acting.
        PlanCase{"CollapsedOneWaitingOpensIt", context(Surface::collapsed, std::nullopt, {a}),
                 Action::of(Kind::sendRecommended), effect(Effect::openWaiting, a)},
        PlanCase{"CollapsedTwoWaitingShowsOverview", context(Surface::collapsed, std::nullopt, {a, b}),
                 Action::of(Kind::sendRecommended), effect(Effect::showOverview)},
        PlanCase{"CollapsedNoneWaitingShowsOverview", context(Surface::collapsed, std::nullopt, {}), Action::pick(0),
                 effect(Effect::showOverview)},
        PlanCase{"OverviewWithSelectionOpensIt", context(Surface::overview, b, {a}), Action::of(Kind::approve),
                 effect(Effect::openSelected, b)},
        // The arrow keys act unseen only on a blocked selected pane.
        PlanCase{"CollapsedMoveDownSendsDown", context(Surface::collapsed, a, {a}), Action::of(Kind::arrowDown),
                 effect(Effect::sendRawKey, a, 0, 0, "down")},
        PlanCase{"OverviewNextStepNavigates", context(Surface::overview, a, {a}), Action::of(Kind::nextStep),
                 effect(Effect::navigateStep, a, 0, 1)},
        PlanCase{"CollapsedArrowOnWorkingPaneIgnored", context(Surface::collapsed, a, {}, RollupStatus::working),
                 Action::of(Kind::arrowUp), effect(Effect::ignore)},
        PlanCase{"CollapsedArrowWithoutSelectionIgnored", context(Surface::collapsed, std::nullopt, {a}, std::nullopt),
                 Action::of(Kind::previousStep), effect(Effect::ignore)},
        // A focused card acts on its selection.
        PlanCase{"PickThreeAnswersIndexTwo", context(Surface::focusedCard, a, {a}), Action::pick(2),
                 effect(Effect::answer, a, 2)},
        // With nothing typed it never falls to the empty reply: the recommended answer goes, or the
        // card says why none can.
        PlanCase{"SendRecommended", context(Surface::focusedCard, a, {a}), Action::of(Kind::sendRecommended),
                 effect(Effect::answerRecommended, a)},
        PlanCase{"SendRecommendedWithTypedTextReplies",
                 context(Surface::focusedCard, a, {a}, RollupStatus::blocked, false), Action::of(Kind::sendRecommended),
                 effect(Effect::reply, a)},
        PlanCase{"SendRecommendedToIdleAgentReplies", context(Surface::focusedCard, a, {}, RollupStatus::idle),
                 Action::of(Kind::sendRecommended), effect(Effect::reply, a)},
        PlanCase{"SendRecommendedWithoutSelectionOpensTheWaitingOne", context(Surface::focusedCard, std::nullopt, {b}),
                 Action::of(Kind::sendRecommended), effect(Effect::openWaiting, b)},
        PlanCase{"OtherKeysWithoutSelectionIgnored", context(Surface::focusedCard, std::nullopt, {b}),
                 Action::of(Kind::approve), effect(Effect::ignore)},
        PlanCase{"PreviousStep", context(Surface::focusedCard, a, {a}, RollupStatus::working),
                 Action::of(Kind::previousStep), effect(Effect::navigateStep, a, 0, -1)},
        PlanCase{"MoveUpOnAFocusedCard", context(Surface::focusedCard, a, {}, RollupStatus::working),
                 Action::of(Kind::arrowUp), effect(Effect::sendRawKey, a, 0, 0, "up")},
        PlanCase{"Approve", context(Surface::focusedCard, a, {a}), Action::of(Kind::approve),
                 effect(Effect::approve, a)},
        PlanCase{"Deny", context(Surface::focusedCard, a, {a}), Action::of(Kind::deny), effect(Effect::deny, a)}),
    [](const testing::TestParamInfo<PlanCase> &info) { return info.param.name; });

// Stands in for the vadoz view model: its reads and the operations a press ends in.
struct RecordingModel {
    // Not owned. Only the context test sets it; the tests that carry out effects leave it null.
    Settings *settingsObject = nullptr;
    VadozPresentation presentationValue = VadozPresentation::compact();
    std::optional<AgentRef> selection;
    std::vector<AgentRef> waiting;
    std::string reply;
    std::optional<RollupStatus> status;
    // Kept in call order, because opening a waiting agent must clear the gone card before
    // selecting the pane.
    std::vector<std::string> calls;

    // The struct has no base class, so the code under test reaches it as a template argument, and
    // the names and signatures here must fit the calls made there.
    Settings *settings() const { return settingsObject; }
    const VadozPresentation &presentation() const { return presentationValue; }
    std::optional<AgentRef> selected() const { return selection; }
    std::vector<AgentRef> needsYouRefs() const { return waiting; }
    std::string replyText() const { return reply; }
    std::optional<RollupStatus> selectedStatus() const { return status; }

    // Takes only `std::nullopt`, so a press can clear the gone card, but code that tried to set
    // one would not compile.
    void setGoneCard(std::nullopt_t) { calls.push_back("clearGoneCard"); }
    void selectPane(AgentRef agent) { calls.push_back("selectPane " + agent.id()); }
    void showOverview() { calls.push_back("showOverview"); }
    // The two prompt sources are kept apart so a test can tell which one a binding was taken from.
    const std::optional<DrawnPrompt> &hotKeyPrompt() const { return drawn; }
    DrawnPrompt shownPrompt() const { return live; }
    // Like the other operations on a prompt, it logs one call and one binding, so the two lists
    // stay in step for them. Selecting a pane or showing the overview adds a call but no binding.
    void answerSelected(std::int64_t index, DrawnPrompt bound)
    {
        calls.push_back("answerSelected " + std::to_string(index));
        bindings.push_back(std::move(bound));
    }
    void answerRecommendedSelected(DrawnPrompt bound)
    {
        calls.push_back("answerRecommendedSelected");
        bindings.push_back(std::move(bound));
    }
    void replySelected(DrawnPrompt bound)
    {
        calls.push_back("replySelected");
        bindings.push_back(std::move(bound));
    }
    void navigateStep(int delta, DrawnPrompt bound)
    {
        calls.push_back("navigateStep " + std::to_string(delta));
        bindings.push_back(std::move(bound));
    }
    void sendRawKeysSelected(std::vector<std::string> keys, DrawnPrompt bound)
    {
        // Only the first key is logged; `at` throws on an empty list, which fails the test instead
        // of passing unnoticed.
        calls.push_back("sendRawKeysSelected " + keys.at(0));
        bindings.push_back(std::move(bound));
    }
    void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt bound)
    {
        // Any intent but approve is logged as "respond other", which no row expects, so a wrong
        // intent shows up as a mismatch.
        calls.push_back(intent == InteractionResponseIntent::approve() ? "respond approve" : "respond other");
        bindings.push_back(std::move(bound));
    }
    void denySelected(DrawnPrompt bound)
    {
        calls.push_back("denySelected");
        bindings.push_back(std::move(bound));
    }

    // What the card drew at the last change, the selected agent's prompt now, and what each press
    // said it answers.
    std::optional<DrawnPrompt> drawn;
    DrawnPrompt live;
    std::vector<DrawnPrompt> bindings;
};

TEST(HotKeyModel, ContextIsReadFromTheModel)
{
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    RecordingModel model;
    model.settingsObject = &settings;
    model.presentationValue = VadozPresentation::overview();
    model.selection = a;
    model.waiting = {a, b};
    // A reply of nothing but whitespace must count as empty, while " ok " below must not.
    model.reply = " \n\t";
    model.status = RollupStatus::working;
    HotKeyContext read = hotKeyContextOf(model);
    EXPECT_EQ(read.surface, Surface::overview);
    EXPECT_EQ(read.selected, a);
    EXPECT_EQ(read.needsYou, (std::vector<AgentRef>{a, b}));
    EXPECT_TRUE(read.replyTextEmpty);
    EXPECT_EQ(read.selectedStatus, RollupStatus::working);
    EXPECT_FALSE(read.capturingShortcut);

    model.reply = " ok ";
    settings.setIsCapturingShortcut(true);
    // The context is a snapshot, so it has to be read again after the model and settings change.
    read = hotKeyContextOf(model);
    EXPECT_FALSE(read.replyTextEmpty);
    EXPECT_TRUE(read.capturingShortcut);
}

TEST(HotKeyModel, EachEffectEndsInOneModelOperation)
{
    // The ignored effect must leave the log empty, and opening a waiting agent is the one row with
    // two calls.
    const std::vector<std::pair<HotKeyEffect, std::vector<std::string>>> rows = {
        {effect(Effect::ignore), {}},
        {effect(Effect::openSelected, a), {"selectPane s1/%1"}},
        {effect(Effect::openWaiting, b), {"clearGoneCard", "selectPane s1/%2"}},
        {effect(Effect::showOverview), {"showOverview"}},
        {effect(Effect::answer, a, 2), {"answerSelected 2"}},
        {effect(Effect::answerRecommended, a), {"answerRecommendedSelected"}},
        {effect(Effect::reply, a), {"replySelected"}},
        {effect(Effect::navigateStep, a, 0, -1), {"navigateStep -1"}},
        {effect(Effect::sendRawKey, a, 0, 0, "down"), {"sendRawKeysSelected down"}},
        {effect(Effect::approve, a), {"respond approve"}},
        {effect(Effect::deny, a), {"denySelected"}},
    };
    const DrawnPrompt shown{.agent = a, .fingerprint = InteractionFingerprint{"drawn"}};
    for (const auto &[planned, expected] : rows) {
        // A fresh model per row keeps calls of earlier effects out of the comparison.
        RecordingModel model;
        // `live` stays empty, so a binding equal to `shown` can only have come from the drawn
        // prompt. That holds for the raw arrow key too, which uses the live prompt only when
        // nothing is drawn.
        model.drawn = shown;
        carryOutHotKey(model, planned);
        EXPECT_EQ(model.calls, expected);
        // Every press that acts on a prompt answers the one the card drew.
        for (const DrawnPrompt &bound : model.bindings)
            EXPECT_EQ(bound, shown) << expected.front();
    }
}

TEST(HotKeyModel, WithNothingDrawnOnlyTheArrowKeysReachThePrompt)
{
    const DrawnPrompt live{.agent = a, .fingerprint = InteractionFingerprint{"live"}};
    RecordingModel model;
    // `drawn` stays empty, as when no card has been drawn. Approve then binds to an empty prompt,
    // while the arrow key falls back to this one.
    model.live = live;
    carryOutHotKey(model, effect(Effect::approve, a));
    carryOutHotKey(model, effect(Effect::sendRawKey, a, 0, 0, "down"));
    // Asserted, since the lines below index both entries.
    ASSERT_EQ(model.bindings.size(), 2u);
    EXPECT_EQ(model.bindings[0], DrawnPrompt{}) << "an empty binding matches no selected agent";
    EXPECT_EQ(model.bindings[1], live) << "the collapsed vadoz's arrow keys move through the terminal's prompt";
}

} // namespace
} // namespace velquin
