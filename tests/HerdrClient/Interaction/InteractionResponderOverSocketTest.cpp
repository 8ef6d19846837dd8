#include "HerdrClient/Interaction/InteractionResponder.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/HerdrStandIn.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using namespace enginetest;
using Reply = test::HerdrStandIn::Reply;

// One screen as herdr returns it: the plain detection text and the styled visible text.
struct Frame {
    std::string plain;
    std::string styled;
};

// Swaps the first occurrence only. A missing `from` records a test failure and returns the text
// untouched, so a fixture that lost the expected words is reported.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

Frame wizardQuestion()
{
    return {test::loadScreenFixture("screens/claude/wizard-question.txt"),
            test::loadScreenFixture("screens/claude/wizard-question.ansi.txt")};
}

// The second row's box ticked by its number, the cursor still on row 1.
Frame secondRowCheckedInPlace()
{
    Frame frame = wizardQuestion();
    frame.plain = replaced(frame.plain, "2. [ ]", "2. [\u2714]");
    frame.styled = replaced(frame.styled, "2. [ ]", "2. [\u2714]");
    return frame;
}

Frame wizardReview()
{
    return {test::loadScreenFixture("screens/claude/wizard-review.txt"),
            test::loadScreenFixture("screens/claude/wizard-review.ansi.txt")};
}

Frame working() { return {"\u23FA Setting up the pipeline\u2026\n", "\u23FA Setting up the pipeline\u2026\n"}; }

// herdr's pane.read over the socket: each visible read shows the next frame styled (the last one
// stays), and the detection read after it shows the same frame plain.
struct FrameScript {
    std::mutex mutex;
    std::deque<Frame> upcoming;
    Frame current;
};

void serveFrames(test::HerdrStandIn &standIn, std::vector<Frame> frames)
{
    // The handler outlives this function and owns the script through the shared pointer; copies of
    // the handler advance the same queue.
    auto script = std::make_shared<FrameScript>();
    script->upcoming.assign(frames.begin(), frames.end());
    standIn.setHandler("pane.read", [script](const JSONValue &params) -> Reply {
        std::lock_guard lock(script->mutex);
        const bool detection = *params.member("source")->stringValue() == "detection";
        // Only a visible read moves on. With frames A and B, three rounds of visible then
        // detection give A, A, B, B, B, B: the last screen repeats, which supplies the two equal
        // reads that settling looks for.
        if (!detection && !script->upcoming.empty()) {
            script->current = script->upcoming.front();
            script->upcoming.pop_front();
        }
        const std::string &text = detection ? script->current.plain : script->current.styled;
        return JSONValue::object(
            {{"read", JSONValue::object({{"text", text}, {"format", detection ? "text" : "ansi"}})}});
    });
}

// A screen that changes exactly between the two reads of one validation: the first read, whatever
// its source, shows `before`; every read after it shows `after`.
void changeAfterFirstRead(test::HerdrStandIn &standIn, Frame before, Frame after)
{
    auto reads = std::make_shared<std::atomic<int>>(0);
    standIn.setHandler("pane.read", [reads, before, after](const JSONValue &params) -> Reply {
        const bool detection = *params.member("source")->stringValue() == "detection";
        const Frame &shown = reads->fetch_add(1) == 0 ? before : after;
        const std::string &text = detection ? shown.plain : shown.styled;
        return JSONValue::object(
            {{"read", JSONValue::object({{"text", text}, {"format", detection ? "text" : "ansi"}})}});
    });
}

// Declaration order matters in this fixture: client takes its socket path from standIn, provider
// takes client and sleeper takes clock, so those they are built from come first.
class ResponderOverSocket : public testing::Test {
protected:
    test::HerdrStandIn standIn;
    std::shared_ptr<HerdrClient> client =
        std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()), 5.0);
    test::FakeClock clock;
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(clock);
    std::shared_ptr<ScreenInteractionProvider> provider =
        std::make_shared<ScreenInteractionProvider>(client, PromptClassifier(ScreenAdapterRegistry::standard()));
    PhaseLog phases;

    // What the user saw: a screen as the standard registry reads it, the question unless told.
    static PendingInteraction seen(const Frame &frame = wizardQuestion())
    {
        // Pane, agent and revision repeat what answer puts in its request, and the tab label comes
        // from the provider's own function, so the fingerprint can match a live read of the same
        // frame.
        const ScreenAdapterInput input{.paneID = "%1",
                                       .agentID = "claude",
                                       .detectionText = frame.plain,
                                       .visibleANSIText = frame.styled,
                                       .paneRevision = 4,
                                       .currentTabLabel = ScreenInteractionProvider::currentTabLabel(frame.styled)};
        return ScreenAdapterRegistry::standard().parse(input);
    }

    // Answers as a user who saw seenFrame, whatever the script serves now; a frame other than the
    // first one served makes the prompt stale. The fake sleeper drives the task to its end before
    // the local responder goes away.
    std::shared_ptr<Outcome<InteractionResponseResult>> answer(InteractionResponseIntent intent,
                                                               const Frame &seenFrame = wizardQuestion())
    {
        InteractionResponder responder(provider, Actions(client, nullptr, sleeper), InteractionResponsePlanner(), 8,
                                       160ms, sleeper);
        const InteractionResponseRequest request{.paneID = "%1",
                                                 .agentID = "claude",
                                                 .paneRevision = 4,
                                                 .expectedFingerprint = seen(seenFrame).fingerprint(),
                                                 .intent = intent};
        // The count of requests received so far fixes the phase's place in the log: a mark of 2
        // belongs after the two requests of the first screen read.
        auto onPhase = [this](InteractionResponsePhase phase) {
            phases.marks.push_back({standIn.receivedRequests().size(), phase});
        };
        auto outcome = drive(responder.respond(request, onPhase), *sleeper);
        EXPECT_TRUE(outcome->done);
        return outcome;
    }
};

// Choice 1 is drawn as row 2, so the key is 2 and no arrow key comes first. Validation takes the
// unticked frame, the first settling read the ticked one, and the second repeats it, which ends
// the watch.
TEST_F(ResponderOverSocket, TogglesARealClaudeCheckboxWithItsNumberWhereTheCursorStands)
{
    ASSERT_EQ(seen().presentation.mechanism, InteractionMechanism::multiSelect);
    ASSERT_EQ(seen().presentation.selectedChoiceIndex, 0);
    serveFrames(standIn, {wizardQuestion(), secondRowCheckedInPlace()});

    auto outcome = answer(InteractionResponseIntent::setChoice(1, true));

    ASSERT_TRUE(outcome->value) << "failed";
    EXPECT_EQ(transcript(standIn.receivedRequests(), phases),
              lines({{"[revalidating]"}, read(), {"[sending]", "keys 2", "[settling]"}, read(2)}));
    EXPECT_EQ(outcome->value->validatedInteraction, seen());
    ASSERT_TRUE(outcome->value->settledInteraction);
    // Only row 2 was edited into the frame, so 0 and 2 were ticked in the fixture already and 1 is
    // the toggle's addition.
    EXPECT_EQ(outcome->value->settledInteraction->presentation.checkedChoiceIndexes,
              (std::vector<std::int64_t>{0, 1, 2}));
}

// The same screen with a right-to-left override hidden in the second choice's label.
Frame withOverride(Frame frame)
{
    for (std::string *text : {&frame.plain, &frame.styled})
        *text = replaced(*text, "Integration tests", "Integration \u202Etests");
    return frame;
}

// The parsed label keeps the raw character, and the fingerprint differs from the plain screen's,
// while the display model swaps it for a visible code. Validation compares raw with raw, so
// showing the marker does not make the answer stale.
TEST_F(ResponderOverSocket, AChoiceWithAnOverrideShowsItsMarkerAndIsAnsweredAsRead)
{
    const PendingInteraction parsed = seen(withOverride(wizardQuestion()));
    ASSERT_EQ(parsed.choices.size(), seen().choices.size());
    EXPECT_EQ(parsed.choices[1].label, "Integration \u202Etests");
    EXPECT_EQ(InteractionDisplayModel(parsed).choices[1].label, "Integration \u27E8U+202E\u27E9tests");
    EXPECT_NE(parsed.fingerprint(), seen().fingerprint());
    serveFrames(standIn, {withOverride(wizardQuestion()), withOverride(secondRowCheckedInPlace())});

    auto outcome = answer(InteractionResponseIntent::setChoice(1, true), withOverride(wizardQuestion()));

    // The drawn fingerprint is the read's own, so the answer goes through with the plain screen's keys.
    ASSERT_TRUE(outcome->value) << "failed";
    EXPECT_EQ(transcript(standIn.receivedRequests(), phases),
              lines({{"[revalidating]"}, read(), {"[sending]", "keys 2", "[settling]"}, read(2)}));
    EXPECT_EQ(outcome->value->validatedInteraction, parsed);
}

// The question passes validation, right right moves to the review, two equal review reads earn the
// enter, and the working screen then repeats as the last frame. With a single review frame the
// second watching read would already show the working screen, and nothing would be confirmed.
TEST_F(ResponderOverSocket, SubmitsARealClaudeWizardThroughASteadyReviewScreen)
{
    serveFrames(standIn, {wizardQuestion(), wizardReview(), wizardReview(), working()});

    auto outcome = answer(InteractionResponseIntent::submit());

    ASSERT_TRUE(outcome->value) << "failed";
    EXPECT_EQ(transcript(standIn.receivedRequests(), phases), lines({{"[revalidating]"},
                                                                     read(),
                                                                     {"[sending]", "keys right right"},
                                                                     read(2),
                                                                     {"keys enter", "[settling]"},
                                                                     read(2)}));
    // The confirmation goes to the pane as its own request, after the second review read.
    const auto sends = standIn.receivedRequests("pane.send_keys");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].params, JSONValue::object({{"keys", JSONValue::array({"enter"})}, {"pane_id", "%1"}}));
}

// The user saw the question but the pane already shows the review, so the first read is enough to
// refuse. The log ends there, before the sending phase.
TEST_F(ResponderOverSocket, AStaleScreenSendsNothingAtAll)
{
    serveFrames(standIn, {wizardReview()});
    auto outcome = answer(InteractionResponseIntent::setChoice(1, true));
    const auto error = errorAs<InteractionResponderError>(*outcome);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, InteractionResponderError::Kind::staleInteraction);
    EXPECT_EQ(transcript(standIn.receivedRequests(), phases), lines({{"[revalidating]"}, read()}));
}

Frame unstyled(const char *path)
{
    const std::string text = test::loadScreenFixture(path);
    return {text, text};
}

// The same approval asking to run a destructive command instead.
Frame destructiveApproval()
{
    Frame frame = unstyled("screens/claude/bash-permission.txt");
    for (std::string *text : {&frame.plain, &frame.styled})
        *text = replaced(*text, "npm run test -- --coverage --testPathPattern=src/checkout", "rm -rf ~/projects");
    return frame;
}

// While the prompt the user answered is validated, another one takes its place after the first
// read and before the second.
struct ScreenChange {
    const char *name;
    Frame seen;
    Frame replacement;
    InteractionResponseIntent intent;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the struct's raw bytes.
void PrintTo(const ScreenChange &change, std::ostream *out) { *out << change.name; }

class ResponderScreenChange : public ResponderOverSocket, public testing::WithParamInterface<ScreenChange> {};

// The styled read comes first and still shows the old prompt; the detection read then shows the
// new one. The responder has to parse this mixed pair and refuse it, even though half of what it
// read is what the user saw.
TEST_P(ResponderScreenChange, AScreenChangedBetweenTheTwoReadsSendsNothing)
{
    const ScreenChange &change = GetParam();
    // With equal fingerprints there would be no change to detect and the test would prove nothing.
    ASSERT_NE(seen(change.seen).fingerprint(), seen(change.replacement).fingerprint());
    changeAfterFirstRead(standIn, change.seen, change.replacement);

    auto outcome = answer(change.intent, change.seen);

    const auto error = errorAs<InteractionResponderError>(*outcome);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, InteractionResponderError::Kind::staleInteraction);
    EXPECT_EQ(transcript(standIn.receivedRequests(), phases), lines({{"[revalidating]"}, read()}));
}

// The first two cases leave an approve pending while a destructive command appears, where a missed
// change would run it; the third changes the kind of prompt. GoogleTest needs the names to be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Replacements, ResponderScreenChange,
    testing::Values(ScreenChange{"commandBecomesDestructive", unstyled("screens/claude/bash-permission.txt"),
                                 destructiveApproval(), InteractionResponseIntent::approve()},
                    ScreenChange{"editBecomesCommand", unstyled("screens/claude/edit-approval.txt"),
                                 destructiveApproval(), InteractionResponseIntent::approve()},
                    ScreenChange{"questionBecomesReview", wizardQuestion(), wizardReview(),
                                 InteractionResponseIntent::selectChoice(0)}),
    [](const testing::TestParamInfo<ScreenChange> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
