#pragma once

#include "agents/HeadlessVelquin.h"
#include "agents/RealAgentFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velquin::test {

// What the tests that answer a real agent from Velquin's card share: the real app, headless, on the
// stand-in's socket, its board listing the agent as waiting, the agent's pane selected, and the card
// read from the app's dump.
class AgentAnswerFixture : public RealAgentFixture {
protected:
    void TearDown() override
    {
        app.reset();
        RealAgentFixture::TearDown();
    }

    // Starts the app, waits until its board lists the agent as waiting for the person and selects
    // the agent's pane. Fails fatally, with the app's dump and output, when either does not happen.
    void openApp()
    {
        // The app looks for pi's published asks where the agent's extension writes them.
        std::map<std::string, std::optional<std::string>> environment;
        if (!agent->piAgentFolder().empty())
            environment.emplace("PI_CODING_AGENT_DIR", agent->piAgentFolder().string());
        ASSERT_NO_THROW(app.emplace(output, herdr->socketPath(), environment, asDefaultSession));
        // The app names the session of a socket it was pointed at "custom", of the default path "default".
        const std::string session = asDefaultSession ? "local:default" : "local:custom";
        agentID = session + "/" + agent->pane().paneID;
        const bool asking = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *board = dump.member("board");
                return board && (!HeadlessVelquin::strings(board->member("needsYou")).empty() ||
                                 !HeadlessVelquin::strings(board->member("grace")).empty());
            },
            settleLimit);
        app->keepDump("01-board");
        ASSERT_TRUE(asking) << "the board never listed the agent as waiting for the person: "
                            << app->lastDump().serialized() << app->output();
        // The alert may already have opened the card; selecting the focused agent again would close
        // it, so a select that left the card closed is made once more.
        const auto focusedOnAgent = [&](const JSONValue &dump) {
            return HeadlessVelquin::text(dump, "selected") == agentID &&
                   HeadlessVelquin::text(dump, "presentation").starts_with("focused");
        };
        app->command("select", session + " " + agent->pane().paneID);
        if (!app->dumpReaches(focusedOnAgent, std::chrono::seconds(5)))
            app->command("select", session + " " + agent->pane().paneID);
    }

    // Waits until the card shows the selected agent's prompt with its choices (and, when `body` is
    // given, that prompt's body) and the agent reads the keys a press sends; keeps the dump and the
    // agent's screen as `name`.
    bool waitForCard(const std::string &name, const std::string &body = {})
    {
        return waitForCardWhere(
            name, [&](const JSONValue &shown) { return body.empty() || HeadlessVelquin::text(shown, "body") == body; });
    }

    // The same, for a prompt that `wanted` accepts.
    bool waitForCardWhere(const std::string &name, const std::function<bool(const JSONValue &)> &wanted)
    {
        const bool shown = app->dumpReaches(
            [&](const JSONValue &dump) {
                const JSONValue *shown = dump.member("interaction");
                return HeadlessVelquin::text(dump, "selected") == agentID && shown && !shown->isNull() &&
                       !HeadlessVelquin::strings(shown->member("choices")).empty() && wanted(*shown);
            },
            settleLimit);
        app->keepDump(name);
        agent->keepScreens(output, name + "-screen");
        if (!shown)
            return false;
        // The automation presses at once, where a person's press waits for the prompt to settle.
        std::string failure;
        const bool reading = agent->waitUntilReadingKeys(settleLimit, failure);
        EXPECT_TRUE(reading) << failure;
        return reading;
    }

    // The card's prompt in the last dump; null when it shows none.
    JSONValue card() const
    {
        const JSONValue *shown = app->lastDump().member("interaction");
        return shown ? *shown : JSONValue();
    }

    // The receipt's first line in the last dump; empty without a receipt.
    std::string receiptHeadline() const
    {
        const std::vector<std::string> receipt = HeadlessVelquin::strings(app->lastDump().member("receipt"));
        return receipt.empty() ? std::string() : receipt.front();
    }

    // The receipt names the keys that went out and the answer they chose: "Sent <keys> for “label”."
    bool receiptNamesKeysFor(const std::string &label) const
    {
        const std::string headline = receiptHeadline();
        const std::string ending = " for \u201C" + label + "\u201D.";
        return headline.starts_with("Sent ") && headline.ends_with(ending) &&
               headline.size() > std::string("Sent ").size() + ending.size();
    }

    std::optional<HeadlessVelquin> app;
    std::string agentID;
    // Set before openApp(): the app reaches the stand-in as this machine's default herdr session.
    bool asDefaultSession = false;
};

} // namespace velquin::test
