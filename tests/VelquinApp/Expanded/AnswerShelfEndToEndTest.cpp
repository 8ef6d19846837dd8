// The focused card and its answer shelf, drawn offscreen over the real view model and the herdr
// stand-in: a click on Allow Once sends the planned keys to that pane after a fresh read, and a
// screen that changed in between gets nothing and the changed-prompt notice.
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Expanded/FocusedPaneContent.h"
#include "VelquinApp/Expanded/FocusedSurfaceSlots.h"
#include "VelquinApp/Expanded/VadozFocusedSurface.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

bool isWrite(const std::string &method) { return method == "pane.send_text" || method == "pane.send_keys"; }

std::string paneOf(const test::HerdrStandIn::ReceivedRequest &request)
{
    const JSONValue *pane = request.params.member("pane_id");
    return pane && pane->stringValue() ? *pane->stringValue() : std::string();
}

class AnswerShelfEndToEndTest : public testing::Test, protected ModelFixture {
protected:
    void open(const std::string &agentName, const std::string &screen)
    {
        startWatching(1);
        showScreen(screen);
        round(0, {pane("p1", AgentStatus::blocked, agentName), pane("p2", AgentStatus::working)});
        model->selectPane(agent(0, "p1"));
        ASSERT_TRUE(spinUntil([&] {
            const auto state = model->selectedInteractionState();
            return model->selected() == agent(0, "p1") && state && state->interaction;
        }));
        surface = new VadozFocusedSurface(*model, nullptr);
        surfaceSlots = new FocusedSurfaceSlots(*surface, *model, nullptr);
        frame = std::make_unique<test::CardFrame>(surface, 460, 0);
        redraw();
        mark = standIn(0).receivedRequests().size();
    }
    void TearDown() override { frame.reset(); }

    void showScreen(const std::string &screen)
    {
        const std::string text = test::loadScreenFixture("screens/" + screen + ".txt");
        standIn(0).setPaneText("p1", "detection", text, "text");
        standIn(0).setPaneText("p1", "visible", text, "text");
    }
    // What the expanded surface does on every change of the model.
    void redraw()
    {
        const VadozDisplaySnapshot snapshot = model->displaySnapshot(model->now());
        surfaceSlots->setSnapshot(snapshot);
        surface->setSnapshot(snapshot);
        frame->fit();
        QApplication::processEvents();
    }
    bool answerEnded()
    {
        const auto ended = [&] {
            const auto state = runtime(0).interactions().state("p1");
            return state && state->phase == PaneInteractionPhase::idle;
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
    std::vector<test::HerdrStandIn::ReceivedRequest> requestsSinceMark()
    {
        const auto all = standIn(0).receivedRequests();
        return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
    }
    QAbstractButton *button(const char *name) const
    {
        return frame->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }

    VadozFocusedSurface *surface = nullptr;
    FocusedSurfaceSlots *surfaceSlots = nullptr;
    std::unique_ptr<test::CardFrame> frame;
    std::size_t mark = 0;
};

struct ClickCase {
    const char *name;
    std::string agent;
    std::string screen;
    const char *button;
    InteractionResponseIntent intent;
};

class AnswerShelfClickTest : public AnswerShelfEndToEndTest, public testing::WithParamInterface<ClickCase> {};

TEST_P(AnswerShelfClickTest, ClickSendsThePlannedKeysToThatPaneAfterAFreshRead)
{
    const ClickCase &test = GetParam();
    open(test.agent, test.screen);
    QWidget *detail = frame->findChild<QWidget *>(QStringLiteral("interaction-detail"));
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisibleTo(frame.get()));
    QAbstractButton *control = button(test.button);
    ASSERT_NE(control, nullptr) << test.button;
    ASSERT_TRUE(control->isVisibleTo(frame.get()) && control->isEnabled());
    const PendingInteraction shown = *model->selectedInteractionState()->interaction;
    const std::optional<std::vector<std::string>> planned =
        InteractionResponsePlanner().plan(test.intent, shown).flattenedKeys();
    ASSERT_TRUE(planned && !planned->empty());
    EXPECT_TRUE(
        frame->picture().save(test::askDetailOutputFolder() + "/focused-" + QString::fromLatin1(test.name) + ".png"));

    test::click(control);
    ASSERT_TRUE(answerEnded());

    std::vector<std::string> keys;
    std::size_t firstRead = 0;
    std::size_t firstWrite = 0;
    const auto requests = requestsSinceMark();
    for (std::size_t index = 0; index < requests.size(); ++index) {
        const auto &request = requests[index];
        if (request.method == "pane.read" && paneOf(request) == "p1" && !firstRead)
            firstRead = index + 1;
        if (!isWrite(request.method))
            continue;
        EXPECT_EQ(request.method, "pane.send_keys");
        EXPECT_EQ(paneOf(request), "p1");
        if (!firstWrite)
            firstWrite = index + 1;
        if (const JSONValue *list = request.params.member("keys"); list && list->arrayValue())
            for (const JSONValue &key : *list->arrayValue())
                keys.push_back(key.stringValue() ? *key.stringValue() : std::string());
    }
    EXPECT_EQ(keys, *planned);
    ASSERT_GT(firstRead, 0U);
    EXPECT_LT(firstRead, firstWrite);
}

// A Claude approval read from the screen is answered by its "Yes" row (the screen offers no
// one-key approval); a Codex approval's y/p/n keys give the shelf its Allow Once button.
INSTANTIATE_TEST_SUITE_P(Approvals, AnswerShelfClickTest,
                         testing::Values(ClickCase{"ClaudeApproval", "claude", "claude/bash-permission",
                                                   "interaction-choice-0", InteractionResponseIntent::selectChoice(0)},
                                         ClickCase{"CodexAllowOnce", "codex", "codex/approval", "approval-allow-once",
                                                   InteractionResponseIntent::approve()}),
                         [](const testing::TestParamInfo<ClickCase> &info) { return std::string(info.param.name); });

TEST_F(AnswerShelfEndToEndTest, AScreenChangedBeforeTheClickGetsNothingAndTheNotice)
{
    open("claude", "claude/bash-permission");
    QAbstractButton *yes = button("interaction-choice-0");
    ASSERT_NE(yes, nullptr);
    model->setReplyText("ship it");
    showScreen("claude/edit-approval");

    test::click(yes);
    ASSERT_TRUE(answerEnded());
    ASSERT_TRUE(spinUntil([&] { return model->changedUnderYou().count(agent(0, "p1")) == 1; }));
    for (const auto &request : requestsSinceMark())
        EXPECT_FALSE(isWrite(request.method)) << request.method;

    redraw();
    QWidget *note = frame->findChild<QWidget *>(QStringLiteral("changed-prompt-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(frame.get()));
    QWidget *error = frame->findChild<QWidget *>(QStringLiteral("pane-error-banner"));
    EXPECT_FALSE(error && error->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/focused-changed-prompt.png")));
}

} // namespace
