// What reached the screen decides what a person's press may do: the prompt of the last frame
// flushed, and whether it has been there for the settle time.
#include "VelquinApp/ViewModel/PaintedPrompt.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/ViewModel/PressedCardCommands.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

const AgentRef agentA{"local:default", "p1"};
const AgentRef agentB{"local:default", "p2"};
const DrawnPrompt promptA{.agent = agentA, .fingerprint = InteractionFingerprint{"A"}};
const DrawnPrompt promptB{.agent = agentA, .fingerprint = InteractionFingerprint{"B"}};
const DrawnPrompt otherAgent{.agent = agentB, .fingerprint = InteractionFingerprint{"A"}};
const DrawnPrompt escalation{.agent = agentA, .escalationQuestionID = std::string("q1")};
const DrawnPrompt nothingAsked{.agent = agentA};

PaintedPrompt settling(DrawnPrompt drawn) { return {.drawn = std::move(drawn), .settled = false}; }
PaintedPrompt settled(DrawnPrompt drawn) { return {.drawn = std::move(drawn), .settled = true}; }

TEST(PaintedPromptTest, AFrameKeepsAPromptSeenBeforeAndStartsANewOneSettling)
{
    struct Case {
        const char *name;
        std::optional<PaintedPrompt> before;
        std::optional<DrawnPrompt> framed;
        std::optional<PaintedPrompt> after;
    };
    const std::vector<Case> cases{
        {"first frame of a prompt", std::nullopt, promptA, settling(promptA)},
        {"the same prompt again keeps settling", settling(promptA), promptA, settling(promptA)},
        {"the same prompt again stays settled", settled(promptA), promptA, settled(promptA)},
        {"another prompt starts over", settled(promptA), promptB, settling(promptB)},
        {"the same prompt of another agent starts over", settled(promptA), otherAgent, settling(otherAgent)},
        {"an escalated question settles too", settled(promptA), escalation, settling(escalation)},
        {"a card that asks nothing has nothing to settle", settled(promptA), nothingAsked, settled(nothingAsked)},
        {"a frame without a card forgets", settled(promptA), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaintedPrompts::afterFrame(c.before, c.framed), c.after);
    }
}

TEST(PaintedPromptTest, ASettleCountsOnlyForThePromptStillOnTheScreen)
{
    EXPECT_EQ(PaintedPrompts::afterSettle(settling(promptA), promptA), settled(promptA));
    EXPECT_EQ(PaintedPrompts::afterSettle(settling(promptB), promptA), settling(promptB))
        << "the settle time of a prompt that has left the screen counts for none";
    EXPECT_EQ(PaintedPrompts::afterSettle(std::nullopt, promptA), std::nullopt);
}

TEST(PaintedPromptTest, APressActsOnlyOnThePaintedSettledPrompt)
{
    struct Case {
        const char *name;
        std::optional<PaintedPrompt> painted;
        DrawnPrompt target;
        PressVerdict verdict;
    };
    const std::vector<Case> cases{
        {"settled and the same", settled(promptA), promptA, PressVerdict::answer},
        {"on the screen but settling", settling(promptA), promptA, PressVerdict::settling},
        // The race: the rows were rebuilt for B while A's pixels were still on the screen.
        {"a row of a prompt not painted yet", settled(promptA), promptB, PressVerdict::notPainted},
        {"a row of a prompt painted before", settled(promptB), promptA, PressVerdict::notPainted},
        {"nothing painted", std::nullopt, promptA, PressVerdict::notPainted},
        {"another agent's card", settled(promptA), otherAgent, PressVerdict::notPainted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaintedPrompts::judge(c.painted, c.target), c.verdict);
    }
    EXPECT_FALSE(PaintedPrompts::asksSomething(nothingAsked));
    EXPECT_TRUE(PaintedPrompts::asksSomething(promptA));
    EXPECT_TRUE(PaintedPrompts::asksSomething(escalation));
    EXPECT_EQ(answerSettleTime, std::chrono::milliseconds(500));
}

// A judge with a fixed verdict, keeping the refusals it is asked for.
class FixedJudge final : public PressedCardCommands::Judge {
public:
    PressVerdict judgePress(const DrawnPrompt &) const override { return verdict; }
    void refuseUnpaintedPress(const DrawnPrompt &target) override { refused.push_back(target); }
    void refuseUnsettledPress(const DrawnPrompt &target) override { unsettled.push_back(target); }

    PressVerdict verdict = PressVerdict::answer;
    std::vector<DrawnPrompt> refused;
    std::vector<DrawnPrompt> unsettled;
};

TEST(PressedCardCommandsTest, EveryCommandOnAPromptPassesTheGate)
{
    using Send = std::function<void(PressedCardCommands &)>;
    const std::vector<std::pair<const char *, Send>> commands{
        {"answer",
         [](PressedCardCommands &gate) {
             gate.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(1), promptB);
         }},
        {"raw keys", [](PressedCardCommands &gate) { gate.sendRawKeysSelected({"down"}, promptB); }},
        {"typed text", [](PressedCardCommands &gate) { gate.sendManualTextSelected(promptB); }},
        {"text without Enter", [](PressedCardCommands &gate) { gate.typeTextWithoutSubmitSelected(promptB); }},
        {"escalation answer", [](PressedCardCommands &gate) { gate.answerEscalation("Yes", promptB); }},
    };
    // Each press either reaches the model or is refused with the reason the card gives.
    struct Outcome {
        PressVerdict verdict;
        bool reachesModel;
        bool refused;
        bool unsettled;
    };
    for (const Outcome outcome :
         {Outcome{PressVerdict::answer, true, false, false}, Outcome{PressVerdict::settling, false, false, true},
          Outcome{PressVerdict::notPainted, false, true, false}}) {
        for (const auto &[name, send] : commands) {
            SCOPED_TRACE(std::string(name) + " with verdict " + std::to_string(static_cast<int>(outcome.verdict)));
            test::FakeVadozModel model;
            FixedJudge judge;
            judge.verdict = outcome.verdict;
            PressedCardCommands gate(model, model, judge);
            send(gate);
            EXPECT_EQ(model.drawnPrompts.size(), outcome.reachesModel ? 1u : 0u);
            EXPECT_EQ(judge.refused, outcome.refused ? std::vector<DrawnPrompt>{promptB} : std::vector<DrawnPrompt>{});
            EXPECT_EQ(judge.unsettled,
                      outcome.unsettled ? std::vector<DrawnPrompt>{promptB} : std::vector<DrawnPrompt>{});
        }
    }
}

TEST(PressedCardCommandsTest, CommandsThatAnswerNoPromptPassStraightThrough)
{
    test::FakeVadozModel model;
    FixedJudge judge;
    judge.verdict = PressVerdict::notPainted;
    PressedCardCommands gate(model, model, judge);
    gate.reReadSelected();
    gate.showOverview();
    gate.cardFramePainted(promptA);
    gate.cardPromptSettled(promptA);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"reReadSelected", "showOverview"}));
    EXPECT_EQ(model.paintedFrames, std::vector<std::optional<DrawnPrompt>>{promptA});
    EXPECT_EQ(model.settledPrompts, std::vector<DrawnPrompt>{promptA});
    EXPECT_TRUE(judge.refused.empty());
}

} // namespace
} // namespace velquin
