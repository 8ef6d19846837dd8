// A receipt follows herdr, never runs ahead of it: while herdr holds the keys' request the card
// says the answer is being sent, the receipt comes once herdr answered, and a request that runs
// out of time says the keys may still arrive and leaves the verdict to the next read of the pane.
// herdr is the stand-in over its socket; its request deadline runs in virtual time.
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/SocketError.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Wakeup.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <condition_variable>
#include <mutex>
#include <stop_token>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

using Intent = InteractionResponseIntent;

// The client's request deadline, in virtual time, for the keys' requests: one that herdr has not
// answered when `deadline` passes ten seconds fails as the client's own time-out does. Every
// request goes to the stand-in.
class KeyRequestDeadline final : public RequestSending {
public:
    KeyRequestDeadline(const std::string &socketPath, std::shared_ptr<test::FakeSleeper> deadline)
        : m_client(std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(socketPath),
                                                 SessionRuntime::requestTimeoutSeconds)),
          m_deadline(std::move(deadline))
    {
    }

    Task<JSONValue> request(std::string method, JSONValue params, std::string id) override
    {
        if (method != "pane.send_keys")
            return m_client->request(std::move(method), std::move(params), std::move(id));
        return raced(m_client, m_deadline, m_forwarding, std::move(method), std::move(params), std::move(id));
    }

    // Key requests still waiting for the stand-in's reply, decided or not.
    int forwarding() const { return *m_forwarding; }

private:
    struct Race {
        std::optional<JSONValue> reply;
        std::exception_ptr error;
        bool decided = false;
        bool timedOut = false;
        Wakeup wake;
        std::stop_source stop;
    };

    static Task<> forward(std::shared_ptr<HerdrClient> client, std::string method, JSONValue params, std::string id,
                          std::shared_ptr<Race> race, std::shared_ptr<int> forwarding)
    {
        ++*forwarding;
        std::optional<JSONValue> reply;
        std::exception_ptr error;
        try {
            Task<JSONValue> pending = client->request(std::move(method), std::move(params), std::move(id));
            JSONValue answered = co_await pending;
            reply = std::move(answered);
        } catch (...) {
            error = std::current_exception();
        }
        --*forwarding;
        if (race->decided)
            co_return;
        race->decided = true;
        race->reply = std::move(reply);
        race->error = error;
        race->stop.request_stop();
        race->wake.fire();
    }

    static Task<> expire(std::shared_ptr<test::FakeSleeper> deadline, std::shared_ptr<Race> race)
    {
        Task<bool> pausing = deadline->sleep(std::chrono::seconds(10), race->stop.get_token());
        const bool ranOut = co_await pausing;
        if (!ranOut || race->decided)
            co_return;
        race->decided = true;
        race->timedOut = true;
        race->wake.fire();
    }

    static Task<JSONValue> raced(std::shared_ptr<HerdrClient> client, std::shared_ptr<test::FakeSleeper> deadline,
                                 std::shared_ptr<int> forwarding, std::string method, JSONValue params, std::string id)
    {
        auto race = std::make_shared<Race>();
        detach(forward(std::move(client), std::move(method), std::move(params), std::move(id), race,
                       std::move(forwarding)),
               "a key request");
        detach(expire(std::move(deadline), race), "the key request's deadline");
        co_await race->wake;
        if (race->timedOut)
            throw SocketError::timedOut();
        if (race->error)
            std::rethrow_exception(race->error);
        co_return std::move(*race->reply);
    }

    std::shared_ptr<HerdrClient> m_client;
    std::shared_ptr<test::FakeSleeper> m_deadline;
    std::shared_ptr<int> m_forwarding = std::make_shared<int>(0);
};

// The stand-in's hold on the keys' requests: each waits until the test lets herdr answer.
struct KeyHold {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;

    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
};

class SendConfirmationTest : public testing::Test, protected ModelFixture {
protected:
    // One session whose pane p1 asks Claude's Bash permission, selected and read.
    void SetUp() override
    {
        standIns.push_back(std::make_unique<test::HerdrStandIn>());
        const std::shared_ptr<KeyHold> hold = m_hold;
        standIn(0).setHandler("pane.send_keys", [hold](const JSONValue &) -> test::HerdrStandIn::Reply {
            std::unique_lock lock(hold->mutex);
            hold->released.wait(lock, [&] { return hold->open; });
            return JSONValue::object({{"ok", true}});
        });
        const std::string socket = standIn(0).socketPath();
        VadozViewModel::Options modelOptions = options();
        keys = std::make_shared<KeyRequestDeadline>(socket, deadline);
        modelOptions.registry.runtimeServices.requests = keys;
        makeModel(ResolvedSession{localSession("a", socket), HerdrEndpoint::unixSocket(socket)},
                  std::move(modelOptions));
        model->start();
        ASSERT_TRUE(spinUntil([&] {
            return model->registry().runtimes().size() == 1 &&
                   runtime(0).connection() == SessionRuntime::Connection::connected && sleeper->pendingCount() >= 1;
        }));
        showScreen("claude/bash-permission");
        round(0, {pane("p1", AgentStatus::blocked)});
        model->selectPane(agent(0, "p1"));
        ASSERT_TRUE(spinUntil([&] {
            const auto state = model->selectedInteractionState();
            return model->selected() == agent(0, "p1") && state && state->interaction &&
                   state->phase == PaneInteractionPhase::idle && model->drawnPrompt();
        }));
        surfaceState = std::make_unique<VadozSurfaceState>(VadozGeometry{190, 460, 900, 0}, true,
                                                           CompactIndicatorMode::revealOnHover, timers);
        surfaceState->setPresentation(model->presentation());
        frame = std::make_unique<test::CardFrame>(
            new ExpandedVadozSurface(*model, model->commands(), *surfaceState, timers), 460, 0);
    }

    void TearDown() override
    {
        // Whatever the stand-in still holds is answered, so its threads and the forwarded requests end.
        m_hold->release();
        spinUntil([&] { return deadline->pendingCount() == 0 && keys->forwarding() == 0; }, 5s);
        frame.reset();
        surfaceState.reset();
    }

    // Waits until the drawn card shows `part`, then keeps the picture as `name`.png.
    bool cardShows(const std::string &part, const char *name)
    {
        const bool shows = spinUntil([&] {
            frame->fit();
            std::string text;
            for (const QLabel *label : frame->findChildren<QLabel *>())
                if (label->isVisibleTo(frame.get()))
                    text += label->text().toStdString() + "\n";
            return text.find(part) != std::string::npos;
        });
        EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + "/" + QString::fromLatin1(name) + ".png"));
        return shows;
    }

    void showScreen(const std::string &screen)
    {
        const std::string text = test::loadScreenFixture("screens/" + screen + ".txt");
        standIn(0).setPaneText("p1", "detection", text, "text");
        standIn(0).setPaneText("p1", "visible", text, "text");
    }

    void answerAndWaitForTheKeys()
    {
        model->respondToSelectedInteraction(Intent::approve(), model->shownPrompt());
        ASSERT_TRUE(spinUntil([&] { return standIn(0).receivedRequests("pane.send_keys").size() == 1; }));
        settle();
    }

    std::optional<std::string> notice() const
    {
        const auto found = model->refusalNotices().find(AgentRef{sessionID(0), "p1"});
        return found == model->refusalNotices().end() ? std::nullopt : std::optional(found->second);
    }

    // Lets the runtime's virtual time pass for the settle pauses until the answer has ended.
    bool answerEnded()
    {
        const auto ended = [&] {
            const auto state = runtime(0).interactions().state("p1");
            return !state || state->phase == PaneInteractionPhase::idle;
        };
        for (int pause = 0; pause < 50; ++pause) {
            spinUntil([&] { return ended() || sleeper->pendingCount() > 1; }, 2s);
            if (ended())
                return true;
            if (!sleeper->advanceToNextWake())
                return false;
        }
        return false;
    }

    test::FakeViewTimers timers;
    std::unique_ptr<VadozSurfaceState> surfaceState;
    std::unique_ptr<test::CardFrame> frame;
    std::shared_ptr<KeyHold> m_hold = std::make_shared<KeyHold>();
    std::shared_ptr<KeyRequestDeadline> keys;
    std::shared_ptr<test::FakeClock> deadlineClock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeSleeper> deadline = std::make_shared<test::FakeSleeper>(*deadlineClock);
};

} // namespace

TEST_F(SendConfirmationTest, TheReceiptWaitsForHerdrToConfirmTheKeys)
{
    answerAndWaitForTheKeys();

    // herdr holds its reply for nine seconds: the card says the answer is on its way, no receipt.
    deadline->advance(std::chrono::seconds(9));
    settle();
    const SendingNote sending{.headline = "Sending \u201CAllow Once\u201D\u2026",
                              .detail = "herdr has not confirmed the keys yet."};
    EXPECT_EQ(model->selectedSendingNote(), sending);
    EXPECT_FALSE(model->selectedReceipt());
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.sending == sending; }));
    EXPECT_FALSE(model->state()->card.receipt);
    EXPECT_TRUE(cardShows(sending.headline, "focused-answer-sending"));

    // herdr answers late and the agent takes the keys; while the screen settles the keys are known
    // to have been taken by herdr.
    showScreen("claude/thinking");
    m_hold->release();
    ASSERT_TRUE(spinUntil([&] {
        const auto state = model->selectedInteractionState();
        return state && state->phase == PaneInteractionPhase::settling;
    }));
    ASSERT_TRUE(model->selectedSendingNote());
    EXPECT_EQ(model->selectedSendingNote()->detail, "herdr took the keys; reading the agent's screen.");
    EXPECT_FALSE(model->selectedReceipt());

    ASSERT_TRUE(answerEnded());
    // The outcome comes back after the coordinator's follow-up read.
    ASSERT_TRUE(spinUntil([&] { return model->selectedReceipt().has_value(); }));
    const std::optional<SentReceipt> receipt = model->selectedReceipt();
    EXPECT_EQ(receipt->headline, "Sent \u21A9 for \u201CAllow Once\u201D.");
    EXPECT_FALSE(model->selectedSendingNote());
    EXPECT_EQ(notice(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.receipt == receipt; }));
    EXPECT_FALSE(model->state()->card.sending);
    EXPECT_TRUE(cardShows(receipt->headline, "focused-answer-confirmed"));
}

TEST_F(SendConfirmationTest, ATimedOutSendSaysTheKeysMayStillArriveAndTheNextReadDecides)
{
    answerAndWaitForTheKeys();

    deadline->advance(std::chrono::seconds(10));
    const std::string unconfirmed(InteractionCoordinator::unconfirmedResponseMessage);
    ASSERT_TRUE(spinUntil([&] { return notice() == unconfirmed; }));
    EXPECT_FALSE(model->selectedReceipt());
    EXPECT_FALSE(model->selectedSendingNote());
    // Kept, hidden, for the read that shows whether the agent took the answer.
    EXPECT_EQ(model->sentReceipts().count(agent(0, "p1")), 1u);
    // Said once on the card, not again as the pane's error.
    EXPECT_EQ(model->selectedInteractionState()->error, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.refusalNotice == unconfirmed; }));
    EXPECT_TRUE(cardShows(unconfirmed, "focused-answer-unconfirmed"));

    // The next read still shows the ask: the keys may still be on their way, so the notice stays.
    round(0, {pane("p1", AgentStatus::blocked)});
    settle();
    EXPECT_EQ(notice(), unconfirmed);

    // The stalled herdr delivers the keys after all and the agent works on: the next read decides,
    // and the card says what the agent took.
    m_hold->release();
    ASSERT_TRUE(spinUntil([&] { return keys->forwarding() == 0; }, 5s));
    showScreen("claude/thinking");
    round(0, {pane("p1", AgentStatus::working)});
    ASSERT_TRUE(spinUntil([&] { return !notice() && !model->state()->card.refusalNotice; }));
    const std::optional<SentReceipt> receipt = model->selectedReceipt();
    ASSERT_TRUE(receipt) << "nothing says what became of the answer";
    EXPECT_EQ(receipt->headline, "Sent \u21A9 for \u201CAllow Once\u201D.");
    EXPECT_TRUE(receipt->detail.ends_with(" is working again; its ask is cleared.")) << receipt->detail;
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.receipt == receipt; }));
    EXPECT_TRUE(cardShows(receipt->headline, "focused-answer-unconfirmed-then-working"));
}

namespace {

// A read of the pane after herdr left the answer's keys unconfirmed, and what the card says then.
struct ReadAfterTimeOut {
    const char *screen;
    AgentStatus status;
    // How the receipt's detail ends; none when the card shows no receipt.
    std::optional<std::string> receiptEnding;
    bool noticeStays;
};

struct UnconfirmedCase {
    const char *name;
    std::vector<ReadAfterTimeOut> reads;
};

void PrintTo(const UnconfirmedCase &c, std::ostream *out) { *out << c.name; }

class UnconfirmedAnswerTest : public SendConfirmationTest, public testing::WithParamInterface<UnconfirmedCase> {};

const std::string workingAgain = " is working again; its ask is cleared.";

} // namespace

// herdr never confirmed the keys: the screen decides. An agent past the answered ask and not blocked
// took the answer, so its receipt shows; while the ask stays the notice does; a new ask drops both.
TEST_P(UnconfirmedAnswerTest, TheReadsAfterTheTimeOutTellThePersonWhatBecameOfTheAnswer)
{
    const InteractionFingerprint answered = model->selectedInteractionState()->interaction->fingerprint();
    answerAndWaitForTheKeys();
    deadline->advance(std::chrono::seconds(10));
    const std::string unconfirmed(InteractionCoordinator::unconfirmedResponseMessage);
    ASSERT_TRUE(spinUntil([&] { return notice() == unconfirmed; }));
    // herdr hands the keys on late; only the screen shows what they did.
    m_hold->release();
    ASSERT_TRUE(spinUntil([&] { return keys->forwarding() == 0; }, 5s));

    for (const ReadAfterTimeOut &read : GetParam().reads) {
        SCOPED_TRACE(std::string(read.screen) + ", " + std::string(rawValue(read.status)));
        showScreen(read.screen);
        round(0, {pane("p1", read.status)});
        settle();
        if (read.status == AgentStatus::blocked) {
            const std::optional<PaneInteractionState> state = model->selectedInteractionState();
            ASSERT_TRUE(state && state->interaction) << "the pane's ask was not read";
            ASSERT_EQ(state->fingerprint() == answered, read.noticeStays);
        }
        if (read.receiptEnding) {
            ASSERT_TRUE(spinUntil([&] { return model->state()->card.receipt.has_value(); }))
                << "nothing says what became of the answer";
            const std::optional<SentReceipt> receipt = model->selectedReceipt();
            ASSERT_TRUE(receipt);
            EXPECT_EQ(receipt->headline, "Sent \u21A9 for \u201CAllow Once\u201D.");
            EXPECT_TRUE(receipt->detail.ends_with(*read.receiptEnding)) << receipt->detail;
            EXPECT_EQ(model->state()->card.receipt, receipt);
        } else {
            EXPECT_FALSE(model->selectedReceipt());
            EXPECT_FALSE(model->state()->card.receipt);
        }
        EXPECT_EQ(notice(), read.noticeStays ? std::optional(unconfirmed) : std::nullopt);
        EXPECT_EQ(model->state()->card.refusalNotice, notice());
        EXPECT_FALSE(model->selectedSendingNote());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, UnconfirmedAnswerTest,
    testing::Values(UnconfirmedCase{"TheAgentWorksOn",
                                    {{"claude/thinking", AgentStatus::working, workingAgain, false}}},
                    UnconfirmedCase{"TheAgentFinished",
                                    {{"claude/thinking", AgentStatus::done, " finished; its ask is cleared.", false}}},
                    UnconfirmedCase{"TheAskStaysThenTheAgentWorksOn",
                                    {{"claude/bash-permission", AgentStatus::blocked, std::nullopt, true},
                                     {"claude/thinking", AgentStatus::working, workingAgain, false}}},
                    UnconfirmedCase{"TheAgentAsksSomethingNewThenWorksOn",
                                    {{"claude/fetch-permission", AgentStatus::blocked, std::nullopt, false},
                                     {"claude/thinking", AgentStatus::working, std::nullopt, false}}}),
    [](const testing::TestParamInfo<UnconfirmedCase> &info) { return std::string(info.param.name); });

namespace {

// What happens to the answered pane, in order: herdr's confirmation of the keys, a round with the
// agent at work, or a round with the pane blocked again while its screen asks nothing (a snapshot
// herdr took before the agent reported its work, read after the event that said so).
enum class Next { confirmation, working, blockedAskingNothing };

struct AfterTheAnswerCase {
    const char *name;
    std::vector<Next> steps;
};

void PrintTo(const AfterTheAnswerCase &c, std::ostream *out) { *out << c.name; }

class ReceiptAfterTheAnswerTest : public SendConfirmationTest,
                                  public testing::WithParamInterface<AfterTheAnswerCase> {};

} // namespace

// However herdr's confirmation and the rounds interleave, an agent that took the answer and works
// on shows its receipt.
TEST_P(ReceiptAfterTheAnswerTest, TheAgentAtWorkShowsTheReceiptOfTheAnswerItTook)
{
    answerAndWaitForTheKeys();
    showScreen("claude/thinking");
    for (const Next step : GetParam().steps) {
        switch (step) {
        case Next::confirmation:
            m_hold->release();
            // The settle pauses run in the runtime's virtual time.
            ASSERT_TRUE(runUntil([&] { return !model->selectedSendingNote(); }));
            break;
        case Next::working: round(0, {pane("p1", AgentStatus::working)}); break;
        case Next::blockedAskingNothing:
            round(0, {pane("p1", AgentStatus::blocked)});
            ASSERT_TRUE(runUntil([&] {
                const auto state = model->selectedInteractionState();
                return state && state->interaction && state->phase == PaneInteractionPhase::idle;
            }));
            EXPECT_FALSE(model->selectedReceipt()) << "a receipt shows while the agent is blocked";
            break;
        }
        settle();
    }

    ASSERT_EQ(model->selectedStatus(), RollupStatus::working);
    const std::optional<SentReceipt> receipt = model->selectedReceipt();
    ASSERT_TRUE(receipt) << "no receipt for the answer the agent took";
    EXPECT_EQ(receipt->headline, "Sent \u21A9 for \u201CAllow Once\u201D.");
    EXPECT_TRUE(receipt->detail.ends_with(" is working again; its ask is cleared.")) << receipt->detail;
    ASSERT_TRUE(spinUntil([&] { return model->state()->card.receipt == receipt; }));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ReceiptAfterTheAnswerTest,
    testing::Values(AfterTheAnswerCase{"ConfirmedAfterTheAgentWorksOn", {Next::working, Next::confirmation}},
                    AfterTheAnswerCase{"ConfirmedDuringABlockedSpellAskingNothing",
                                       {Next::working, Next::blockedAskingNothing, Next::confirmation, Next::working}},
                    AfterTheAnswerCase{"ConfirmedBeforeABlockedSpellAskingNothing",
                                       {Next::confirmation, Next::working, Next::blockedAskingNothing, Next::working}}),
    [](const testing::TestParamInfo<AfterTheAnswerCase> &info) { return std::string(info.param.name); });
