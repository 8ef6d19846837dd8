#include "HerdrClient/Interaction/OpenCodePaneDescriptor.h"
#include "HerdrClient/Interaction/OpenCodePaneRegistry.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Tokens = std::map<std::string, std::string>;

PaneInfo pane(std::string paneID, std::optional<Tokens> tokens, std::string agent = "claude")
{
    return PaneInfo{.paneID = std::move(paneID),
                    .terminalID = "t",
                    .workspaceID = "w",
                    .tabID = "tab",
                    .focused = false,
                    .agentStatus = AgentStatus::blocked,
                    .revision = 1,
                    .agent = std::move(agent),
                    .displayAgent = std::nullopt,
                    .customStatus = std::nullopt,
                    .label = std::nullopt,
                    .title = std::nullopt,
                    .cwd = std::nullopt,
                    .foregroundCwd = std::nullopt,
                    .scroll = std::nullopt,
                    .tokens = std::move(tokens)};
}

Tokens openCodeTokens(std::string url, std::string session = "ses_1")
{
    return {{"opencode_url", std::move(url)}, {"opencode_session", std::move(session)}};
}

struct LoopbackCase {
    std::string url;
    bool loopback;
};

TEST(OpenCodeLoopbackRule, AcceptsOnlyPlainHTTPOnALoopbackHost)
{
    const std::vector<LoopbackCase> cases{
        {"http://127.0.0.1:4096", true},
        {"http://localhost:4096", true},
        {"http://LOCALHOST:4096", true},
        {"http://LocalHost", true},
        {"http://[::1]:4096", true},
        {"http://[::1]", true},
        {"http://127.0.0.1:4096/base/path", true},
        {"http://127.0.0.1:4096/", true},
        {"https://127.0.0.1:4096", false},
        {"HTTP://127.0.0.1:4096", false}, // the scheme is compared as written
        {"ftp://127.0.0.1", false},
        {"http://user@127.0.0.1:4096", false},
        {"http://user:secret@localhost:4096", false},
        {"http://:secret@localhost:4096", false},
        {"http://127.0.0.1:4096?x=1", false},
        {"http://127.0.0.1:4096/?", false},
        {"http://127.0.0.1:4096#frag", false},
        {"http://127.0.0.2:4096", false},
        {"http://10.0.0.5:4096", false},
        {"http://example.com", false},
        {"http://localhost.example.com", false},
        {"http://[::2]:4096", false},
        {"http://", false},
        {"127.0.0.1:4096", false},
        {"", false},
        {"not a url", false},
    };
    for (const LoopbackCase &c : cases)
        EXPECT_EQ(OpenCodePaneDescriptor::isLoopback(c.url), c.loopback) << c.url;
}

TEST(OpenCodePaneDescriptor, ReadsTheThreeTokens)
{
    Tokens tokens = openCodeTokens("http://LOCALHOST:4096", "  ses_7 \n");
    tokens["opencode_model"] = " gpt ";
    const auto descriptor = OpenCodePaneDescriptor::fromPane(pane("p1", tokens));
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->endpoint.host, "localhost");
    EXPECT_EQ(descriptor->endpoint.port, 4096);
    EXPECT_EQ(descriptor->sessionID, "ses_7");
    EXPECT_EQ(descriptor->modelID, std::optional<std::string>(" gpt "));
}

TEST(OpenCodePaneDescriptor, ModelTokenAbsentOrEmpty)
{
    const auto absent = OpenCodePaneDescriptor::fromPane(pane("p1", openCodeTokens("http://127.0.0.1:1")));
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->modelID);
    Tokens tokens = openCodeTokens("http://127.0.0.1:1");
    tokens["opencode_model"] = "";
    const auto empty = OpenCodePaneDescriptor::fromPane(pane("p1", tokens));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->modelID, std::optional<std::string>(""));
}

TEST(OpenCodePaneDescriptor, NotAnOpenCodePane)
{
    const std::vector<std::optional<Tokens>> cases{
        std::nullopt,
        Tokens{},
        Tokens{{"opencode_session", "ses_1"}},
        Tokens{{"opencode_url", "http://127.0.0.1:4096"}},
        openCodeTokens("http://127.0.0.1:4096", "   "),
        openCodeTokens("http://127.0.0.1:4096", " \n\t"),
        openCodeTokens("https://127.0.0.1:4096"),
        openCodeTokens("http://192.168.1.4:4096"),
        openCodeTokens(" http://127.0.0.1:4096"), // the URL is taken untrimmed
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_FALSE(OpenCodePaneDescriptor::fromPane(pane("p1", cases[index]))) << "case " << index;
}

TEST(OpenCodePaneDescriptor, AgentNamePlaysNoPart)
{
    EXPECT_TRUE(OpenCodePaneDescriptor::fromPane(pane("p1", openCodeTokens("http://127.0.0.1:1"), "codex")));
    EXPECT_FALSE(OpenCodePaneDescriptor::fromPane(pane("p1", std::nullopt, "opencode")));
}

TEST(OpenCodePaneRegistry, ReplaceSwapsTheWholeTable)
{
    OpenCodePaneRegistry registry;
    EXPECT_FALSE(registry.descriptor("p1"));
    registry.replace({pane("p1", openCodeTokens("http://127.0.0.1:1", "a")),
                      pane("p2", openCodeTokens("http://127.0.0.1:2", "b")), pane("p3", std::nullopt)},
                     true);
    ASSERT_TRUE(registry.descriptor("p1"));
    EXPECT_EQ(registry.descriptor("p2")->sessionID, "b");
    EXPECT_FALSE(registry.descriptor("p3"));

    // p1's tokens vanish, p2 is gone from the list.
    registry.replace({pane("p1", Tokens{{"nh", "1"}}), pane("p3", openCodeTokens("http://127.0.0.1:3", "c"))}, true);
    EXPECT_FALSE(registry.descriptor("p1"));
    EXPECT_FALSE(registry.descriptor("p2"));
    EXPECT_EQ(registry.descriptor("p3")->sessionID, "c");

    registry.replace({}, true);
    EXPECT_FALSE(registry.descriptor("p3"));
}

TEST(OpenCodePaneRegistry, PanesOfARemoteSessionAreNeverNative)
{
    OpenCodePaneRegistry registry;
    registry.replace({pane("p1", openCodeTokens("http://127.0.0.1:1"))}, true);
    ASSERT_TRUE(registry.descriptor("p1"));
    // Their loopback URL names the remote host, not this one.
    registry.replace({pane("p1", openCodeTokens("http://127.0.0.1:1"))}, false);
    EXPECT_FALSE(registry.descriptor("p1"));
}

TEST(OpenCodePaneRegistry, LaterPaneOfTheSameIDWins)
{
    OpenCodePaneRegistry registry;
    registry.replace(
        {pane("p1", openCodeTokens("http://127.0.0.1:1", "a")), pane("p1", openCodeTokens("http://127.0.0.1:1", "b"))},
        true);
    EXPECT_EQ(registry.descriptor("p1")->sessionID, "b");
    registry.replace({pane("p1", openCodeTokens("http://127.0.0.1:1", "a")), pane("p1", std::nullopt)}, true);
    EXPECT_FALSE(registry.descriptor("p1"));
}

} // namespace
} // namespace velquin
