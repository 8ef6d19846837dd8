// The onboarding texts and paths: the agent summary of the herdr step, the "~" shortening of paths,
// and the login item behind the launch switch.

#include "OnboardingFixture.h"

#include "Platform/Desktop/LoginItemControlling.h"
#include "VelquinApp/Onboarding/OnboardingPaths.h"
#include "VelquinApp/Onboarding/OnboardingTexts.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

PaneInfo pane(const std::string &paneID, std::optional<std::string> agent, std::optional<std::string> owner = {})
{
    PaneInfo info;
    info.paneID = paneID;
    info.agent = std::move(agent);
    if (owner)
        info.tokens = std::map<std::string, std::string>{{"nh_parent", *owner}};
    return info;
}

OnboardingSessionFacts withPanes(SessionDescriptor descriptor, std::vector<PaneInfo> panes)
{
    OnboardingSessionFacts facts = test::sessionFacts(std::move(descriptor));
    facts.tree = AgentTree(panes, "", false);
    for (const PaneInfo &info : panes)
        facts.panes.emplace(info.paneID, info);
    return facts;
}

TEST(OnboardingTextsTest, TheAgentSummaryCountsLeadsWorkersAndPanesOfLocalSessionsOnly)
{
    const std::vector<OnboardingSessionFacts> sessions{
        withPanes(test::localSession("default", true),
                  {pane("1", "claude"), pane("2", "pi"), pane("3", "codex", "1"), pane("4", std::nullopt)}),
        withPanes(test::remoteSession("me@box", "default"), {pane("9", "claude")}),
        withPanes(test::localSession("solo"), {pane("5", "pi")}),
    };
    EXPECT_EQ(OnboardingTexts::agentSummary(sessions, std::string("default")), "2 lead agents, 1 worker in 4 panes");
    EXPECT_EQ(OnboardingTexts::agentSummary(sessions, std::string("solo")), "1 lead agent, 0 workers in 1 pane");
    EXPECT_EQ(OnboardingTexts::agentSummary(sessions, std::nullopt), "3 lead agents, 1 worker in 5 panes");
    EXPECT_EQ(OnboardingTexts::agentSummary(sessions, std::string("missing")), std::nullopt);
    EXPECT_EQ(OnboardingTexts::agentSummary({sessions[1]}, std::nullopt), std::nullopt)
        << "a remote session is never counted";
}

struct HomeCase {
    const char *name;
    std::string text;
    std::string expected;
};

void PrintTo(const HomeCase &value, std::ostream *out) { *out << value.name; }

class AbbreviatingHomeTest : public testing::TestWithParam<HomeCase> {};

TEST_P(AbbreviatingHomeTest, APathUnderAHomeFolderStartsWithATilde)
{
    EXPECT_EQ(OnboardingPaths::abbreviatingHome(GetParam().text, "/tmp/h", "/home/u"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, AbbreviatingHomeTest,
                         testing::Values(HomeCase{"RealHome", "/home/u/.pi/agent", "~/.pi/agent"},
                                         HomeCase{"HomeItself", "/home/u", "/home/u"},
                                         HomeCase{"PiHomeFirst", "/tmp/h/x", "~/x"},
                                         HomeCase{"SamePrefixOtherFolder", "/home/user/x", "/home/user/x"},
                                         HomeCase{"Elsewhere", "/opt/velquin", "/opt/velquin"}),
                         [](const testing::TestParamInfo<HomeCase> &info) { return std::string(info.param.name); });

TEST(OnboardingPathsTest, ThePiHomeOverrideCountsOnlyWhenNotEmpty)
{
    EXPECT_EQ(OnboardingPaths::appHome({{"VELQUIN_PI_HOME", "/tmp/h"}}), "/tmp/h");
    EXPECT_EQ(OnboardingPaths::appHome({{"VELQUIN_PI_HOME", ""}}), SocketPath::homeFolder());
}

TEST(OnboardingPathsTest, TheHerdrSocketFollowsTheClientLibrarysResolver)
{
    EXPECT_EQ(OnboardingPaths::herdrSocketPath({{"HERDR_SOCKET_PATH", "/srv/h.sock"}}), "/srv/h.sock");
    EXPECT_EQ(OnboardingPaths::herdrSocketPath({{"HERDR_SESSION", "work"}}), SocketPath::forSession("work"));
    EXPECT_EQ(OnboardingPaths::herdrSocketPath({{"HERDR_SESSION", "../x"}}), SocketPath::defaultPath());
}

class RecordingLoginItem final : public LoginItemControlling {
public:
    void setEnabled(bool value) override { enabled = value; }
    bool isEnabled() const override { return enabled; }
    bool enabled = false;
};

TEST(SystemLoginItemTest, SwitchingGoesThroughTheSettingAndTheStatusIsTheEntrysOwn)
{
    auto entry = std::make_shared<RecordingLoginItem>();
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>(), entry);
    int opened = 0;
    SystemLoginItem item(&settings, entry, [&opened] { ++opened; });

    item.setEnabled(true);
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_EQ(item.status(), LoginItemStatus::on);
    entry->enabled = false; // removed by hand
    EXPECT_EQ(item.status(), LoginItemStatus::off);
    item.openLoginItemsSettings();
    EXPECT_EQ(opened, 1);

    SystemLoginItem none(&settings, nullptr, {});
    EXPECT_EQ(none.status(), LoginItemStatus::unavailable);
}

} // namespace
} // namespace velquin
