// Global hot-key presses on the model, with herdr stand-ins behind it: a press on the collapsed
// vadoz opens a card, a press on a card answers through the same guarded paths as its controls.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

using Action = AgentHotKey::Action;
using Kind = AgentHotKey::Action::Kind;

const VadozPresentation focusedByUser = VadozPresentation::focused({VadozExpansionOrigin::manual, true});

class HotKeysTest : public testing::Test, protected ModelFixture {
protected:
    // p1 waits on a Claude permission prompt, p2 works; p1 has alerted, nothing is selected.
    void oneAgentWaiting()
    {
        startWatching(1);
        const std::string screen = test::loadScreenFixture("screens/claude/bash-permission.txt");
        standIn(0).setPaneText("p1", "detection", screen, "text");
        standIn(0).setPaneText("p1", "visible", screen, "text");
        model->setPresentation(VadozPresentation::overview());
        alertRound(0, {pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working)});
        model->setPresentation(VadozPresentation::compact());
        mark = standIn(0).receivedRequests().size();
    }

    bool cardShowsPrompt()
    {
        return spinUntil([&] {
            const auto state = model->selectedInteractionState();
            // Drawn too: a press answers only what the card shows.
            return model->selected() == agent(0, "p1") && model->presentation() == focusedByUser && state &&
                   state->interaction && state->phase == PaneInteractionPhase::idle && model->drawnPrompt() &&
                   model->drawnPrompt()->fingerprint == state->fingerprint();
        });
    }

    // The pane writes since the mark, as "<method> <params>".
    std::vector<std::string> writes()
    {
        std::vector<std::string> found;
        const auto all = standIn(0).receivedRequests();
        for (std::size_t index = mark; index < all.size(); ++index)
            if (all[index].method == "pane.send_text" || all[index].method == "pane.send_keys")
                found.push_back(all[index].method + " " + all[index].params.serialized());
        return found;
    }

    // The answer has gone through its settle pause (virtual time) and the pane is idle again.
    bool answerEnded()
    {
        return runUntil([&] {
            const auto state = runtime(0).interactions().state("p1");
            return !writes().empty() && state && state->phase == PaneInteractionPhase::idle;
        });
    }

    std::size_t mark = 0;
};

} // namespace

TEST_F(HotKeysTest, OnTheCollapsedVadozAPressOpensTheWaitingCardAndTheNextOneAnswers)
{
    oneAgentWaiting();
    model->performHotKey(Action::of(Kind::approve));
    ASSERT_TRUE(cardShowsPrompt());
    EXPECT_TRUE(writes().empty());

    mark = standIn(0).receivedRequests().size();
    model->performHotKey(Action::of(Kind::approve));
    ASSERT_TRUE(answerEnded());
    ASSERT_EQ(model->sentReceipts().count(agent(0, "p1")), 1u);
    EXPECT_EQ(model->sentReceipts().at(agent(0, "p1")).headline, "Sent \u21A9 for \u201CAllow Once\u201D.");
    const std::vector<std::string> sent = writes();
    for (const std::string &write : sent)
        EXPECT_NE(write.find(R"("pane_id":"p1")"), std::string::npos) << write;
}

TEST_F(HotKeysTest, MoveDownOnTheCollapsedVadozSendsTheKeyWithoutOpeningTheCard)
{
    oneAgentWaiting();
    model->selectPane(agent(0, "p1"));
    ASSERT_TRUE(cardShowsPrompt());
    model->setPresentation(VadozPresentation::compact());
    mark = standIn(0).receivedRequests().size();

    model->performHotKey(Action::of(Kind::arrowDown));
    ASSERT_TRUE(answerEnded());
    EXPECT_EQ(writes(), std::vector<std::string>{R"(pane.send_keys {"keys":["down"],"pane_id":"p1"})"});
    EXPECT_EQ(model->presentation(), VadozPresentation::compact());
}

TEST_F(HotKeysTest, PressesWhileAShortcutIsRecordedDoNothing)
{
    oneAgentWaiting();
    settings.setIsCapturingShortcut(true);
    model->performHotKey(Action::of(Kind::sendRecommended));
    settle();
    EXPECT_EQ(model->presentation(), VadozPresentation::compact());
    EXPECT_EQ(model->selected(), std::nullopt);
}
