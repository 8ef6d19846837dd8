// Answering a prompt drawn by a real program in a terminal: the program runs in a tmux pane
// behind the tmux-backed herdr stand-in, and the answer goes through our client, the screen
// provider and the responder. The program records every byte it receives.

#include "HerdrClient/Actions/Actions.h"
#include "HerdrClient/Interaction/InteractionResponder.h"
#include "HerdrClient/Interaction/InteractionResponderError.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "support/AwaitTask.h"
#include "support/TmuxHerdr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::TmuxHerdr;

// The fixture runs this script with /bin/sh as the program in the pane; its two arguments are the
// record file and the redraw trigger.
const std::string agentScript = std::string(VELQUIN_TEST_DATA_DIR) + "/fixtures/tmux/approval-agent.sh";
// Typed after the answer: once it arrives, everything sent before it has arrived too.
const std::string sentinel = "#end";

using test::fileContent;
using test::printable;

// What a terminal program reads for the keys the planner names.
std::string terminalBytes(const InteractionResponsePlan &plan)
{
    // Byte sequences for the named keys; the arrows are three-byte escape sequences. The map is
    // static, so it is built on the first call and reused.
    static const std::map<std::string, std::string> named{
        {"enter", "\r"},  {"esc", "\x1b"},    {"tab", "\t"},       {"space", " "},
        {"up", "\x1b[A"}, {"down", "\x1b[B"}, {"right", "\x1b[C"}, {"left", "\x1b[D"},
    };
    std::string bytes;
    for (const InteractionResponseOperation &operation : plan.operations) {
        // Literal text goes in unchanged and in plan order, so text "ab" followed by the key
        // "enter" yields "ab\r".
        if (operation.kind() == InteractionResponseOperation::Kind::sendText) {
            bytes += operation.text();
            continue;
        }
        for (const std::string &key : operation.keys()) {
            const auto found = named.find(key);
            // A key without an entry stands for itself: a planned "1" adds the single byte "1",
            // while "down" adds ESC, "[" and "B".
            bytes += found != named.end() ? found->second : key;
        }
    }
    return bytes;
}

class TmuxInteraction : public testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, and googletest then leaves the test body out, so the bodies
    // may dereference herdr without checking it.
    void SetUp() override
    {
        if (!TmuxHerdr::tmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
        herdr.emplace();
        client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(herdr->socketPath()), 5.0);
        provider =
            std::make_shared<ScreenInteractionProvider>(client, PromptClassifier(ScreenAdapterRegistry::standard()));
        record = herdr->folder() + "/received";
        trigger = herdr->folder() + "/redraw";
    }

    // Starts the agent and waits until herdr has it blocked on its prompt.
    void startAgent()
    {
        // The record path is passed before the trigger path; the script receives them as its first
        // and second arguments.
        pane = herdr->createPane({"/bin/sh", agentScript, record, trigger});
        // The reported status and the drawn text are awaited separately, because a read of the
        // screen needs the prompt to be there and not just the blocked status. A pane that has no
        // snapshot yet counts as not blocked and is polled again.
        const bool blocked = TmuxHerdr::waitUntil([&] {
            const std::optional<JSONValue> info = herdr->snapshotPane(pane.paneID);
            return info && PaneInfo::decode(*info).agentStatus == AgentStatus::blocked;
        });
        ASSERT_TRUE(blocked) << herdr->screen(pane.paneID);
        ASSERT_TRUE(herdr->waitForScreen(pane.paneID, "1. Yes")) << herdr->screen(pane.paneID);
        // Dereferencing is fine here because the assertion on `blocked` has already left the
        // function if no snapshot was ever seen.
        const PaneInfo info = PaneInfo::decode(*herdr->snapshotPane(pane.paneID));
        ASSERT_EQ(info.agent, "claude");
    }

    // Reads the pane's current screen afresh through the provider, so calling it again after a
    // redraw gives the new prompt.
    PendingInteraction readPrompt()
    {
        return test::awaitTask(provider->interaction(pane.paneID, std::string("claude"), std::nullopt));
    }

    // Answers on the strength of `seen`, whatever the pane shows by now. The fingerprint comes
    // from that earlier read, which is how a test can present an outdated prompt.
    Task<InteractionResponseResult> answer(const PendingInteraction &seen, InteractionResponseIntent intent)
    {
        InteractionResponder responder(provider, Actions(client, nullptr), InteractionResponsePlanner(), 3, 100ms);
        return responder.respond(InteractionResponseRequest{.paneID = pane.paneID,
                                                            .agentID = std::string("claude"),
                                                            .paneRevision = std::nullopt,
                                                            .expectedFingerprint = seen.fingerprint(),
                                                            .intent = intent});
    }

    // Everything the agent received, once the sentinel typed after it has arrived.
    std::string receivedBeforeSentinel()
    {
        herdr->sendText(pane.paneID, sentinel);
        TmuxHerdr::waitUntil([&] {
            const std::string content = fileContent(record);
            return content.size() >= sentinel.size() && content.ends_with(sentinel);
        });
        // The result of the wait is not used; the file is read again, and a timeout surfaces in
        // the expectation below with the bytes that did arrive.
        const std::string content = fileContent(record);
        EXPECT_TRUE(content.ends_with(sentinel)) << printable(content);
        // Strips the four sentinel bytes from the end: "1#end" gives "1". Without the sentinel the
        // whole content is returned for the failure message.
        return content.ends_with(sentinel) ? content.substr(0, content.size() - sentinel.size()) : content;
    }

    // Declared ahead of the client and the provider, so it is destroyed after them and the
    // socket's owner outlives this fixture's references to its users.
    std::optional<TmuxHerdr> herdr;
    std::shared_ptr<HerdrClient> client;
    std::shared_ptr<ScreenInteractionProvider> provider;
    std::string record;
    std::string trigger;
    TmuxHerdr::Pane pane;
};

TEST_F(TmuxInteraction, ApprovingSendsExactlyThePlannedKeys)
{
    // An ASSERT inside startAgent returns from that helper alone, so this wrapper is what stops
    // the test when the agent never gets blocked.
    ASSERT_NO_FATAL_FAILURE(startAgent());
    const PendingInteraction seen = readPrompt();
    ASSERT_EQ(seen.kind, InteractionKind::approval) << herdr->screen(pane.paneID);
    ASSERT_TRUE(seen.capabilities.contains(InteractionCapability::approve));
    // The expected bytes come from a plan made here for the same prompt, so the test follows the
    // planner and does not hard-code a key.
    const std::string planned =
        terminalBytes(InteractionResponsePlanner().plan(InteractionResponseIntent::approve(), seen));
    // Guards the final comparison: with an empty plan, an answer that sent nothing would match it.
    ASSERT_FALSE(planned.empty());

    const InteractionResponseResult result = test::awaitTask(answer(seen, InteractionResponseIntent::approve()));

    EXPECT_EQ(result.validatedInteraction.fingerprint(), seen.fingerprint());
    EXPECT_EQ(printable(receivedBeforeSentinel()), printable(planned));
}

TEST_F(TmuxInteraction, APromptRedrawnAfterTheReadGetsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startAgent());
    const PendingInteraction seen = readPrompt();
    ASSERT_EQ(seen.kind, InteractionKind::approval) << herdr->screen(pane.paneID);

    // The temporary stream is destroyed at the end of this statement, so the byte is flushed and
    // the file closed before the wait for the redrawn prompt begins.
    std::ofstream(trigger).put('x');
    ASSERT_TRUE(herdr->waitForScreen(pane.paneID, "rm -rf build")) << herdr->screen(pane.paneID);
    // Confirms that the redraw changed the fingerprint; otherwise the refusal expected below would
    // have nothing to detect.
    ASSERT_NE(readPrompt().fingerprint(), seen.fingerprint());

    // The answer has to be refused as stale. Another error kind fails the expectation, and a
    // normal return reaches ADD_FAILURE.
    try {
        test::awaitTask(answer(seen, InteractionResponseIntent::approve()));
        ADD_FAILURE() << "the stale prompt was answered";
    } catch (const InteractionResponderError &error) {
        EXPECT_EQ(error.kind, InteractionResponderError::Kind::staleInteraction) << error.what();
    }
    EXPECT_EQ(printable(receivedBeforeSentinel()), "");
}

} // namespace
} // namespace velquin
