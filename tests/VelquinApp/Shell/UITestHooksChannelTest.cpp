// Commands through the real channel against a real view model watching herdr stand-ins: the driver's
// cue is the reply, and the dump it then reads shows what the command did.
#include "VelquinApp/Shell/UITestChannelDriver.h"
#include "VelquinApp/Shell/UITestHooks.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/ScreenFixture.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

using viewmodeltest::ModelFixture;

// The requests that type into a pane. A watched session goes on receiving other requests, so a
// test for "nothing was sent" has to look at the methods and not at the number of requests.
bool isWrite(const test::HerdrStandIn::ReceivedRequest &request)
{
    return request.method == "pane.send_text" || request.method == "pane.send_keys";
}

// Tells a subscription to the status changes of single panes from one without any pane. One entry
// with a pane_id is enough; a request whose subscriptions are absent or not an array counts as
// having none.
bool subscribesPerPane(const test::HerdrStandIn::ReceivedRequest &request)
{
    const JSONValue *subscriptions = request.params.member("subscriptions");
    if (!subscriptions || !subscriptions->arrayValue())
        return false;
    for (const JSONValue &subscription : *subscriptions->arrayValue()) {
        if (subscription.member("pane_id"))
            return true;
    }
    return false;
}

class UITestHooksChannelTest : public ::testing::Test, protected ModelFixture {
protected:
    // Session a shows a blocked Claude prompt in p1 and a working p2; session b one working pane.
    void watchTwoSessions(const std::string &prompt = "claude/bash-permission", const std::string &agentName = "claude")
    {
        startWatching(2);
        const std::string screen = test::loadScreenFixture("screens/" + prompt + ".txt");
        // The same screen is given for both kinds of read, and before the round that reports p1 as
        // blocked, so the prompt's text is in place by the time that status arrives.
        standIn(0).setPaneText("p1", "detection", screen);
        standIn(0).setPaneText("p1", "visible", screen);
        round(0, {viewmodeltest::pane("p1", AgentStatus::blocked, agentName),
                  viewmodeltest::pane("p2", AgentStatus::working)});
        round(1, {viewmodeltest::pane("q1", AgentStatus::working)});

        // The switches travel as a map handed to make(), so the environment of the test process is
        // neither read nor changed here.
        const SocketPath::Environment environment{{"VELQUIN_PI_UI_HOOKS", "1"},
                                                  {"VELQUIN_PI_UI_CHANNEL", place("c.sock")},
                                                  {"VELQUIN_PI_UI_DUMP", place("d.json")}};
        hooks = UITestHooks::make(*model, environment);
        // ASSERT returns from the function it stands in, so it can be used only in helpers
        // returning void, and it ends the helper rather than the whole test.
        ASSERT_NE(hooks, nullptr);
        // Made after the hooks, because the socket it connects to exists only once make() has
        // returned.
        driver = std::make_unique<test::UITestChannelDriver>(place("c.sock"));
    }

    std::string place(const std::string &name) const { return (hooksFolder.path() / name).string(); }
    // A dump that cannot be opened gives an empty object. Its fields then read as empty strings,
    // so a test fails on its comparison instead of crashing.
    QJsonObject readDump() const
    {
        QFile file(QString::fromStdString(place("d.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // A command through the channel, with no dump left from before; the reply comes only once the
    // new dump is there.
    void command(const std::string &action, const std::string &argument = {})
    {
        // Removing a file that is not there is no error, so the first command works too. With the
        // old dump gone, the check below proves that this very command wrote one.
        std::filesystem::remove(place("d.json"));
        ASSERT_EQ(driver->command(action, argument), "{\"ok\":true}");
        ASSERT_TRUE(std::filesystem::exists(place("d.json"))) << action;
    }
    // A command that cannot act: answered with its sentence, and the dump still follows.
    std::string refused(const std::string &action, const std::string &argument = {})
    {
        std::filesystem::remove(place("d.json"));
        // The reply is parsed rather than compared as text because the sentence differs from case
        // to case; the caller compares that. EXPECT is used below since ASSERT cannot stand in a
        // function that returns a string.
        const QJsonObject reply = QJsonDocument::fromJson(driver->command(action, argument)).object();
        EXPECT_EQ(reply.value("ok"), QJsonValue(false)) << action;
        EXPECT_TRUE(std::filesystem::exists(place("d.json"))) << action;
        return reply.value("error").toString().toStdString();
    }

    // The card shows p1's prompt: "choose" answers only what the card draws.
    bool cardDrawsPromptOfP1()
    {
        // It is not enough that p1 is selected and some prompt is drawn. The fingerprint of the
        // drawn prompt must equal that of the current state, otherwise the card may still show an
        // earlier one.
        return viewmodeltest::spinUntil([&] {
            const auto state = model->selectedInteractionState();
            return model->selected() == agent(0, "p1") && state && state->interaction && model->drawnPrompt() &&
                   model->drawnPrompt()->fingerprint == state->fingerprint();
        });
    }

    void selectPromptOfP1()
    {
        command("select", sessionID(0) + " p1");
        ASSERT_TRUE(cardDrawsPromptOfP1());
    }
    // Lets the answer in flight end, with virtual time for its settle pauses.
    bool answerEnded()
    {
        // The answer is over when the pane's phase is idle again.
        const auto ended = [&] {
            const auto state = runtime(0).interactions().state("p1");
            return state && state->phase == PaneInteractionPhase::idle;
        };
        // A bound of fifty wake-ups, so that an answer that never ends fails the test instead of
        // hanging it.
        for (int pause = 0; pause < 50; ++pause) {
            // Waits up to two seconds of real time for the end, or for more than two sleeps to be
            // pending. The result is ignored on purpose: if neither came, the virtual clock is
            // still moved on below.
            viewmodeltest::spinUntil([&] { return ended() || sleeper->pendingCount() > 2; }, std::chrono::seconds(2));
            if (ended())
                return true;
            // With no sleep left to wake, moving the clock cannot bring the answer any further.
            if (!sleeper->advanceToNextWake())
                return false;
        }
        return false;
    }
    // An empty string stands for "no receipt", which lets the tests check with one comparison that
    // nothing was sent.
    std::string receiptHeadline() const
    {
        const auto found = model->sentReceipts().find(AgentRef{sessionID(0), "p1"});
        return found == model->sentReceipts().end() ? std::string() : found->second.headline;
    }

    // Members are destroyed in reverse order: the driver first, then the hooks with their socket,
    // then the folder both used. The model belongs to the base class and outlives all three.
    test::TemporaryFolder hooksFolder{"vq-hooks"};
    std::unique_ptr<UITestHooking> hooks;
    std::unique_ptr<test::UITestChannelDriver> driver;
};

TEST_F(UITestHooksChannelTest, ChooseOutOfRangeIsRefusedByTheModelAndSendsNothing)
{
    watchTwoSessions();
    // Two spaces between the ids select all the same.
    command("select", sessionID(0) + "  p1");
    ASSERT_TRUE(cardDrawsPromptOfP1());
    // Requests up to here belong to the watching and selecting. Only those from these positions on
    // can be the work of the command.
    const std::size_t before[] = {standIn(0).receivedRequests().size(), standIn(1).receivedRequests().size()};

    // The channel still answers ok: the argument is a valid number and reaches the model. The
    // refusal is the model's own and shows in its notices and in the dump.
    command("choose", "99");
    // Lets pending work run, so that a write sent late would be seen by the check below.
    settle();
    // Both sessions are searched, so an answer that went to the wrong one would be found as well.
    for (std::size_t session = 0; session < 2; ++session) {
        const auto requests = standIn(session).receivedRequests();
        for (std::size_t index = before[session]; index < requests.size(); ++index)
            EXPECT_FALSE(isWrite(requests[index])) << requests[index].method;
    }
    ASSERT_EQ(model->refusalNotices().count(agent(0, "p1")), 1u);
    const std::string refusal = model->refusalNotices().at(agent(0, "p1"));
    EXPECT_TRUE(refusal.ends_with("Nothing was sent.")) << refusal;

    const QJsonObject dump = readDump();
    EXPECT_EQ(dump.value("selected").toString().toStdString(), agent(0, "p1").id());
    EXPECT_EQ(dump.value("refusal").toString().toStdString(), refusal);
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 0u);
}

TEST_F(UITestHooksChannelTest, SendTextAnswersThroughTheTextEntryChoiceWithTheTypedReply)
{
    watchTwoSessions("pi/question-header", "pi");
    selectPromptOfP1();
    // With a prompt that does take text but no reply typed yet, the missing text is the reason
    // given.
    EXPECT_EQ(refused("send-text"), "There is no reply text to send.");
    EXPECT_EQ(receiptHeadline(), "") << "nothing typed, nothing sent";

    // The spaces around the words are part of the reply and must survive the channel, the receipt
    // and the sending.
    command("text", "  only staging ");
    command("send-text");
    EXPECT_EQ(receiptHeadline(), "Sent \u2193 \u2193, typed \u201C  only staging \u201D, \u21A9.");
    // Keys go out with pauses between them, so the requests are read only once the answer has
    // ended; earlier the list could still be short.
    EXPECT_TRUE(answerEnded());
    // Down onto "Type something.", the third choice, then the reply as it was typed.
    std::vector<std::string> sent;
    for (const auto &request : standIn(0).receivedRequests()) {
        if (request.method == "pane.send_text")
            sent.push_back(*request.params.member("text")->stringValue());
        // One request may carry several keys. They are laid out one by one in order, so the
        // comparison does not depend on how the keys were grouped into requests.
        if (request.method == "pane.send_keys") {
            for (const JSONValue &key : *request.params.member("keys")->arrayValue())
                sent.push_back(*key.stringValue());
        }
    }
    // Two steps down lead from the first choice to the third.
    EXPECT_EQ(sent, (std::vector<std::string>{"down", "down", "  only staging ", "enter"}));
}

TEST_F(UITestHooksChannelTest, SubmitAnswersThroughTheSubmitChoice)
{
    watchTwoSessions("claude/wizard-review");
    selectPromptOfP1();
    command("submit");
    // This choice is answered with its digit, not with arrow keys as in the test above.
    EXPECT_EQ(receiptHeadline(), "Sent 1 for \u201CSubmit answers\u201D.");
    EXPECT_TRUE(answerEnded());
}

TEST_F(UITestHooksChannelTest, SendTextAndSubmitNeedTheirChoice)
{
    watchTwoSessions();
    selectPromptOfP1();
    // A reply is typed first, so that the refusal below can only be about the prompt and not about
    // missing text.
    command("text", "yes");
    EXPECT_EQ(refused("send-text"), "The selected prompt takes no typed answer.");
    EXPECT_EQ(refused("submit"), "The selected prompt has no submit choice.");
    EXPECT_EQ(receiptHeadline(), "");
    // Here the driver gets the reason in its reply and the model records no notice, unlike an
    // index out of range, which the model refuses itself.
    EXPECT_EQ(model->refusalNotices().count(agent(0, "p1")), 0u);
}

TEST_F(UITestHooksChannelTest, CollapseWhileCompactClearsReceiptsAndReappliesSubscriptions)
{
    watchTwoSessions();
    model->selectPane(agent(0, "p1"));
    // Focused on a, a's event stream takes its panes' status changes.
    ASSERT_TRUE(viewmodeltest::spinUntil([&] {
        const auto subscribes = standIn(0).receivedRequests("events.subscribe");
        return model->presentation().isFocused() && !subscribes.empty() && subscribesPerPane(subscribes.back());
    }));
    // Compact again without the registry being told, and a receipt left over.
    model->setPresentation(VadozPresentation::compact());
    // Something for the command to clear. It is set after the change to compact, so that change
    // cannot be what removes it.
    model->setSentReceipt(agent(0, "p1"), SentReceipt{"Sent \u201CYes\u201D.", "Waiting", "now", std::nullopt});
    // Counted just before the command, so that an older subscription cannot satisfy the wait at
    // the end.
    const std::size_t subscribed = standIn(0).receivedRequests("events.subscribe").size();
    QSignalSpy presentationChanges(model.get(), &VadozViewModel::presentationChanged);

    command("collapse");
    EXPECT_TRUE(model->sentReceipts().empty());
    // The model was compact already, so nothing changes and no signal is sent. The receipts and
    // subscriptions must be dealt with all the same, which a collapse that returned early when
    // compact would miss.
    EXPECT_EQ(presentationChanges.count(), 0);
    EXPECT_EQ(readDump().value("presentation").toString(), "compact");
    // Both conditions are needed: a new subscription must have arrived, and the latest one must no
    // longer name a pane. It comes through the event loop after the reply, hence the wait.
    EXPECT_TRUE(viewmodeltest::spinUntil([&] {
        const auto subscribes = standIn(0).receivedRequests("events.subscribe");
        return subscribes.size() > subscribed && !subscribesPerPane(subscribes.back());
    }));
}

} // namespace
} // namespace velquin
