// The road of one question, on the real stack: a herdr session served by the stand-in over a real
// socket, polled, held in the pane store, judged by the agent tree and the attention policy, its
// waiting panes read and parsed into prompts, and kept current by the event stream across a
// server restart.

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/EventEnvelope.h"
#include "HerdrClient/Protocol/EventStream.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/ProtocolTestSupport.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Protocol/Subscription.h"
#include "HerdrClient/State/AgentTree.h"
#include "HerdrClient/State/AttentionPolicy.h"
#include "HerdrClient/State/AttentionSnapshot.h"
#include "HerdrClient/State/NeedsHumanSignal.h"
#include "HerdrClient/State/PiHarnessJournal.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Files/FilesTestSupport.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/HerdrStandIn.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::awaitTask;
using test::HerdrStandIn;
using test::Transport;

// The session of tests/fixtures/e2e/session-snapshot.json.
const std::string claudePane = "claude-1"; // blocked on a wizard question, owns worker-1
const std::string workerPane = "worker-1"; // blocked too, but only a worker
const std::string piPane = "pi-1";         // working, with the explicit ask "deploy-window"
const std::string codexPane = "codex-1";   // blocked on a command approval
const std::string shellPane = "shell-1";   // a plain shell, focused
const std::string askID = "deploy-window";

// The attention items this session raises.
const std::string askItem = "nh:pi-1:deploy-window";
const std::string claudeItem = "blocked:claude-1:1";
const std::string codexItem = "blocked:codex-1:1";

constexpr double grace = 30;

std::string e2eFixture(const std::string &name)
{
    const std::filesystem::path path = std::filesystem::path(VELQUIN_TEST_DATA_DIR) / "fixtures" / "e2e" / name;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot read the fixture " + path.string());
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Scripts what herdr shows in a pane, in the two forms the prompt reader asks for.
void showScreen(HerdrStandIn &standIn, const std::string &paneID, const std::string &screen)
{
    const std::string folder = "screens/" + screen;
    standIn.setPaneText(paneID, "detection", test::loadScreenFixture(folder + ".txt"), "text");
    // Codex draws no styling the reader needs; its plain screen stands in for the styled one.
    const std::string styled = screen.starts_with("codex/") ? folder + ".txt" : folder + ".ansi.txt";
    standIn.setPaneText(paneID, "visible", test::loadScreenFixture(styled), "ansi");
}

// The session as herdr serves it: the snapshot, the two waiting screens, and the pi agent's
// details file in the home folder the attention policy reads.
void scriptSession(HerdrStandIn &standIn, const std::filesystem::path &home)
{
    standIn.setSnapshot(JSONValue::parse(e2eFixture("session-snapshot.json")));
    showScreen(standIn, claudePane, "claude/wizard-question");
    showScreen(standIn, codexPane, "codex/approval");

    const std::filesystem::path asks = NeedsHumanSignal::asksDirectory(home);
    std::filesystem::create_directories(asks);
    fileTests::writePlainFile(asks / (askID + ".json"), e2eFixture("ask-deploy-window.json"));
}

Snapshot pollSnapshot(HerdrClient &client)
{
    const JSONValue reply = awaitTask(client.request("session.snapshot", JSONValue::Object{}), 10s);
    const JSONValue *snapshot = reply.member("snapshot");
    if (!snapshot)
        throw std::runtime_error("session.snapshot replied without a snapshot: " + reply.serialized());
    return Snapshot::decode(*snapshot);
}

std::vector<PaneInfo> panesOf(const StateStore &store)
{
    std::vector<PaneInfo> panes;
    for (const auto &[id, pane] : store.panes())
        panes.push_back(pane);
    return panes;
}

// One attention refresh as the session runtime does it for the local default session (no
// harness registry or journal in this session).
AttentionSnapshot evaluate(AttentionPolicy &policy, const StateStore &store, const Clock &clock)
{
    const std::vector<PaneInfo> panes = panesOf(store);
    const AgentTree tree(panes, "", true);
    return policy.evaluate(panes, tree, PiHarnessJournal(), clock, grace, true);
}

// "<id> <phase>" per item, so a whole list compares and prints at once.
std::vector<std::string> describe(const std::vector<AttentionItem> &items)
{
    std::vector<std::string> lines;
    for (const AttentionItem &item : items)
        lines.push_back(item.id() + " " + std::string(rawValue(item.phase())));
    return lines;
}

std::string readPane(HerdrClient &client, const PaneReadParams &params)
{
    const JSONValue reply = awaitTask(client.request("pane.read", asJSONValue(params)), 10s);
    const JSONValue *read = reply.member("read");
    if (!read)
        throw std::runtime_error("pane.read replied without a read: " + reply.serialized());
    return PaneReadResult::decode(*read).text;
}

// The label of the wizard tab drawn highlighted: the lowest styled line that reads as a tab bar
// and has a highlighted run.
std::optional<std::string> highlightedTab(const std::string &styledScreen)
{
    const std::vector<std::string> lines = text::splitAtLineFeeds(styledScreen);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (PromptClassifier::parseWizardSteps(*line, std::nullopt).empty())
            continue;
        if (std::optional<std::string> label = PromptClassifier::highlightedTabLabel(*line))
            return label;
    }
    return std::nullopt;
}

// Reads a waiting pane twice, as the prompt reader does: the detection text to parse and the
// visible screen with its colours for the highlighted tab.
PendingInteraction readPrompt(HerdrClient &client, const PaneInfo &pane)
{
    const PaneReadParams detection{
        .paneID = pane.paneID, .source = ReadSource::detection, .lines = {}, .format = {}, .stripAnsi = {}};
    const PaneReadParams visible{
        .paneID = pane.paneID, .source = ReadSource::visible, .lines = {}, .format = "ansi", .stripAnsi = false};
    const std::string detectionText = readPane(client, detection);
    const std::string styledText = readPane(client, visible);
    const ScreenAdapterInput input{.paneID = pane.paneID,
                                   .agentID = pane.agent,
                                   .detectionText = detectionText,
                                   .visibleANSIText = styledText,
                                   .paneRevision = pane.revision,
                                   .currentTabLabel = highlightedTab(styledText)};
    return ScreenAdapterRegistry::standard().parse(input);
}

std::vector<std::string> choiceLabels(const PendingInteraction &prompt)
{
    std::vector<std::string> labels;
    for (const InteractionChoice &choice : prompt.choices)
        labels.push_back(choice.label);
    return labels;
}

// The store's subscription list as the stream's thread reads it: the store belongs to the main
// thread, so the test copies the list over after every change instead of letting the stream
// call into the store.
class SubscriptionsMirror {
public:
    void update(std::vector<Subscription> list)
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->list = std::move(list);
    }
    SubscriptionsProvider provider() const
    {
        return [shared = m_shared] {
            const std::lock_guard lock(shared->mutex);
            return shared->list;
        };
    }

private:
    struct Shared {
        std::mutex mutex;
        std::vector<Subscription> list;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

JSONValue statusChange(const std::string &paneID, const std::string &status)
{
    return JSONValue::object({{"pane_id", paneID}, {"workspace_id", "w1"}, {"agent_status", status}});
}

// Takes the next element of the stream and applies it to the store, as the runtime does.
StateTransitionResult applyNextEvent(EventStream &stream, StateStore &store)
{
    const std::optional<JSONValue> element = awaitTask(stream.next(), 10s);
    if (!element)
        throw std::runtime_error("the event stream ended");
    const std::optional<EventEnvelope> event = EventEnvelope::from(*element);
    if (!event)
        throw std::runtime_error("not an event: " + element->serialized());
    EXPECT_EQ(event->event, "pane_agent_status_changed");
    return store.applyTransitions(*event);
}

class HerdrE2E : public testing::TestWithParam<Transport> {
protected:
    HerdrEndpoint endpoint() const { return test::endpointOf(standIn, GetParam()); }

    HerdrStandIn standIn;
    fileTests::TemporaryFolder home;
    test::FakeClock clock;
};

INSTANTIATE_TEST_SUITE_P(Transports, HerdrE2E, testing::Values(Transport::unixSocket, Transport::loopbackTCP),
                         test::transportName);

TEST_P(HerdrE2E, WalksTheRoadOfOneQuestion)
{
    scriptSession(standIn, home.path());
    HerdrClient client(endpoint(), 10.0);
    StateStore store(clock);
    AttentionPolicy policy(home.path());

    // --- The poll: a real session.snapshot, decoded and reconciled. -------------------------
    const Snapshot snapshot = pollSnapshot(client);
    ASSERT_EQ(snapshot.panes.size(), 5u);
    const StateTransitionResult transitions = store.reconcileTransitions(snapshot);
    EXPECT_EQ(transitions.newlyBlockedPaneIDs, (std::vector<std::string>{claudePane, codexPane, workerPane}));
    EXPECT_EQ(transitions.newlyFinishedPaneIDs, std::vector<std::string>{});
    EXPECT_EQ(store.focusedPaneID(), shellPane);

    // --- The tree: the worker answers to the Claude pane. -------------------------------------
    const AgentTree tree(panesOf(store), "", true);
    EXPECT_EQ(tree.roots(), (std::vector<std::string>{claudePane, codexPane, piPane, shellPane}));
    EXPECT_EQ(tree.children(claudePane), std::vector<std::string>{workerPane});

    // --- Attention at 0 s: the explicit ask alerts at once, the blocked roots wait. -----------
    const TimePoint start = clock.now();
    const AttentionSnapshot atStart = evaluate(policy, store, clock);
    EXPECT_EQ(describe(atStart.items),
              (std::vector<std::string>{claudeItem + " grace", codexItem + " grace", askItem + " alerted"}));
    EXPECT_EQ(describe(atStart.newlyAlerted), std::vector<std::string>{askItem + " alerted"});
    EXPECT_EQ(describe(atStart.inGrace()), (std::vector<std::string>{claudeItem + " grace", codexItem + " grace"}));
    // The blocked worker is no item of its own; it is counted under its root.
    EXPECT_EQ(atStart.hiddenChildAskCount, (std::map<std::string, std::int64_t>{{claudePane, 1}}));
    EXPECT_EQ(atStart.activeWorkers, (std::map<std::string, std::vector<std::string>>{{claudePane, {workerPane}}}));
    EXPECT_EQ(atStart.overallStatus, RollupStatus::blocked);
    // The ask carries its details file: read from the home folder, matched to the pane's token.
    const AttentionItem &ask = atStart.items.back();
    ASSERT_TRUE(std::holds_alternative<AttentionItem::ExplicitAsk>(ask.reason()));
    const NeedsHumanSignal &signal = std::get<AttentionItem::ExplicitAsk>(ask.reason()).signal;
    EXPECT_EQ(signal.q, "Which deploy window should I use for the release?");
    EXPECT_EQ(signal.options, (std::vector<std::string>{"Tonight at 22:00", "Tomorrow at 07:00"}));
    EXPECT_EQ(signal.rec, 1);
    EXPECT_EQ(signal.pane, piPane);
    EXPECT_EQ(ask.since(), start - 12s);

    // --- Attention at 30 s: both blocked roots have waited out the grace period. --------------
    clock.advance(30s);
    const AttentionSnapshot afterGrace = evaluate(policy, store, clock);
    EXPECT_EQ(describe(afterGrace.newlyAlerted),
              (std::vector<std::string>{claudeItem + " alerted", codexItem + " alerted"}));
    // Oldest first: the ask was raised 12 s before the panes were first seen blocked.
    EXPECT_EQ(describe(afterGrace.needsYou()),
              (std::vector<std::string>{askItem + " alerted", claudeItem + " alerted", codexItem + " alerted"}));
    EXPECT_EQ(describe(afterGrace.inGrace()), std::vector<std::string>{});

    // --- Reading the two waiting panes into prompts. ------------------------------------------
    const PendingInteraction claudePrompt = readPrompt(client, store.panes().at(claudePane));
    EXPECT_EQ(claudePrompt.evidence.providerID, "claude-screen");
    EXPECT_EQ(claudePrompt.evidence.agentID, "claude");
    EXPECT_EQ(claudePrompt.evidence.paneRevision, 41);
    EXPECT_EQ(claudePrompt.evidence.capturedText,
              text::normalizedNewlines(test::loadScreenFixture("screens/claude/wizard-question.txt")));
    EXPECT_EQ(claudePrompt.kind, InteractionKind::question);
    EXPECT_EQ(claudePrompt.title, "Which test suites should run before each deploy?");
    EXPECT_EQ(choiceLabels(claudePrompt), (std::vector<std::string>{"Unit tests", "Integration tests",
                                                                    "End-to-end tests", "Type something.", "Submit"}));
    EXPECT_EQ(claudePrompt.presentation.checkedChoiceIndexes, (std::vector<std::int64_t>{0, 2}));
    // Only the styled screen tells that the "Tests" tab is the current one: its escapes crossed
    // the socket intact.
    EXPECT_EQ(claudePrompt.presentation.activeStepIndex, 1);
    ASSERT_TRUE(claudePrompt.progress.has_value());
    EXPECT_EQ(claudePrompt.progress->current, 2);

    const PendingInteraction codexPrompt = readPrompt(client, store.panes().at(codexPane));
    EXPECT_EQ(codexPrompt.evidence.providerID, "codex-screen");
    EXPECT_EQ(codexPrompt.evidence.paneRevision, 7);
    EXPECT_EQ(codexPrompt.kind, InteractionKind::approval);
    EXPECT_EQ(codexPrompt.title, "Would you like to run the following command?");
    ASSERT_EQ(codexPrompt.choices.size(), 3u);
    EXPECT_EQ(codexPrompt.choices[0].shortcutKeys, std::vector<std::string>{"y"});
    EXPECT_EQ(codexPrompt.choices[1].shortcutKeys, std::vector<std::string>{"p"});
    EXPECT_EQ(codexPrompt.choices[2].shortcutKeys, std::vector<std::string>{"esc"});
    ASSERT_TRUE(codexPrompt.contentEvidence.has_value());
    ASSERT_TRUE(std::holds_alternative<InteractionCommandEvidence>(*codexPrompt.contentEvidence));
    EXPECT_EQ(std::get<InteractionCommandEvidence>(*codexPrompt.contentEvidence).command,
              "cargo test -p codex-core --test all -- --test-threads=4");

    // The reads went out as herdr is asked: detection with the pane and source alone, the
    // visible screen with its colours kept.
    const std::vector<HerdrStandIn::ReceivedRequest> reads = standIn.receivedRequests("pane.read");
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[0].params.serialized(), R"({"pane_id":"claude-1","source":"detection"})");
    EXPECT_EQ(reads[1].params.serialized(),
              R"({"format":"ansi","pane_id":"claude-1","source":"visible","strip_ansi":false})");
    for (const HerdrStandIn::ReceivedRequest &read : reads)
        EXPECT_EQ(read.transport, GetParam());

    // --- The fingerprint follows the screen. --------------------------------------------------
    EXPECT_EQ(readPrompt(client, store.panes().at(claudePane)).fingerprint(), claudePrompt.fingerprint());
    showScreen(standIn, claudePane, "claude/wizard-review");
    const PendingInteraction reviewPrompt = readPrompt(client, store.panes().at(claudePane));
    EXPECT_EQ(reviewPrompt.kind, InteractionKind::reviewSubmit);
    EXPECT_NE(reviewPrompt.fingerprint(), claudePrompt.fingerprint());

    // --- A status event takes the Codex pane's item away. -------------------------------------
    SubscriptionsMirror subscriptions;
    subscriptions.update(store.currentSubscriptions(true));
    std::unique_ptr<EventStream> stream = client.events(subscriptions.provider());
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    ASSERT_EQ(standIn.pushEvent("pane_agent_status_changed", statusChange(codexPane, "working")), 1u);
    EXPECT_EQ(applyNextEvent(*stream, store).newlyBlockedPaneIDs, std::vector<std::string>{});
    subscriptions.update(store.currentSubscriptions(true));
    clock.advance(1s);
    const AttentionSnapshot afterEvent = evaluate(policy, store, clock);
    EXPECT_EQ(describe(afterEvent.items), (std::vector<std::string>{claudeItem + " alerted", askItem + " alerted"}));
    EXPECT_EQ(describe(afterEvent.newlyAlerted), std::vector<std::string>{});

    // --- The stream survives a restart of the server. -----------------------------------------
    standIn.stop();
    ASSERT_TRUE(standIn.waitForNoSubscribers(10s));
    standIn.restart();
    ASSERT_TRUE(standIn.waitForSubscribers(1, 10s));
    const std::vector<HerdrStandIn::ReceivedRequest> subscribes = standIn.receivedRequests("events.subscribe");
    ASSERT_EQ(subscribes.size(), 2u);
    // The same panes, so the same subscriptions.
    EXPECT_EQ(subscribes[1].params.serialized(), subscribes[0].params.serialized());
    ASSERT_EQ(standIn.pushEvent("pane_agent_status_changed", statusChange(claudePane, "working")), 1u);
    EXPECT_EQ(applyNextEvent(*stream, store).newlyBlockedPaneIDs, std::vector<std::string>{});
    clock.advance(1s);
    const AttentionSnapshot afterRestart = evaluate(policy, store, clock);
    EXPECT_EQ(describe(afterRestart.items), std::vector<std::string>{askItem + " alerted"});
    // The worker is still blocked, but its root now has nothing of its own waiting.
    EXPECT_EQ(afterRestart.waitingWorkers(claudePane), std::vector<std::string>{workerPane});

    const test::Watchdog watchdog(10s, "stopping the event stream");
    stream.reset();
}

} // namespace
} // namespace velquin
