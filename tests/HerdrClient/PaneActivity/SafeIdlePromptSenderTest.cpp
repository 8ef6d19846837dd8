/*
 * Checks that a prompt is typed into a pane only after a new status request shows an idle agent
 * there. Each test scripts answers by method name on a fake sender, awaits sendPrompt, and
 * compares the error and the order of methods logged. The expected path is "pane.get",
 * "pane.send_text", "pane.send_keys"; a refusal must end it before any text is sent. The log
 * matters as much as the error, because it proves what reached the pane.
 */
#include "HerdrClient/PaneActivity/SafeIdlePromptSender.h"
#include "HerdrClient/Actions/ActionError.h"
#include "HerdrClient/Actions/UserTextScreening.h"
#include "HerdrClient/PaneActivity/IdlePromptSenderError.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "support/AwaitTask.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

// Builds the answer through PaneInfo's own encoding, so it has the shape the sender decodes.
// Passing std::nullopt as agent describes a pane whose agent is gone, whatever its status says.
JSONValue paneAnswer(AgentStatus status, std::optional<std::string> agent = "claude")
{
    PaneInfo pane;
    pane.paneID = "w1:p4";
    pane.terminalID = "t4";
    pane.workspaceID = "w1";
    pane.tabID = "w1:t1";
    pane.agentStatus = status;
    pane.revision = 7;
    pane.agent = std::move(agent);
    return JSONValue::object({{"pane", pane.encode()}});
}

// Accepts both sending methods but leaves "pane.get" unscripted, so each test chooses the pane's
// state. As sending would succeed, a missing send in the log is the prompt sender's own decision.
struct Herdr {
    std::shared_ptr<test::ScriptedRequestSender> sender = std::make_shared<test::ScriptedRequestSender>();
    Herdr()
    {
        sender->accept("pane.send_text");
        sender->accept("pane.send_keys");
    }
};

TEST(SafeIdlePromptSenderTest, IdleAgentGetsTextThenEnterAfterPaneGet)
{
    Herdr herdr;
    herdr.sender->answer("pane.get", paneAnswer(AgentStatus::idle));
    SafeIdlePromptSender sender(herdr.sender);
    // The leading blanks and the line feed at the end must arrive untouched: the text is not
    // trimmed, and its line feed does not replace the separate Enter key.
    test::awaitTask(sender.sendPrompt("w1:p4", "  Add tests\n"));

    const auto &log = herdr.sender->requests();
    // Asserted before the log is indexed, because a shorter log would make the accesses below run
    // past its end.
    ASSERT_EQ(herdr.sender->methods(), (std::vector<std::string>{"pane.get", "pane.send_text", "pane.send_keys"}));
    EXPECT_EQ(log[0].params, JSONValue::object({{"pane_id", "w1:p4"}}));
    EXPECT_EQ(log[1].params, JSONValue::object({{"pane_id", "w1:p4"}, {"text", "  Add tests\n"}}));
    EXPECT_EQ(log[2].params, JSONValue::object({{"pane_id", "w1:p4"}, {"keys", JSONValue::array({"enter"})}}));
    for (const auto &request : log)
        EXPECT_EQ(request.id, "1");
}

TEST(SafeIdlePromptSenderTest, RefusesWithoutSendingAnything)
{
    struct Case {
        const char *name;
        std::optional<JSONValue> answer; // none: the text is refused before any request
        std::string text;
        std::string sentence;
        // The complete list of expected requests; a refusal after the status check leaves just
        // "pane.get", one for the text itself leaves nothing.
        std::vector<std::string> methods;
    };
    // A status other than idle is named in the sentence. An answer with no pane, or with a number
    // as pane ID, can't confirm anything and is refused as well. Idle alone is not enough: without
    // an agent the text is refused too. The escape character in the last case is found before the
    // pane is asked about.
    const Case cases[] = {
        {"working",
         paneAnswer(AgentStatus::working),
         "go",
         "This agent is now working. Nothing was sent.",
         {"pane.get"}},
        {"blocked",
         paneAnswer(AgentStatus::blocked),
         "go",
         "This agent is now blocked. Nothing was sent.",
         {"pane.get"}},
        {"unknown",
         paneAnswer(AgentStatus::unknown),
         "go",
         "This agent is now unknown. Nothing was sent.",
         {"pane.get"}},
        {"no pane member",
         JSONValue::object({{"ok", true}}),
         "go",
         "Couldn't confirm that pane w1:p4 is still idle. Nothing was sent.",
         {"pane.get"}},
        {"undecodable pane",
         JSONValue::object({{"pane", JSONValue::object({{"pane_id", 3}})}}),
         "go",
         "Couldn't confirm that pane w1:p4 is still idle. Nothing was sent.",
         {"pane.get"}},
        {"agent exited",
         paneAnswer(AgentStatus::idle, std::nullopt),
         "rm -rf build",
         "The agent in pane w1:p4 has exited. Nothing was sent.",
         {"pane.get"}},
        {"control characters", std::nullopt, "go\x1b[A", std::string(keyPressControlsRefusal), {}},
    };
    for (const Case &c : cases) {
        // A new sender for each case keeps the requests of earlier cases out of the log compared
        // below.
        Herdr herdr;
        if (c.answer)
            herdr.sender->answer("pane.get", *c.answer);
        SafeIdlePromptSender sender(herdr.sender);
        try {
            test::awaitTask(sender.sendPrompt("w1:p4", c.text));
            ADD_FAILURE() << c.name << ": expected a refusal";
        } catch (const VelquinError &error) {
            EXPECT_EQ(std::string(error.what()), c.sentence) << c.name;
        }
        // Stands outside the try block, so the log is checked even when the expected refusal did
        // not come.
        EXPECT_EQ(herdr.sender->methods(), c.methods) << c.name;
    }
}

TEST(SafeIdlePromptSenderTest, ErrorValuesCarryPaneAndStatus)
{
    Herdr herdr;
    herdr.sender->answer("pane.get", paneAnswer(AgentStatus::working));
    SafeIdlePromptSender sender(herdr.sender);
    try {
        test::awaitTask(sender.sendPrompt("w1:p4", "go"));
        ADD_FAILURE() << "expected paneNoLongerIdle";
    } catch (const IdlePromptSenderError &error) {
        // Compares the error as a value, so a wrong pane ID would fail here although the sentence
        // below doesn't mention the pane.
        EXPECT_EQ(error, IdlePromptSenderError::paneNoLongerIdle("w1:p4", AgentStatus::working));
        EXPECT_EQ(error.description(), "This agent is now working. Nothing was sent.");
    }
}

TEST(SafeIdlePromptSenderTest, RejectedEnterLeavesTextTypedAndPassesActionError)
{
    // Scripted by hand instead of with Herdr, because here the key request has to fail after the
    // text was accepted.
    auto scripted = std::make_shared<test::ScriptedRequestSender>();
    scripted->answer("pane.get", paneAnswer(AgentStatus::idle));
    scripted->accept("pane.send_text");
    scripted->fail("pane.send_keys", HerdrError::api("invalid_key", "unknown key enter"));
    SafeIdlePromptSender sender(scripted);
    try {
        test::awaitTask(sender.sendPrompt("w1:p4", "go"));
        ADD_FAILURE() << "expected keysRejected";
    } catch (const ActionError &error) {
        // The rejection becomes an ActionError that keeps the message, "unknown key enter", and
        // not the code "invalid_key".
        EXPECT_EQ(error, ActionError::keysRejected("unknown key enter"));
    }
    // The text was already sent when Enter failed. Nothing follows in the log: the sender neither
    // tries again nor removes what it typed.
    EXPECT_EQ(scripted->methods(), (std::vector<std::string>{"pane.get", "pane.send_text", "pane.send_keys"}));

    auto failing = std::make_shared<test::ScriptedRequestSender>();
    // A failed status request differs from an unreadable answer: its HerdrError reaches the caller
    // instead of the "Couldn't confirm" refusal.
    failing->fail("pane.get", HerdrError::api("pane_not_found", "gone"));
    SafeIdlePromptSender second(failing);
    EXPECT_THROW(test::awaitTask(second.sendPrompt("w1:p4", "go")), HerdrError);
}

} // namespace
} // namespace velquin
