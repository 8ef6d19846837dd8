/*
 * Checks that a dry run judges a response against a fresh read of the pane and never delivers it.
 * A test sets the screen a fake pane shows, reads the prompt once as the caller would, then runs
 * the runner with that prompt's fingerprint. A matching fingerprint leads to the planner, which
 * gives a plan or a refusal; a different one ends as stale before any plan is reported. The
 * scripted sender keeps the record of requests, so it must be cleared between the caller's read
 * and the run for the count of reads to mean anything.
 */
#include "HerdrClient/Capture/InteractionDryRunner.h"

#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "support/AwaitTask.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

struct Screen {
    std::string detection;
    // Stays empty when a screen has no styled capture; the fake pane then fails the visible read
    // instead of answering with blank text.
    std::optional<std::string> visible;
};

Screen screen(const char *detectionPath, const char *visiblePath = nullptr)
{
    Screen loaded{.detection = test::loadScreenFixture(detectionPath), .visible = std::nullopt};
    if (visiblePath)
        loaded.visible = test::loadScreenFixture(visiblePath);
    return loaded;
}

// A pane whose screen the test can change between reads, behind the real screen provider. Every
// request reaches the scripted sender, so anything but reads would show up in its record.
class Pane {
public:
    // The handler captures this and looks at shown on each request, so assigning shown changes the
    // next read. A copied or moved Pane would share a sender that still answers from the first
    // object.
    Pane()
        : sender(std::make_shared<test::ScriptedRequestSender>()),
          provider(
              std::make_shared<ScreenInteractionProvider>(sender, PromptClassifier(ScreenAdapterRegistry::standard())))
    {
        sender->setHandler("pane.read", [this](const JSONValue &params) {
            const bool visible = *params.member("source")->stringValue() == "visible";
            // Only the visible source fails here. The detection text is still served, and the
            // tests with no styled capture rely on a prompt being read from that alone.
            if (visible && !shown.visible)
                throw HerdrError::api("unavailable", "no visible text");
            JSONValue::Object read{{"text", visible ? *shown.visible : shown.detection}};
            if (visible)
                read.emplace("format", "ansi");
            return JSONValue::object({{"read", JSONValue(std::move(read))}});
        });
    }

    // The prompt the screen shows now, as a caller would have read it.
    PendingInteraction readNow(std::optional<std::string> agentID = "claude",
                               std::optional<std::uint64_t> revision = 41)
    {
        PendingInteraction read = test::awaitTask(provider->interaction("%5", std::move(agentID), revision));
        // Drops the two reads made by this call. Without it a later run would show four pane.read
        // entries and expectOnlyReads would fail.
        sender->clearRecord();
        return read;
    }

    // Declared before provider because the constructor passes the sender on, and members are
    // initialised in declaration order.
    std::shared_ptr<test::ScriptedRequestSender> sender;
    std::shared_ptr<ScreenInteractionProvider> provider;
    Screen shown;
};

InteractionDryRunRequest requestFor(const PendingInteraction &seen, InteractionResponseIntent intent)
{
    return {.paneID = "%5",
            .agentID = "claude",
            .paneRevision = 41,
            .expectedFingerprint = seen.fingerprint(),
            .intent = std::move(intent)};
}

// Compares the whole list of methods, so a third request or one of another kind fails as surely as
// a missing read. One prompt costs two reads, one for each text source.
void expectOnlyReads(const test::ScriptedRequestSender &sender)
{
    EXPECT_EQ(sender.methods(), (std::vector<std::string>{"pane.read", "pane.read"}));
    for (const auto &request : sender.requests())
        EXPECT_EQ(*request.params.member("pane_id")->stringValue(), "%5");
}

TEST(InteractionDryRunner, MatchingPromptGivesThePlannerOutcomeAndSendsNothing)
{
    struct Case {
        const char *name;
        InteractionResponseIntent intent;
        InteractionDryRunStatus status;
        std::optional<std::string> refusal;
    };
    // The refused cases fail for two reasons: choice 99 is a supported kind of intent with an
    // index outside the list, while navigation and typed text do not fit an approval at all.
    const Case cases[] = {
        {"approve", InteractionResponseIntent::approve(), InteractionDryRunStatus::planned, std::nullopt},
        {"deny", InteractionResponseIntent::deny(), InteractionDryRunStatus::planned, std::nullopt},
        {"choice beyond the list", InteractionResponseIntent::selectChoice(99), InteractionDryRunStatus::refused,
         "invalid_choice"},
        {"step navigation on an approval", InteractionResponseIntent::navigateNext(), InteractionDryRunStatus::refused,
         "unsupported_intent"},
        {"typed text on an approval", InteractionResponseIntent::submitText("yes"), InteractionDryRunStatus::refused,
         "unsupported_intent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Pane pane;
        pane.shown = screen("screens/claude/bash-permission.txt");
        const PendingInteraction seen = pane.readNow();
        // The expected refusals hold only for an approval, so a fixture of another kind must stop
        // the test here.
        ASSERT_EQ(seen.kind, InteractionKind::approval);
        const InteractionDryRunner runner(pane.provider);

        const InteractionDryRunResult result = test::awaitTask(runner.run(requestFor(seen, c.intent)));

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.refusal, c.refusal);
        // Holds for the refused cases too: refusal means the prompt is still the one seen but the
        // intent cannot be answered on it, which keeps it distinct from stale.
        EXPECT_TRUE(result.identityMatched());
        EXPECT_EQ(result.expectedFingerprint, seen.fingerprint());
        EXPECT_EQ(result.freshInteraction, seen);
        // The expected plan comes from the planner itself, so this pins agreement between the two
        // and not particular keystrokes.
        if (c.status == InteractionDryRunStatus::planned)
            EXPECT_EQ(result.plan, InteractionResponsePlanner().plan(c.intent, seen));
        else
            EXPECT_EQ(result.plan, std::nullopt);
        expectOnlyReads(*pane.sender);
    }
}

TEST(InteractionDryRunner, ChangedPromptIsStaleEvenWhenTheIntentWouldPlanOnTheNewOne)
{
    Pane pane;
    pane.shown = screen("screens/claude/wizard-question.txt", "screens/claude/wizard-question.ansi.txt");
    const PendingInteraction seen = pane.readNow();
    // Replaces the whole Screen, so the styled text of the wizard goes away with its detection
    // text.
    pane.shown = screen("screens/claude/bash-permission.txt");
    const PendingInteraction now = pane.readNow();
    ASSERT_NE(seen.fingerprint(), now.fingerprint());
    // Shows that approve has a plan on the new prompt. A stale result can then come only from the
    // changed fingerprint, not from an intent the planner would have refused anyway.
    ASSERT_NO_THROW(InteractionResponsePlanner().plan(InteractionResponseIntent::approve(), now));

    const InteractionDryRunner runner(pane.provider);
    const auto request = requestFor(seen, InteractionResponseIntent::approve());
    const InteractionDryRunResult result = test::awaitTask(runner.run(request));

    // A stale result keeps the fingerprint the caller sent but carries the prompt now on screen,
    // so the caller can see what replaced it.
    const InteractionDryRunResult expected{.status = InteractionDryRunStatus::stale,
                                           .expectedFingerprint = seen.fingerprint(),
                                           .freshInteraction = now,
                                           .plan = std::nullopt,
                                           .refusal = "stale_interaction"};
    EXPECT_EQ(result, expected);
    EXPECT_FALSE(result.identityMatched());
    expectOnlyReads(*pane.sender);
}

TEST(InteractionDryRunner, HandsTheRequestsPaneAgentAndRevisionToTheRead)
{
    Pane pane;
    pane.shown = screen("screens/codex/approval.txt");
    const PendingInteraction seen = pane.readNow("codex", 7);
    const InteractionDryRunner runner(pane.provider);
    // Written out because requestFor fixes the agent to claude and the revision to 41. With codex
    // and 7, a runner that dropped or replaced either value would give a different prompt.
    InteractionDryRunRequest request{.paneID = "%5",
                                     .agentID = "codex",
                                     .paneRevision = 7,
                                     .expectedFingerprint = seen.fingerprint(),
                                     .intent = InteractionResponseIntent::approve()};

    const InteractionDryRunResult result = test::awaitTask(runner.run(request));

    EXPECT_EQ(result.freshInteraction, seen);
    EXPECT_EQ(result.freshInteraction.evidence.providerID, "codex-screen");
    EXPECT_EQ(result.freshInteraction.evidence.paneRevision, 7);
    EXPECT_EQ(result.status, InteractionDryRunStatus::planned);
    expectOnlyReads(*pane.sender);
}

TEST(InteractionDryRunner, UnreadablePaneFailsWithTheProvidersError)
{
    Pane pane;
    // One failure is scripted for each of the two reads. They are equal, so the expected error is
    // the same whichever read reports it.
    pane.sender->fail("pane.read", HerdrError::api("pane_not_found", "no pane %5"));
    pane.sender->fail("pane.read", HerdrError::api("pane_not_found", "no pane %5"));
    const InteractionDryRunner runner(pane.provider);
    // No prompt can be read from this pane, so one is built by hand. It only supplies a
    // fingerprint, and the run fails before that could matter.
    const auto request = requestFor(
        PendingInteraction{.paneID = "%5",
                           .interactionID = {},
                           .kind = InteractionKind::unknown,
                           .title = {},
                           .header = {},
                           .body = {},
                           .progress = {},
                           .choices = {},
                           .steps = {},
                           .presentation = InteractionPresentation({}, {}, {}, InteractionMechanism::manual, {}),
                           .capabilities = {},
                           .evidence = {.source = InteractionSourceKind::screen,
                                        .providerID = "claude-screen",
                                        .agentID = "claude",
                                        .paneRevision = {},
                                        .confidence = InteractionConfidence::fallback,
                                        .capturedText = {}},
                           .contentEvidence = {},
                           .userPromptContext = {},
                           .safetyState = InteractionSafetyState::fresh},
        InteractionResponseIntent::approve());
    try {
        test::awaitTask(runner.run(request));
        FAIL() << "the run should fail";
    } catch (const HerdrError &error) {
        EXPECT_EQ(error, HerdrError::api("pane_not_found", "no pane %5"));
    }
    // Both reads are sent even though each of them fails.
    EXPECT_EQ(pane.sender->methods(), (std::vector<std::string>{"pane.read", "pane.read"}));
}

TEST(InteractionDryRunner, FinishesWhenReleasedWhileTheReadIsInFlight)
{
    Pane pane;
    pane.shown = screen("screens/claude/bash-permission.txt");
    const PendingInteraction seen = pane.readNow();
    // Must come after readNow, which would otherwise be the call that waits at the gate.
    const auto gate = pane.sender->holdNext("pane.read");
    auto runner = std::make_unique<InteractionDryRunner>(pane.provider);
    Task<InteractionDryRunResult> running = runner->run(requestFor(seen, InteractionResponseIntent::deny()));
    // The runner dies while its task is waiting, and the temporary request died at the end of the
    // previous statement. The task must therefore own whatever it uses after the read.
    runner.reset();
    // One read is parked at the gate and the runner is already gone, so the answer can only arrive
    // after the release.
    ASSERT_EQ(gate->reached(), 1u);
    gate->open();

    const InteractionDryRunResult result = test::awaitTask(std::move(running));

    EXPECT_EQ(result.status, InteractionDryRunStatus::planned);
    EXPECT_EQ(result.plan, InteractionResponsePlanner().plan(InteractionResponseIntent::deny(), seen));
    expectOnlyReads(*pane.sender);
}

// The null is caught on construction, so it cannot wait until the first run to show up.
TEST(InteractionDryRunner, RefusesANullProvider) { EXPECT_THROW(InteractionDryRunner(nullptr), std::invalid_argument); }

TEST(InteractionDryRunStatus, RawTextsRoundTripAndOthersGiveNoValue)
{
    const std::pair<InteractionDryRunStatus, const char *> cases[] = {
        {InteractionDryRunStatus::planned, "planned"},
        {InteractionDryRunStatus::stale, "stale"},
        {InteractionDryRunStatus::refused, "refused"},
    };
    for (const auto &[status, text] : cases) {
        EXPECT_EQ(rawValue(status), text);
        EXPECT_EQ(interactionDryRunStatusFromRawValue(text), status);
    }
    // Matching is exact: case counts, a trailing space is not trimmed, and the refusal code
    // stale_interaction is not the text of the stale status.
    for (const char *other : {"Planned", "", "stale_interaction", "refused "})
        EXPECT_EQ(interactionDryRunStatusFromRawValue(other), std::nullopt) << other;
}

} // namespace
} // namespace velquin
