// Codex in one run of two asks, each answered from Velquin's card: the approval of a patch that
// adds a file (its read-only sandbox asks before any edit; the rows' keys are "(y)", "(a)" and
// "(esc)"), then a question of its question tool (on outside Plan mode through its feature switch).
// The file exists only after the person allowed the patch, and the model receives the person's
// choice as the question's answer.

#include "agents/AgentAnswerFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

const std::string patch = "*** Begin Patch\n"
                          "*** Add File: notes.txt\n"
                          "+velquin wrote this\n"
                          "*** End Patch\n";

class CodexPatchAndQuestion : public AgentAnswerFixture {};

TEST_F(CodexPatchAndQuestion, TheCardShowsThePatchApprovalAndTheQuestionAndCodexActsOnEachAnswer)
{
    const JSONValue question = JSONValue::object(
        {{"id", "banner_colour"},
         {"header", "Banner"},
         {"question", "Which colour should the banner be?"},
         {"options",
          JSONValue::array({JSONValue::object({{"label", "Green (Recommended)"}, {"description", "Matches the logo."}}),
                            JSONValue::object({{"label", "Red"}, {"description", "Stands out more."}})})}});
    start(RealAgent::Kind::codex,
          {{"exec_command", JSONValue::object({{"cmd", "apply_patch <<'EOF'\n" + patch + "EOF\n"}})},
           {"request_user_input", JSONValue::object({{"questions", JSONValue::array({question})}})}},
          "Write the notes file");
    if (HasFatalFailure())
        return;
    expectScreen({"Would you like to make the following edits?"}, "01-patch");
    if (HasFatalFailure())
        return;

    openApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitForCard("02-patch-card"))
        << "the card shows no prompt for Codex's patch: " << app->lastDump().serialized();
    const JSONValue interaction = card();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
    EXPECT_EQ(HeadlessVelquin::text(interaction, "title"), "Would you like to make the following edits?");
    const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
    ASSERT_FALSE(choices.empty()) << interaction.serialized();
    EXPECT_EQ(choices.front(), "Yes, proceed");

    app->command("choose", "0");
    std::optional<std::vector<JSONValue>> results = model->waitForToolResults(1, settleLimit);
    agent->keepScreens(output, "03-patched-screen");
    ASSERT_TRUE(results) << "Codex never sent the patch's result; screen:\n" << agent->screen();
    EXPECT_TRUE(std::filesystem::exists(agent->project() / "notes.txt")) << "the allowed patch was not applied";

    expectScreen({"Which colour should the banner be?"}, "04-question", settleLimit);
    if (HasFatalFailure())
        return;
    // The pane may stay blocked from the patch to the question: wait for the card to move on.
    ASSERT_TRUE(waitForCardWhere("04-question-card",
                                 [](const JSONValue &shown) {
                                     return HeadlessVelquin::text(shown, "title") ==
                                            "Which colour should the banner be?";
                                 }))
        << "the card shows no prompt for Codex's question: " << app->lastDump().serialized();
    const JSONValue asked = card();
    EXPECT_EQ(HeadlessVelquin::text(asked, "title"), "Which colour should the banner be?") << asked.serialized();
    const std::vector<std::string> options = HeadlessVelquin::strings(asked.member("choices"));
    ASSERT_GE(options.size(), 2u) << asked.serialized();
    EXPECT_EQ(options[1], "Red");

    app->command("choose", "1");
    results = model->waitForToolResults(2, settleLimit);
    agent->keepScreens(output, "05-answered-screen");
    ASSERT_TRUE(results) << "Codex never sent the answer; screen:\n" << agent->screen();
    EXPECT_NE(HeadlessVelquin::text(results->back(), "text").find("Red"), std::string::npos)
        << results->back().serialized();
}

} // namespace
} // namespace velquin::test
