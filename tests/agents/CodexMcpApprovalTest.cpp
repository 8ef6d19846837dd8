// Codex asks before it calls a tool of an MCP server (its server set to ask for every tool); the
// person answers each ask from Velquin's card. One run, two calls of the test server's tool: the
// first declined (Codex's esc), which the model hears back as a cancelled call and the server
// never sees, the second allowed (the row's own key, "1"), which the server records.

#include "agents/AgentAnswerFixture.h"

#include "support/FileContent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

using namespace std::chrono_literals;

class CodexMcpApproval : public AgentAnswerFixture {
protected:
    // The tool calls the test server recorded, one JSON line each.
    std::vector<JSONValue> recordedCalls() const
    {
        std::vector<JSONValue> calls;
        if (!std::filesystem::exists(mcpRecord))
            return calls;
        const std::string content = fileContent(mcpRecord);
        for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos; start = end + 1)
            calls.push_back(JSONValue::parse(std::string_view(content).substr(start, end - start)));
        return calls;
    }

    // The card's evidence as "name: value" lines, and the tool it names.
    static std::vector<std::string> shownArguments(const JSONValue &interaction)
    {
        std::vector<std::string> lines;
        const JSONValue *evidence = interaction.member("evidence");
        const JSONValue *arguments = evidence ? evidence->member("arguments") : nullptr;
        if (arguments && arguments->arrayValue())
            for (const JSONValue &argument : *arguments->arrayValue())
                lines.push_back(HeadlessVelquin::text(argument, "name") + ": " +
                                HeadlessVelquin::text(argument, "value"));
        return lines;
    }
};

TEST_F(CodexMcpApproval, TheCardShowsTheToolAndItsArgumentsAndCodexActsOnEachAnswer)
{
    mcpRecord = output / "mcp-calls.jsonl";
    const auto note = [](const std::string &topic, const std::string &text) {
        return ScriptedModel::Call{"save_note", JSONValue::object({{"topic", topic}, {"text", text}}), "mcp__notes"};
    };
    start(RealAgent::Kind::codex, {note("draft", "Not this one"), note("release", "Ship on Friday")},
          "Save the release note");
    if (HasFatalFailure())
        return;
    const std::string question = "Allow the notes MCP server to run tool \"save_note\"?";
    expectScreen({question, "topic: draft"}, "01-first-ask");
    if (HasFatalFailure())
        return;

    openApp();
    if (HasFatalFailure())
        return;
    struct Ask {
        const char *name;
        std::vector<std::string> arguments;
        const char *answer; // the card's button the person presses
        std::string receipt;
    };
    const Ask asks[] = {
        {"decline", {"text: Not this one", "topic: draft"}, "deny", "Sent Esc for \u201CDeny\u201D."},
        {"allow", {"text: Ship on Friday", "topic: release"}, "approve", "Sent 1 for \u201CAllow Once\u201D."},
    };
    std::size_t answered = 0;
    for (const Ask &ask : asks) {
        SCOPED_TRACE(ask.name);
        const std::string topic = ask.arguments.back();
        ASSERT_TRUE(waitForCardWhere(std::string("02-") + ask.name + "-card",
                                     [&](const JSONValue &shown) {
                                         const std::vector<std::string> lines = shownArguments(shown);
                                         return !lines.empty() && lines.back() == topic;
                                     }))
            << "the card shows no ask for the tool call: " << app->lastDump().serialized();
        const JSONValue interaction = card();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "kind"), "approval") << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(interaction, "title"), question);
        EXPECT_EQ(HeadlessVelquin::strings(interaction.member("choices")),
                  (std::vector<std::string>{"Allow", "Cancel"}));
        const JSONValue *evidence = interaction.member("evidence");
        ASSERT_TRUE(evidence && !evidence->isNull()) << interaction.serialized();
        EXPECT_EQ(HeadlessVelquin::text(*evidence, "server"), "notes");
        EXPECT_EQ(HeadlessVelquin::text(*evidence, "tool"), "save_note");
        EXPECT_EQ(shownArguments(interaction), ask.arguments);

        const bool allow = std::string(ask.answer) == "approve";
        app->command(ask.answer);
        ++answered;
        const std::optional<std::vector<JSONValue>> results = model->waitForToolResults(answered, settleLimit);
        agent->keepScreens(output, std::string("03-") + ask.name + "-answered-screen");
        app->keepDump(std::string("03-") + ask.name + "-answered");
        ASSERT_TRUE(results) << "Codex never sent the call's outcome; screen:\n" << agent->screen();
        const std::string outcome = HeadlessVelquin::text(results->back(), "text");
        if (!allow) {
            EXPECT_NE(outcome.find("user cancelled MCP tool call"), std::string::npos) << outcome;
            EXPECT_TRUE(recordedCalls().empty()) << "the declined call reached the server";
        } else {
            EXPECT_NE(outcome.find("Saved the note about release."), std::string::npos) << outcome;
            const std::vector<JSONValue> calls = recordedCalls();
            ASSERT_EQ(calls.size(), 1u) << "the server did not record the allowed call alone";
            EXPECT_EQ(calls.front().member("arguments")->serialized(),
                      JSONValue::object({{"text", "Ship on Friday"}, {"topic", "release"}}).serialized());
        }
        // A receipt, while it shows, names the keys sent; it never shows over Codex's next ask.
        if (const std::string headline = receiptHeadline(); !headline.empty()) {
            EXPECT_EQ(headline, ask.receipt);
        }
    }
}

} // namespace
} // namespace velquin::test
