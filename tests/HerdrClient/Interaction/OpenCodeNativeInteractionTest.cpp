/*
 * Tests the path from a pane blocked on a permission to the reply sent to the OpenCode server. The
 * registry turns a pane's tokens into an endpoint and a session; the provider reads the server's
 * pending permissions and messages and builds a prompt from them; the responder reads again,
 * compares fingerprints, posts the reply and reads once more to see what is left. The routed
 * classes choose between this native path and the screen, which is played by fakes that record the
 * panes they are asked about. The fake server's request log shows what was really sent.
 */
#include "HerdrClient/Interaction/OpenCodeHTTPClient.h"
#include "HerdrClient/Interaction/OpenCodeNativeInteractionProvider.h"
#include "HerdrClient/Interaction/OpenCodeNativeInteractionResponder.h"
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"
#include "HerdrClient/Interaction/RoutedInteractionProvider.h"
#include "HerdrClient/Interaction/RoutedInteractionResponder.h"

#include "support/AwaitTask.h"
#include "support/FakeOpenCodeServer.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <limits>

namespace velquin {
namespace {

using test::awaitTask;
using test::FakeOpenCodeServer;

// Only the ID and the tokens matter to these tests. Without tokens the registry has no descriptor
// for the pane, so the pane belongs to the screen.
PaneInfo pane(std::string paneID, std::optional<std::map<std::string, std::string>> tokens)
{
    return PaneInfo{.paneID = std::move(paneID),
                    .terminalID = "t",
                    .workspaceID = "w",
                    .tabID = "tab",
                    .focused = false,
                    .agentStatus = AgentStatus::blocked,
                    .revision = 1,
                    .agent = "opencode",
                    .displayAgent = std::nullopt,
                    .customStatus = std::nullopt,
                    .label = std::nullopt,
                    .title = std::nullopt,
                    .cwd = std::nullopt,
                    .foregroundCwd = std::nullopt,
                    .scroll = std::nullopt,
                    .tokens = std::move(tokens)};
}

// The provider ID "fake-screen" is the mark by which the routing tests recognise a prompt that
// came from the fake and not from the native provider.
PendingInteraction screenPrompt(std::string paneID)
{
    return PendingInteraction{
        .paneID = std::move(paneID),
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = "screen",
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = {},
        .steps = {},
        .presentation =
            InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::manual, std::nullopt),
        .capabilities = {},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "fake-screen",
                                        .agentID = std::nullopt,
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// Stands in for the screen reader. The override is an ordinary function and not a coroutine, so
// the pane is recorded at the moment of the call, whether or not the returned task is ever
// awaited.
class ScreenProviderFake final : public InteractionProviding {
public:
    Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string>,
                                         std::optional<std::uint64_t>) override
    {
        // The ID has to be copied into the log before the next line moves it away.
        reads.push_back(paneID);
        return make(std::move(paneID));
    }
    std::vector<std::string> reads;

private:
    // A static coroutine that takes its argument by value: the string lives in the coroutine's own
    // frame and nothing refers back to the fake, so the task does not depend on the fake's
    // lifetime.
    static Task<PendingInteraction> make(std::string paneID) { co_return screenPrompt(std::move(paneID)); }
};

// Records which panes are answered through the screen. The using declaration keeps other respond
// overloads of the base class visible, which the override below would otherwise hide.
class ScreenResponderFake final : public InteractionResponding {
public:
    using InteractionResponding::respond;
    Task<InteractionResponseResult> respond(InteractionResponseRequest request, PhaseHandler) override
    {
        // As in the provider fake, the call is logged before the ID is moved into the coroutine.
        answered.push_back(request.paneID);
        return make(std::move(request.paneID));
    }
    std::vector<std::string> answered;

private:
    static Task<InteractionResponseResult> make(std::string paneID)
    {
        co_return InteractionResponseResult{.validatedInteraction = screenPrompt(std::move(paneID)),
                                            .settledInteraction = std::nullopt};
    }
};

// Pastes its arguments into JSON text without escaping, so the IDs must hold no quotes or
// backslashes, and a non-empty extra has to start with a comma. For example, ("r1", "ses_1") with
// an extra of ,"type":"edit" gives {"id":"r1","sessionID":"ses_1","type":"edit"}.
JSONValue request(std::string id, std::string sessionID, std::string extra = "")
{
    return JSONValue::parse(R"({"id":")" + id + R"(","sessionID":")" + sessionID + R"(")" + extra + "}");
}

class OpenCodeNativeInteractionTest : public ::testing::Test {
protected:
    OpenCodeNativeInteractionTest()
    {
        // The body runs after the members below are initialized, so the server already has an
        // address for tokens() to use. p1 and p2 share that server and differ only in their
        // session, which lets tests check that requests are matched by session; the third pane has
        // no tokens.
        registry->replace({pane("p1", tokens("ses_1")), pane("p2", tokens("ses_2")), pane("screen", std::nullopt)},
                          true);
    }

    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // These two keys are what turns a pane into a native one in the registry.
    std::map<std::string, std::string> tokens(std::string sessionID) const
    {
        return {{"opencode_url", server.baseURL()}, {"opencode_session", std::move(sessionID)}};
    }

    // Answers exactly the prompt that was shown: its fingerprint goes along, and the responder
    // compares it with a fresh read before it sends anything.
    InteractionResponseRequest answer(const PendingInteraction &shown, InteractionResponseIntent intent) const
    {
        return InteractionResponseRequest{.paneID = shown.paneID,
                                          .agentID = shown.evidence.agentID,
                                          .paneRevision = std::nullopt,
                                          .expectedFingerprint = shown.fingerprint(),
                                          .intent = std::move(intent)};
    }

    // Gives one "target body" string for each POST in the order of arrival and leaves the reads
    // out, so an empty result means that no reply was sent.
    std::vector<std::string> replyBodies() const
    {
        std::vector<std::string> bodies;
        for (const auto &logged : server.requests())
            if (logged.method == "POST")
                bodies.push_back(logged.target + " " + logged.body);
        return bodies;
    }

    FakeOpenCodeServer server;
    std::shared_ptr<OpenCodePaneRegistry> registry = std::make_shared<OpenCodePaneRegistry>();
    std::shared_ptr<OpenCodeHTTPClient> client = std::make_shared<OpenCodeHTTPClient>();
    // Provider and responder are initialized from the registry and the client, which must
    // therefore be declared above them. Both share the same registry, so a later replace() is seen
    // by reads and answers alike.
    OpenCodeNativeInteractionProvider provider{registry, client};
    OpenCodeNativeInteractionResponder responder{registry, client};
};

TEST_F(OpenCodeNativeInteractionTest, BuildsTheApprovalPromptOfTheLastRequestOfThePanesSession)
{
    // For p1 the last entry with session ses_1 wins, so r3 is chosen over r1, and r2 is passed
    // over as it belongs to p2's session.
    server.setPermissions(JSONValue::array({
        request("r1", "ses_1", R"(,"permission":"bash","patterns":["ls"])"),
        request("r2", "ses_2", R"(,"title":"Other session")"),
        request("r3", "ses_1", R"(,"title":"Run git push","patterns":["git push","git fetch"],"always":["git *"])"),
    }));
    server.setMessages("ses_1",
                       JSONValue::parse(R"([{"info":{"role":"user"},"parts":[{"type":"text","text":"ship it"}]}])"));
    const PendingInteraction prompt = awaitTask(provider.interaction("p1", "agent-1", 7));

    EXPECT_EQ(prompt.paneID, "p1");
    EXPECT_EQ(prompt.interactionID, std::optional<std::string>("r3"));
    EXPECT_EQ(prompt.kind, InteractionKind::approval);
    EXPECT_EQ(prompt.title, std::optional<std::string>("Run git push"));
    // The patterns become the body, one to a line, while the "always" list describes the second
    // choice, so the user sees how far a lasting approval would reach.
    EXPECT_EQ(prompt.body, std::optional<std::string>("git push\ngit fetch"));
    ASSERT_EQ(prompt.choices.size(), 3u);
    EXPECT_EQ(prompt.choices[0].label, "Allow once");
    EXPECT_EQ(prompt.choices[0].description, std::optional<std::string>("Approve this request once."));
    EXPECT_EQ(prompt.choices[1].label, "Allow always");
    EXPECT_EQ(prompt.choices[1].description, std::optional<std::string>("git *"));
    EXPECT_EQ(prompt.choices[2].label, "Reject");
    EXPECT_EQ(prompt.choices[2].description, std::optional<std::string>("Reject this request."));
    EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::manual);
    EXPECT_EQ(prompt.capabilities,
              (std::set<InteractionCapability>{InteractionCapability::approve, InteractionCapability::deny,
                                               InteractionCapability::selectOne}));
    EXPECT_EQ(prompt.evidence.source, InteractionSourceKind::native);
    EXPECT_EQ(prompt.evidence.providerID, "opencode-native");
    EXPECT_EQ(prompt.evidence.agentID, std::optional<std::string>("agent-1"));
    EXPECT_EQ(prompt.evidence.paneRevision, std::optional<std::int64_t>(7));
    EXPECT_EQ(prompt.userPromptContext, std::optional<std::string>("ship it"));

    // The same server list seen from p2 leads to r2, which shows that the session decides and not
    // the position in the list.
    const PendingInteraction other = awaitTask(provider.interaction("p2", std::nullopt, std::nullopt));
    EXPECT_EQ(other.interactionID, std::optional<std::string>("r2"));
    EXPECT_EQ(other.choices.size(), 2u); // no "always" list: no "Allow always"
}

TEST_F(OpenCodeNativeInteractionTest, TitleAndBodyFallbacks)
{
    // With neither a title nor a type the word "permission" fills the gap, hence the doubled word
    // in the title. Missing patterns give an empty body and not an absent one.
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    const PendingInteraction prompt = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    EXPECT_EQ(prompt.title, std::optional<std::string>("OpenCode requests permission permission"));
    EXPECT_EQ(prompt.body, std::optional<std::string>(""));
    server.setPermissions(JSONValue::array({request("r1", "ses_1", R"(,"type":"edit")")}));
    EXPECT_EQ(awaitTask(provider.interaction("p1", std::nullopt, std::nullopt)).title,
              std::optional<std::string>("OpenCode requests edit permission"));
}

TEST_F(OpenCodeNativeInteractionTest, RevisionBeyondSignedRangeIsLeftOut)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    // The revision comes in unsigned and is stored signed. The largest value that fits is
    // 9223372036854775807; one more is dropped, since a conversion would turn it into a negative
    // revision.
    const std::uint64_t top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(awaitTask(provider.interaction("p1", std::nullopt, top)).evidence.paneRevision,
              std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(awaitTask(provider.interaction("p1", std::nullopt, top + 1)).evidence.paneRevision, std::nullopt);
}

TEST_F(OpenCodeNativeInteractionTest, ReadFailures)
{
    // The inner handler checks which error it is and rethrows, so that the outer macro can check
    // that one was thrown at all.
    EXPECT_THROW(
        {
            try {
                awaitTask(provider.interaction("screen", std::nullopt, std::nullopt));
            } catch (const OpenCodeNativeProviderError &error) {
                EXPECT_EQ(error, OpenCodeNativeProviderError::descriptorMissing("screen"));
                throw;
            }
        },
        OpenCodeNativeProviderError);
    // The server does list a request, but for the other session, so for p1 nothing is pending.
    server.setPermissions(JSONValue::array({request("r2", "ses_2")}));
    try {
        awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
        FAIL() << "expected noPendingPermission";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::noPendingPermission("p1"));
    }
    // An HTTP failure has to stay distinct from an empty list, or a broken server would look like
    // one with nothing to ask.
    server.setRoute("GET", "/permission", {.status = 500, .body = "{}", .headers = {}, .delayMilliseconds = 0});
    try {
        awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
        FAIL() << "expected rejectedStatus(500)";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::rejectedStatus(500));
    }
}

TEST_F(OpenCodeNativeInteractionTest, FailingMessageListLeavesNoUserPrompt)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    // The user's prompt is only context. If its request fails, the permission must still be shown,
    // so the error is swallowed and the field left empty.
    server.setRoute("GET", "/session/ses_1/message?limit=100",
                    {.status = 200, .body = "not json", .headers = {}, .delayMilliseconds = 0});
    const PendingInteraction prompt = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    EXPECT_EQ(prompt.interactionID, std::optional<std::string>("r1"));
    EXPECT_EQ(prompt.userPromptContext, std::nullopt);
}

TEST_F(OpenCodeNativeInteractionTest, IntentsMapToReplies)
{
    struct Case {
        bool withAlways;
        InteractionResponseIntent intent;
        std::optional<std::string> reply; // none: refused
    };
    // An index only has meaning together with the choices on show: 1 is "always" when there are
    // three and "reject" when there are two. Approve and deny name their reply directly and do not
    // depend on the count. Indexes out of range, including -1, are refused, as are intents that
    // have no counterpart among the three replies.
    const std::vector<Case> cases{
        {true, InteractionResponseIntent::selectChoice(0), "once"},
        {true, InteractionResponseIntent::selectChoice(1), "always"},
        {true, InteractionResponseIntent::selectChoice(2), "reject"},
        {true, InteractionResponseIntent::selectChoice(3), std::nullopt},
        {true, InteractionResponseIntent::selectChoice(-1), std::nullopt},
        {false, InteractionResponseIntent::selectChoice(1), "reject"},
        {false, InteractionResponseIntent::selectChoice(2), std::nullopt},
        {false, InteractionResponseIntent::approve(), "once"},
        {false, InteractionResponseIntent::deny(), "reject"},
        {true, InteractionResponseIntent::approve(), "once"},
        {true, InteractionResponseIntent::deny(), "reject"},
        {true, InteractionResponseIntent::submit(), std::nullopt},
        {true, InteractionResponseIntent::cancel(), std::nullopt},
        {true, InteractionResponseIntent::previewChoice(0), std::nullopt},
        {true, InteractionResponseIntent::submitText("yes"), std::nullopt},
    };
    for (const Case &c : cases) {
        // Each case gets its own server and registry, so the posted bodies belong to this case
        // alone; the HTTP client is the fixture's.
        FakeOpenCodeServer local;
        auto table = std::make_shared<OpenCodePaneRegistry>();
        table->replace({pane("p1", std::map<std::string, std::string>{{"opencode_url", local.baseURL()},
                                                                      {"opencode_session", "ses_1"}})},
                       true);
        // A request with patterns but no "always" key offers three choices, while an explicitly
        // empty "always" list offers two. The flag therefore switches between leaving the key out
        // and sending it empty.
        local.setPermissions(JSONValue::array(
            {request("r1", "ses_1", c.withAlways ? R"(,"patterns":["ls"])" : R"(,"patterns":["ls"],"always":[])")}));
        OpenCodeNativeInteractionResponder native(table, client);
        OpenCodeNativeInteractionProvider reader = native.provider();
        const PendingInteraction shown = awaitTask(reader.interaction("p1", std::nullopt, std::nullopt));
        std::vector<InteractionResponsePhase> phases;
        // The handler writes to a local by reference, which is sound because awaitTask returns
        // only after the task has ended.
        InteractionResponding::PhaseHandler onPhase = [&phases](InteractionResponsePhase phase) {
            phases.push_back(phase);
        };
        const std::string name = describe(c.intent) + (c.withAlways ? " of 3" : " of 2");
        try {
            const InteractionResponseResult result = awaitTask(native.respond(answer(shown, c.intent), onPhase));
            // This must be an ASSERT: the reply is dereferenced below, which is not allowed on an
            // empty optional.
            ASSERT_TRUE(c.reply) << name << " was answered";
            std::vector<std::string> posted;
            for (const auto &logged : local.requests())
                if (logged.method == "POST")
                    posted.push_back(logged.body);
            EXPECT_EQ(posted, std::vector<std::string>{R"({"reply":")" + *c.reply + R"("})"}) << name;
            // The prompt read again just before sending has to equal the one shown, as nothing
            // changed on the server in between.
            EXPECT_EQ(result.validatedInteraction, shown) << name;
            EXPECT_EQ(result.settledInteraction, std::nullopt) << name; // the server no longer lists it
            EXPECT_EQ(phases, (std::vector<InteractionResponsePhase>{InteractionResponsePhase::revalidating,
                                                                     InteractionResponsePhase::sending,
                                                                     InteractionResponsePhase::settling}))
                << name;
        } catch (const InteractionResponderError &error) {
            EXPECT_FALSE(c.reply) << name << " was refused";
            EXPECT_EQ(error.kind, InteractionResponderError::Kind::unsupportedIntent) << name;
            EXPECT_EQ(error.intent, c.intent) << name;
            // An intent is judged against the freshly read prompt, so the first phase is reported
            // even for a refusal, but "sending" must not be.
            EXPECT_EQ(phases, std::vector<InteractionResponsePhase>{InteractionResponsePhase::revalidating}) << name;
            // Reads are expected here; a POST would mean that a refused intent reached the server.
            for (const auto &logged : local.requests())
                EXPECT_EQ(logged.method, "GET") << name << ": something was sent";
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(OpenCodeNativeInteractionTest, SettleShowsTheOtherPendingRequest)
{
    // Both requests belong to p1's session. The later one, r2, is shown first; once it is answered
    // the server lists only r1, and the settling read returns that as the next prompt.
    server.setPermissions(JSONValue::array(
        {request("r1", "ses_1", R"(,"title":"first")"), request("r2", "ses_1", R"(,"title":"second")")}));
    const PendingInteraction shown = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    EXPECT_EQ(shown.interactionID, std::optional<std::string>("r2"));
    const auto result = awaitTask(responder.respond(answer(shown, InteractionResponseIntent::approve())));
    EXPECT_EQ(replyBodies(), std::vector<std::string>{R"(/permission/r2/reply {"reply":"once"})"});
    ASSERT_TRUE(result.settledInteraction);
    EXPECT_EQ(result.settledInteraction->interactionID, std::optional<std::string>("r1"));
}

TEST_F(OpenCodeNativeInteractionTest, ChangedRequestIsStaleAndNothingIsSent)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1", R"(,"patterns":["ls"])")}));
    const PendingInteraction shown = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    // The request keeps its ID and changes only its command. The fingerprint has to cover the
    // content as well, or an approval given for "ls" would let "rm -rf build" through.
    server.setPermissions(JSONValue::array({request("r1", "ses_1", R"(,"patterns":["rm -rf build"])")}));
    try {
        awaitTask(responder.respond(answer(shown, InteractionResponseIntent::approve())));
        FAIL() << "expected staleInteraction";
    } catch (const InteractionResponderError &error) {
        EXPECT_EQ(error.kind, InteractionResponderError::Kind::staleInteraction);
        // The error carries the fingerprint the answer was made for, so a caller can tell which
        // prompt went stale.
        EXPECT_EQ(error.expected, shown.fingerprint());
    }
    EXPECT_TRUE(replyBodies().empty());
}

TEST_F(OpenCodeNativeInteractionTest, NewUserMessageDoesNotMakeThePromptStale)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    const PendingInteraction shown = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    // The user's last prompt is left out of the fingerprint: a new message does not change what is
    // being approved. The validated prompt still shows the new text, which proves that it came
    // from a fresh read.
    server.setMessages("ses_1",
                       JSONValue::parse(R"([{"info":{"role":"user"},"parts":[{"type":"text","text":"new"}]}])"));
    const auto result = awaitTask(responder.respond(answer(shown, InteractionResponseIntent::deny())));
    EXPECT_EQ(result.validatedInteraction.userPromptContext, std::optional<std::string>("new"));
    EXPECT_EQ(replyBodies(), std::vector<std::string>{R"(/permission/r1/reply {"reply":"reject"})"});
}

TEST_F(OpenCodeNativeInteractionTest, FailedReplyIsThrownAndNotRetriedAnotherWay)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    server.setRoute("POST", "/permission/r1/reply",
                    {.status = 500, .body = "{}", .headers = {}, .delayMilliseconds = 0});
    // The screen responder is there to stay unused: a failed native reply may have been applied,
    // so it must not be repeated through the screen.
    auto screen = std::make_shared<ScreenResponderFake>();
    RoutedInteractionResponder routed(registry, responder, screen);
    const PendingInteraction shown = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    // Taken after the first read, so that the later count covers only what the answer itself
    // caused.
    const std::size_t readsBefore = server.requests().size();
    try {
        awaitTask(routed.respond(answer(shown, InteractionResponseIntent::approve())));
        FAIL() << "expected rejectedStatus(500)";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::rejectedStatus(500));
    }
    EXPECT_TRUE(screen->answered.empty());
    // Fresh read (list + messages), then the one reply; no settle read after a failed reply.
    EXPECT_EQ(server.requests().size(), readsBefore + 3);
    EXPECT_EQ(server.requestLines().back(), "POST /permission/r1/reply");
}

TEST_F(OpenCodeNativeInteractionTest, RoutingFollowsTheRegistry)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    auto screenReader = std::make_shared<ScreenProviderFake>();
    auto screenAnswerer = std::make_shared<ScreenResponderFake>();
    RoutedInteractionProvider routedReader(registry, provider, screenReader);
    RoutedInteractionResponder routedAnswerer(registry, responder, screenAnswerer);

    // p1 has tokens and goes to the server, so only the pane called "screen" may appear in the
    // fake's log below.
    EXPECT_EQ(awaitTask(routedReader.interaction("p1", std::nullopt, std::nullopt)).evidence.providerID,
              "opencode-native");
    EXPECT_EQ(awaitTask(routedReader.interaction("screen", std::nullopt, std::nullopt)).evidence.providerID,
              "fake-screen");
    EXPECT_EQ(screenReader->reads, std::vector<std::string>{"screen"});

    // No read is needed first: the prompt is made by hand, and the router picks its responder by
    // the pane's ID.
    const PendingInteraction screenShown = screenPrompt("screen");
    awaitTask(routedAnswerer.respond(answer(screenShown, InteractionResponseIntent::approve())));
    EXPECT_EQ(screenAnswerer->answered, std::vector<std::string>{"screen"});

    // p1's tokens vanish: it goes to the screen from now on.
    registry->replace({pane("p1", std::nullopt)}, true);
    EXPECT_EQ(awaitTask(routedReader.interaction("p1", std::nullopt, std::nullopt)).evidence.providerID, "fake-screen");
    // p1 appears once, from the read after its tokens were removed; its earlier read was native.
    EXPECT_EQ(screenReader->reads, (std::vector<std::string>{"screen", "p1"}));
}

TEST_F(OpenCodeNativeInteractionTest, WhatOpenCodeWaitsOnBesidesAPermissionIsReadFromTheScreen)
{
    // OpenCode's question tool blocks the pane with no permission request listed: the screen shows
    // it, never the sentence that nothing waits.
    auto screenReader = std::make_shared<ScreenProviderFake>();
    RoutedInteractionProvider routedReader(registry, provider, screenReader);
    // The only request belongs to the other session. The native provider alone would throw
    // noPendingPermission here; the router takes that one error as a reason to ask the screen.
    server.setPermissions(JSONValue::array({request("r2", "ses_2")}));
    EXPECT_EQ(awaitTask(routedReader.interaction("p1", std::nullopt, std::nullopt)).evidence.providerID, "fake-screen");
    EXPECT_EQ(screenReader->reads, std::vector<std::string>{"p1"});

    // Any other native failure is the result: the screen is not a second way round it.
    server.setRoute("GET", "/permission", {.status = 500, .body = "{}", .headers = {}, .delayMilliseconds = 0});
    try {
        awaitTask(routedReader.interaction("p1", std::nullopt, std::nullopt));
        FAIL() << "expected rejectedStatus(500)";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::rejectedStatus(500));
    }
    // Still the single read from before the server failed, so the 500 did not lead to the screen.
    EXPECT_EQ(screenReader->reads, std::vector<std::string>{"p1"});
}

TEST_F(OpenCodeNativeInteractionTest, DescriptorGoneBetweenReadAndAnswer)
{
    server.setPermissions(JSONValue::array({request("r1", "ses_1")}));
    const PendingInteraction shown = awaitTask(provider.interaction("p1", std::nullopt, std::nullopt));
    // Replacing the panes with an empty list takes p1's descriptor away while the user still looks
    // at its prompt. The answer then fails at the lookup, before any reply goes out.
    registry->replace({}, true);
    try {
        awaitTask(responder.respond(answer(shown, InteractionResponseIntent::approve())));
        FAIL() << "expected descriptorMissing";
    } catch (const OpenCodeNativeProviderError &error) {
        EXPECT_EQ(error, OpenCodeNativeProviderError::descriptorMissing("p1"));
    }
    EXPECT_TRUE(replyBodies().empty());
}

// A conformer that leaves out the user's last prompt.
class ListOnlyRequesting final : public OpenCodeNativeRequesting {
public:
    // The session ID is passed by value into a static coroutine, so the task owns its copy and
    // needs neither the descriptor nor this object afterwards.
    Task<std::vector<OpenCodePermissionRequest>> pendingPermissions(OpenCodePaneDescriptor descriptor) override
    {
        return list(descriptor.sessionID);
    }
    Task<> reply(OpenCodePaneDescriptor, std::string, OpenCodePermissionReply) override { return nothing(); }

private:
    static Task<std::vector<OpenCodePermissionRequest>> list(std::string sessionID)
    {
        // Goes through the real decoder, so the request has the same form as one that came from a
        // server. The pane's own session ID is put in, or the provider would not match it to the
        // pane.
        co_return std::vector<OpenCodePermissionRequest>{
            OpenCodePermissionRequest::decode(request("r1", std::move(sessionID)))};
    }
    static Task<> nothing() { co_return; }
};

TEST_F(OpenCodeNativeInteractionTest, ConformerWithoutLastPromptGivesNone)
{
    // The class compiles without overriding the prompt lookup, so the interface brings a default.
    // That default has to give no prompt instead of failing, and the permission itself must come
    // through unharmed.
    OpenCodeNativeInteractionProvider listOnly(registry, std::make_shared<ListOnlyRequesting>());
    const PendingInteraction prompt = awaitTask(listOnly.interaction("p1", std::nullopt, std::nullopt));
    EXPECT_EQ(prompt.interactionID, std::optional<std::string>("r1"));
    EXPECT_EQ(prompt.userPromptContext, std::nullopt);
}

} // namespace
} // namespace velquin
