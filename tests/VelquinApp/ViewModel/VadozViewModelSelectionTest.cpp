// Presentation and selection: toggling, the overview, focusing agents across sessions, and
// selections that overtake each other.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

const VadozPresentation focusedByUser = VadozPresentation::focused({VadozExpansionOrigin::manual, true});

// Holds every pane.read of a stand-in while closed, so a selection stays in flight.
class ReadGate {
public:
    void install(test::HerdrStandIn &standIn)
    {
        standIn.setHandler("pane.read", [this](const JSONValue &params) -> test::HerdrStandIn::Reply {
            // Only the last read of a selection (the agent's mode, a few lines of text) waits.
            if (params.member("lines")) {
                // The wait gives up the mutex, so close, open and the two getters can still lock
                // it while a read is held. The ten-second limit means a test that fails before
                // opening the gate still gets its reply.
                std::unique_lock lock(m_mutex);
                ++m_waiting;
                m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_open; });
                --m_waiting;
                // Counts each read that has passed this point, whether it was held, ran out of its
                // ten seconds or found the gate open. It goes up before the reply is built, so a
                // count of 1 does not yet mean the client has the answer.
                ++m_released;
            }
            const JSONValue *paneID = params.member("pane_id");
            const JSONValue *source = params.member("source");
            const JSONValue *format = params.member("format");
            // Echoes the request's pane, source and format, so the reply describes the read that
            // was asked for. A missing member falls back to a default: a request without a source
            // is answered as "visible".
            return JSONValue::object({{"read", JSONValue::object({{"format", format ? *format : JSONValue("text")},
                                                                  {"pane_id", paneID ? *paneID : JSONValue("")},
                                                                  {"source", source ? *source : JSONValue("visible")},
                                                                  {"text", ""}})}});
        });
    }
    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool hasWaiting()
    {
        const std::lock_guard lock(m_mutex);
        return m_waiting > 0;
    }
    int released()
    {
        const std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Open from the start, so installing the gate holds nothing until close is called.
    bool m_open = true;
    // Shared under m_mutex, like the flag and the other count: the handler blocks in one thread
    // while the test looks on from another. It goes up before the wait begins, so hasWaiting is
    // true as soon as a read is held.
    int m_waiting = 0;
    int m_released = 0;
};

} // namespace

TEST(VadozViewModelSelectionTest, ToggleWhileCollapsedShowsTheOverviewUnlessExactlyOneAgentWaits)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::working)});
    // Selecting on the runtime gives a selection while the model stays collapsed. With the
    // receipt, the changed entry and the gone card set below, the toggle has something of each
    // kind to clear.
    test::awaitTask(fixture.runtime(0).select("p1"));
    model.setSentReceipt(fixture.agent(0, "p1"), SentReceipt{"Sent", "Waiting", "keys", std::nullopt});
    model.setChangedUnderYouEntry(fixture.agent(0, "p1"), "draft");
    model.setGoneCard(GoneCard{"t", "s"});

    model.toggle();
    EXPECT_EQ(model.presentation(), VadozPresentation::overview());
    EXPECT_EQ(model.selected(), std::nullopt);
    EXPECT_TRUE(model.sentReceipts().empty());
    EXPECT_TRUE(model.changedUnderYou().empty());
    EXPECT_EQ(model.goneCard(), std::nullopt);

    // Collapsing keeps the selection but drops the receipts.
    test::awaitTask(fixture.runtime(0).select("p1"));
    // The first toggle emptied the receipts, so one is set again to show that collapsing drops it
    // too.
    model.setSentReceipt(fixture.agent(0, "p1"), SentReceipt{"Sent", "Waiting", "keys", std::nullopt});
    model.toggle();
    EXPECT_EQ(model.presentation(), VadozPresentation::compact());
    EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));
    EXPECT_TRUE(model.sentReceipts().empty());

    // Two agents waiting: the overview, not a card.
    model.setPresentation(VadozPresentation::overview());
    // The alert arrives while the overview is showing, so the next toggle collapses. Only the
    // toggle after that is under test, which is why compact and the count of two are asserted in
    // between; with one waiting agent it would open a card instead.
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::blocked)});
    model.toggle();
    ASSERT_EQ(model.presentation(), VadozPresentation::compact());
    ASSERT_EQ(model.needsYouRefs().size(), 2u);
    model.toggle();
    EXPECT_EQ(model.presentation(), VadozPresentation::overview());
}

TEST(VadozViewModelSelectionTest, ToggleWithOneWaitingAgentFocusesItOnceSelectedAndClearsTheGoneCard)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    // The overview is up while the alert arrives, then the model is collapsed by hand. An alert
    // that arrives while collapsed opens the card by itself, and the toggle would no longer start
    // from compact.
    model.setPresentation(VadozPresentation::overview());
    fixture.alertRound(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    model.setPresentation(VadozPresentation::compact());
    model.setGoneCard(GoneCard{"t", "s"});
    model.toggle();
    // The gone card must be cleared by the toggle itself, so it is checked before waiting for the
    // selection that brings the focus.
    EXPECT_EQ(model.goneCard(), std::nullopt);
    ASSERT_TRUE(spinUntil([&] { return model.presentation() == focusedByUser; }));
    EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));
}

TEST(VadozViewModelSelectionTest, SelectingTheFocusedAgentReturnsToTheOverviewAndTheSelectedOneInTheOverviewFocusesIt)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    fixture.round(0, {pane("p1", AgentStatus::working)});
    model.selectPane(fixture.agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.presentation() == focusedByUser; }));
    model.selectPane(fixture.agent(0, "p1"));
    EXPECT_EQ(model.presentation(), VadozPresentation::overview());
    EXPECT_EQ(model.selected(), std::nullopt);

    // Puts the selection back while the overview stays. The same click that closed the focused
    // card must now open it: the presentation decides, not just whether the agent is already
    // selected.
    test::awaitTask(fixture.runtime(0).select("p1"));
    model.selectPane(fixture.agent(0, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.presentation() == focusedByUser; }));
    EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));
}

TEST(VadozViewModelSelectionTest, ASelectOfTheCardTheAlertOpenedOnItsOwnKeepsItOpenForThePerson)
{
    // A person clicks the row of an agent the moment it asks; the alert opens that agent's card
    // first. pi's published ask opens its card in the very turn that lists it.
    PaneInfo piAsking = pane("p1", AgentStatus::working, "pi");
    // With this token the pane counts as asking although its status is working, so one plain round
    // opens the card. The blocked pane needs alertRound for the same result.
    piAsking.tokens = std::map<std::string, std::string>{{"nh", "v1:ask-1"}};
    for (const bool published : {true, false}) {
        SCOPED_TRACE(published ? "pi's published ask" : "a blocked pane past its grace");
        ModelFixture fixture;
        VadozViewModel &model = fixture.startWatching(1);
        if (published)
            fixture.round(0, {piAsking});
        else
            fixture.alertRound(0, {pane("p1", AgentStatus::blocked)});
        ASSERT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));

        // The card is already open on this agent, so the click only changes its origin from
        // automatic to manual. That happens within the call, hence no spinning. Treating it as a
        // second click would close the card the person just asked for.
        model.selectPane(fixture.agent(0, "p1"));
        EXPECT_EQ(model.presentation(), focusedByUser);
        EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));
        // The same ask is listed again; the alert must not take the card back to automatic.
        fixture.round(0, {published ? piAsking : pane("p1", AgentStatus::blocked)});
        EXPECT_EQ(model.presentation(), focusedByUser);
        EXPECT_EQ(model.selected(), fixture.agent(0, "p1"));

        // Now the person's card: selecting it again goes back to the overview.
        model.selectPane(fixture.agent(0, "p1"));
        EXPECT_EQ(model.presentation(), VadozPresentation::overview());
        EXPECT_EQ(model.selected(), std::nullopt);
    }
}

TEST(VadozViewModelSelectionTest, SelectingAnAgentOfSessionBClearsEveryOtherSessionsSelection)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    fixture.round(0, {pane("p1", AgentStatus::working)});
    fixture.round(1, {pane("p1", AgentStatus::working)});
    // Both sessions have a pane named p1, so only the session part of the id, as in "local:b/p1",
    // tells the two selections apart.
    test::awaitTask(fixture.runtime(0).select("p1"));
    model.selectPane(fixture.agent(1, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.presentation() == focusedByUser; }));
    EXPECT_EQ(fixture.selectedPanes(), std::vector<std::string>{"local:b/p1"});
    EXPECT_EQ(model.selected(), fixture.agent(1, "p1"));
    EXPECT_FALSE(fixture.runtime(0).activity().selectedPaneID().has_value());
}

TEST(VadozViewModelSelectionTest, AnOlderSelectionThatCompletesLateUndoesItselfAndLeavesThePresentationAlone)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    fixture.round(0, {pane("p1", AgentStatus::blocked)});
    fixture.round(1, {pane("p1", AgentStatus::blocked)});
    ReadGate gate;
    // Only the first session is gated. The second answers at once, so the newer selection finishes
    // while the older one is still held.
    gate.install(fixture.standIn(0));
    gate.close();

    model.selectPane(fixture.agent(0, "p1"));
    // Without this wait the second click could come before the first selection had reached its
    // last read, and nothing would be overtaken.
    ASSERT_TRUE(spinUntil([&] { return gate.hasWaiting(); }));
    model.selectPane(fixture.agent(1, "p1"));
    ASSERT_TRUE(spinUntil([&] { return model.presentation() == focusedByUser; }));
    // Leaving the card makes a late effect visible: if the older selection still focused its agent
    // on completion, the presentation would no longer be the overview at the end.
    model.setPresentation(VadozPresentation::overview());

    gate.open();
    ASSERT_TRUE(spinUntil([&] { return gate.released() == 1; }));
    // A whole round on the same session afterwards: by its end the held reply has been taken in.
    test::awaitTask(fixture.runtime(0).pollOnce());
    fixture.settle();
    EXPECT_EQ(fixture.selectedPanes(), std::vector<std::string>{"local:b/p1"});
    EXPECT_EQ(model.selected(), fixture.agent(1, "p1"));
    EXPECT_EQ(model.presentation(), VadozPresentation::overview());
}

TEST(VadozViewModelSelectionTest, TwoSessionsAlertingInTheSameTurnLeaveExactlyOneSelection)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(2);
    for (std::size_t index = 0; index < 2; ++index)
        fixture.round(index, {pane("p1", AgentStatus::blocked)});
    // One step of the shared clock makes both blocked panes due together, so each session's next
    // poll raises its alert; the two sounds played confirm it.
    fixture.clock->advance(std::chrono::seconds(31));
    Task<> first = fixture.runtime(0).pollOnce();
    Task<> second = fixture.runtime(1).pollOnce();
    test::awaitTask(std::move(first));
    test::awaitTask(std::move(second));
    fixture.settle();
    EXPECT_EQ(fixture.sound->played.size(), 2u);
    // Which session wins is left open. The test only asks that one selection remains and that the
    // model names the same agent as the runtimes do.
    ASSERT_EQ(fixture.selectedPanes().size(), 1u);
    ASSERT_TRUE(model.selected().has_value());
    EXPECT_EQ(fixture.selectedPanes().front(), model.selected()->id());
    EXPECT_EQ(model.presentation(), VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
}

TEST(VadozViewModelSelectionTest, AdjacentSelectionWrapsThroughTheAttentionList)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    model.selectAdjacentPane(1); // empty list: nothing
    fixture.settle();
    EXPECT_EQ(model.presentation(), VadozPresentation::compact());

    fixture.round(0,
                  {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working), pane("p3", AgentStatus::idle)});
    // The expected agents are taken from the model's own list, so the test does not depend on how
    // it orders blocked, working and idle panes.
    const std::vector<InteractionAttentionDisplayModel> items = model.attentionItems(fixture.clock->now());
    ASSERT_EQ(items.size(), 3u);

    // Waits for both conditions at once, because the presentation says that a person opened a card
    // but not whose card it is.
    const auto focusedOn = [&](const AgentRef &agent) {
        return spinUntil([&] { return model.presentation() == focusedByUser && model.selected() == agent; });
    };
    model.selectAdjacentPane(1);
    ASSERT_TRUE(focusedOn(items[0].ref));
    model.showOverview();
    model.selectAdjacentPane(-1);
    ASSERT_TRUE(focusedOn(items[2].ref));
    // From the last item, +1 wraps to the first.
    model.setPresentation(VadozPresentation::overview());
    model.selectAdjacentPane(1);
    EXPECT_TRUE(focusedOn(items[0].ref));
}

TEST(VadozViewModelSelectionTest, TheSelectedPanesSurfaceAndSizingIdentityFollowItsDerivedStatus)
{
    ModelFixture fixture;
    VadozViewModel &model = fixture.startWatching(1);
    EXPECT_EQ(model.selectedFocusedSurfaceKind(), FocusedPaneSurfaceKind::unknown);
    EXPECT_EQ(model.selectedFocusedSizingIdentity(), std::nullopt);

    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
    test::awaitTask(fixture.runtime(0).select("p1"));
    EXPECT_EQ(model.selectedFocusedSurfaceKind(), FocusedPaneSurfaceKind::blocked);
    // For a blocked pane the identity also carries the fingerprint of its ask, so a different ask
    // gives a different identity. The other states below use only the agent's id and the state, as
    // in "local:a/p2:working".
    const std::optional<PaneInteractionState> state = model.selectedInteractionState();
    ASSERT_TRUE(state && state->interaction);
    EXPECT_EQ(model.selectedFocusedSizingIdentity(),
              "local:a/p1:blocked:" + state->interaction->fingerprint().rawValue);
    EXPECT_EQ(model.selectedStatus(), RollupStatus::blocked);

    test::awaitTask(fixture.runtime(0).select("p2"));
    EXPECT_EQ(model.selectedFocusedSizingIdentity(), "local:a/p2:working");
    EXPECT_TRUE(hasActionShelf(model.selectedFocusedSurfaceKind()));

    // Idle but not yet seen since it finished: done, without a shelf.
    fixture.round(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::idle)});
    test::awaitTask(fixture.runtime(0).select("p2"));
    EXPECT_EQ(model.selectedFocusedSurfaceKind(), FocusedPaneSurfaceKind::done);
    EXPECT_FALSE(hasActionShelf(model.selectedFocusedSurfaceKind()));
    EXPECT_EQ(model.selectedFocusedSizingIdentity(), "local:a/p2:done");
}
