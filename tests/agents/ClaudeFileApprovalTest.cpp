// Claude Code asks before it edits a file and before it creates one; the person answers both from
// Velquin's card. One Claude run makes both calls in turn (it has to read the file before it may
// edit it). The card must show the file and the change as evidence, and Claude must report back
// to the model that it did what the person allowed.

#include "agents/AgentAnswerFixture.h"

#include "support/FileContent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

class ClaudeFileApproval : public AgentAnswerFixture {
protected:
    // Waits for the card to show the approval titled `title` and checks what it offers.
    void expectApprovalCard(const std::string &name, const std::string &title)
    {
        ASSERT_TRUE(waitForCardWhere(
            name, [&](const JSONValue &shown) { return HeadlessVelquin::text(shown, "title") == title; }))
            << "the card never showed \"" << title << "\": " << app->lastDump().serialized() << "\nscreen:\n"
            << agent->screen();
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
        const std::vector<std::string> choices = HeadlessVelquin::strings(interaction.member("choices"));
        ASSERT_EQ(choices.size(), 3u) << interaction.serialized();
        EXPECT_EQ(choices[0], "Yes");
        EXPECT_EQ(choices[2], "No");
    }

    // Picks the card's row `index` and waits for the receipt that names `label`.
    void answer(std::size_t index, const std::string &label, const std::string &name)
    {
        const std::string answeredTitle = HeadlessVelquin::text(card(), "title");
        app->command("choose", std::to_string(index));
        // The receipt shows once herdr took the keys, and never over Claude's next prompt: either one
        // says the answer went out.
        const bool answered = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *shown = dump.member("interaction");
                return !HeadlessVelquin::strings(dump.member("receipt")).empty() ||
                       (shown && !shown->isNull() && HeadlessVelquin::text(*shown, "title") != answeredTitle);
            },
            10s);
        app->keepDump(name);
        EXPECT_TRUE(answered) << "no receipt and no next prompt after the answer: " << app->lastDump().serialized();
        if (!receiptHeadline().empty()) {
            EXPECT_TRUE(receiptNamesKeysFor(label)) << receiptHeadline();
        }
        EXPECT_TRUE(HeadlessVelquin::text(app->lastDump(), "refusal").empty()) << app->lastDump().serialized();
    }
};

TEST_F(ClaudeFileApproval, TheCardShowsTheFileAndItsChangeAndClaudeWritesWhatThePersonAllowed)
{
    const std::filesystem::path project = shortFolder.path() / "project";
    std::filesystem::create_directories(project);
    std::ofstream(project / "notes.txt") << "colour = red\nsize = 3\n";
    start(RealAgent::Kind::claude,
          {{"Read", JSONValue::object({{"file_path", (project / "notes.txt").string()}})},
           {"Edit", JSONValue::object({{"file_path", (project / "notes.txt").string()},
                                       {"old_string", "colour = red"},
                                       {"new_string", "colour = blue"}})},
           {"Write", JSONValue::object({{"file_path", (project / "greeting.txt").string()},
                                        {"content", "hello from the scripted model\nsecond line\n"}})}},
          "Change the colour and write a greeting");
    if (HasFatalFailure())
        return;
    expectScreen({"Do you want to make this edit to notes.txt?"}, "edit-prompt");
    if (HasFatalFailure())
        return;
    openApp();
    if (HasFatalFailure())
        return;

    // The edit: the file and its one changed line, removed and added.
    expectApprovalCard("02-edit-card", "Do you want to make this edit to notes.txt?");
    if (HasFatalFailure())
        return;
    {
        const JSONValue interaction = card();
        const JSONValue *evidence = interaction.member("evidence");
        ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(*evidence, "file"), "notes.txt") << interaction.serialized();
        EXPECT_EQ(evidence->member("additions")->intValue(), std::optional<std::int64_t>(1))
            << interaction.serialized();
        EXPECT_EQ(evidence->member("removals")->intValue(), std::optional<std::int64_t>(1)) << interaction.serialized();
    }
    answer(0, "Yes", "03-edit-answered");
    const std::optional<std::vector<JSONValue>> edited = model->waitForToolResults(2, settleLimit);
    ASSERT_TRUE(edited) << "Claude never sent the edit's result; screen:\n" << agent->screen();
    EXPECT_NE((*edited)[1].member("error")->boolValue(), std::optional<bool>(true)) << (*edited)[1].serialized();
    EXPECT_NE(HeadlessVelquin::text((*edited)[1], "text").find("has been updated"), std::string::npos)
        << (*edited)[1].serialized();
    EXPECT_EQ(fileContent((project / "notes.txt").string()), "colour = blue\nsize = 3\n");

    // The new file: its name and what it will hold.
    expectApprovalCard("04-create-card", "Do you want to create greeting.txt?");
    if (HasFatalFailure())
        return;
    {
        const JSONValue interaction = card();
        const JSONValue *evidence = interaction.member("evidence");
        ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(*evidence, "file"), "greeting.txt") << interaction.serialized();
        EXPECT_EQ(evidence->member("additions")->intValue(), std::optional<std::int64_t>(2))
            << interaction.serialized();
        EXPECT_EQ(evidence->member("removals")->intValue(), std::optional<std::int64_t>(0)) << interaction.serialized();
    }
    answer(0, "Yes", "05-create-answered");
    const std::optional<std::vector<JSONValue>> created = model->waitForToolResults(3, settleLimit);
    agent->keepScreens(output, "after-answers");
    ASSERT_TRUE(created) << "Claude never sent the new file's result; screen:\n" << agent->screen();
    EXPECT_NE((*created)[2].member("error")->boolValue(), std::optional<bool>(true)) << (*created)[2].serialized();
    EXPECT_NE(HeadlessVelquin::text((*created)[2], "text").find("created successfully"), std::string::npos)
        << (*created)[2].serialized();
    EXPECT_EQ(fileContent((project / "greeting.txt").string()), "hello from the scripted model\nsecond line\n");
}

} // namespace
} // namespace velquin::test
