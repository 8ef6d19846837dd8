// pi with Velquin's extension asks again and again while the vadoz is collapsed, and the person
// clicks the agent's row the moment each question is listed. A published ask alerts at once and
// its alert opens the card by itself, often in the very turn that lists it: the click must leave
// that card open, never close it.

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

// Enough rounds that the alert's open lands before the click in most runs.
constexpr int askCount = 8;

std::string question(int index) { return "Question " + std::to_string(index + 1) + ": which colour?"; }

class PiFirstSelect : public AgentAnswerFixture {};

TEST_F(PiFirstSelect, AClickOnTheRowTheMomentTheAskIsListedOpensItsCardEveryTime)
{
    velquinPiExtension = true;
    asDefaultSession = true;
    std::vector<ScriptedModel::Call> calls;
    for (int index = 0; index < askCount; ++index)
        calls.push_back({"ask_user",
                         JSONValue::object(
                             {{"question", question(index)}, {"options", JSONValue::array({"Red", "Green", "Blue"})}}),
                         "", index == 0});
    start(RealAgent::Kind::pi, std::move(calls), "Ask me about the banner");
    if (HasFatalFailure())
        return;

    // The app is up, collapsed, and lists pi before the first question comes.
    ASSERT_NO_THROW(app.emplace(
        output, herdr->socketPath(),
        std::map<std::string, std::optional<std::string>>{{"PI_CODING_AGENT_DIR", agent->piAgentFolder().string()}},
        asDefaultSession));
    const std::string session = "local:default";
    agentID = session + "/" + agent->pane().paneID;
    ASSERT_TRUE(app->dumpReaches(
        [&](const JSONValue &dump) {
            const JSONValue *board = dump.member("board");
            return board && !HeadlessVelquin::strings(board->member("rest")).empty();
        },
        startLimit))
        << app->lastDump().serialized() << app->output();
    ASSERT_EQ(HeadlessVelquin::text(app->lastDump(), "presentation"), "compact");
    model->releaseHeldCalls();

    const auto cardOpen = [&](const JSONValue &dump) {
        return HeadlessVelquin::text(dump, "selected") == agentID &&
               HeadlessVelquin::text(dump, "presentation").starts_with("focused");
    };
    for (int index = 0; index < askCount; ++index) {
        SCOPED_TRACE(question(index));
        const std::string asked = question(index);
        const bool listed = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *board = dump.member("board");
                for (const std::string &row : HeadlessVelquin::strings(board ? board->member("needsYou") : nullptr))
                    if (row.find(asked) != std::string::npos)
                        return true;
                return false;
            },
            settleLimit);
        ASSERT_TRUE(listed) << "the question was never listed: " << app->lastDump().serialized();
        const std::string shownBefore = HeadlessVelquin::text(app->lastDump(), "presentation");
        app->command("select", session + " " + agent->pane().paneID);
        const bool opened = app->dumpReaches(cardOpen, 5s);
        app->keepDump("select-" + std::to_string(index + 1));
        EXPECT_TRUE(opened) << "the click left the card closed (the vadoz showed " << shownBefore
                            << " when the question was listed): " << app->lastDump().serialized();

        // Answered in the pane, the vadoz collapsed with nothing selected again before the next.
        expectScreen({asked, "navigate"}, "ask-" + std::to_string(index + 1), settleLimit);
        if (HasFatalFailure())
            return;
        app->command("overview");
        app->command("collapse");
        herdr->sendKeys(agent->pane().paneID, {"enter"});
        ASSERT_TRUE(model->waitForToolResults(static_cast<std::size_t>(index) + 1, settleLimit))
            << "pi never took the answer; screen:\n"
            << agent->screen();
    }
}

} // namespace
} // namespace velquin::test
