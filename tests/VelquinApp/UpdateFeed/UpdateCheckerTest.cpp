#include "VelquinApp/UpdateFeed/UpdateChecker.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/FakeClock.h"
#include "support/TemporaryFolder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

UpdateManifest manifest(std::string version)
{
    UpdateManifest m;
    m.version = std::move(version);
    m.downloadURL = "https://github.com/Dolvenby/velquin/releases/download/v1.5/Velquin-1.5.tar.gz";
    m.sha256 = std::string(64, 'b');
    m.releaseNotesURL = "https://github.com/Dolvenby/velquin/releases/tag/v1.5";
    return m;
}

struct FeedCase {
    const char *name;
    SocketPath::Environment environment;
    std::string feed;
    bool overridden;
};

class UpdateCheckerFeedTest : public ::testing::TestWithParam<FeedCase> {};

TEST_P(UpdateCheckerFeedTest, TheEnvironmentNamesTheFeedOnlyWithAnAddress)
{
    const FeedCase &c = GetParam();
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    const UpdateChecker checker(&settings, std::nullopt, InstallOrigin::manual, AppVersion::currentSystem(6, 1, 0),
                                c.environment, false, nullptr);
    EXPECT_EQ(checker.feedURL(), c.feed);
    EXPECT_EQ(checker.feedOverridden(), c.overridden);
    EXPECT_EQ(checker.state(), UpdateState::idle());
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UpdateCheckerFeedTest,
    ::testing::Values(FeedCase{"Unset", {}, "file:///dev/null", false},
                      FeedCase{"Empty", {{"VELQUIN_APPCAST_URL", ""}}, "file:///dev/null", false},
                      FeedCase{"Address",
                               {{"VELQUIN_APPCAST_URL", "https://example.org/feed.json"}},
                               "https://example.org/feed.json",
                               true},
                      FeedCase{"NotAnAddress", {{"VELQUIN_APPCAST_URL", "not a url"}}, "file:///dev/null", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UpdateCheckerTest, SkippingStoresTheVersionAndEndsTheOffer)
{
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    auto clock = std::make_shared<test::FakeClock>();
    UpdateChecker checker(&settings, AppVersion::parse("1.4"), InstallOrigin::manual,
                          AppVersion::currentSystem(6, 1, 0), {}, false, clock);
    checker.skipPendingUpdate();
    EXPECT_EQ(checker.state(), UpdateState::idle());
    EXPECT_FALSE(settings.skippedUpdateVersion().has_value());

    checker.setState(UpdateState::available(manifest("1.5")));
    ASSERT_TRUE(checker.advice().has_value());
    EXPECT_EQ(checker.advice()->detail, "You're on 1.4. Download the archive and replace your Velquin installation.");
    QSignalSpy changes(&checker, &UpdateChecking::stateChanged);
    checker.skipPendingUpdate();
    EXPECT_EQ(settings.skippedUpdateVersion(), std::optional<std::string>("1.5"));
    EXPECT_EQ(checker.state(), UpdateState::upToDate(clock->now()));
    EXPECT_FALSE(checker.advice().has_value());
    EXPECT_EQ(changes.count(), 1);
}

TEST(UpdateCheckerTest, AdviceNamesNoOtherPlatform)
{
    for (const InstallOrigin origin : {InstallOrigin::homebrew, InstallOrigin::manual, InstallOrigin::development}) {
        const UpdateAdvice::Guidance advice = UpdateAdvice::guidance(origin, manifest("1.5"), std::nullopt);
        EXPECT_EQ(advice.headline, "Velquin 1.5 is available");
        for (const std::string &text : {advice.detail, advice.accessibilityReminder}) {
            EXPECT_EQ(text.find("macOS"), std::string::npos) << text;
            EXPECT_EQ(text.find("System Settings"), std::string::npos) << text;
            EXPECT_EQ(text.find("Privacy & Security"), std::string::npos) << text;
            EXPECT_EQ(text.find(".app"), std::string::npos) << text;
        }
    }
}

TEST(UpdateCheckerTest, InstallOriginFromTheBuildAndTheCaskFolder)
{
    test::TemporaryFolder folder;
    const SocketPath::Environment environment{{"HOMEBREW_PREFIX", folder.path().string()}};
    EXPECT_EQ(InstallOrigins::resolve(true, environment), InstallOrigin::development);

    std::filesystem::create_directories(folder.path() / "Caskroom");
    std::ofstream(folder.path() / "Caskroom/velquin") << "a plain file is no cask";
    const bool systemHasCask = std::filesystem::is_directory("/opt/homebrew/Caskroom/velquin") ||
                               std::filesystem::is_directory("/usr/local/Caskroom/velquin");
    if (!systemHasCask) {
        EXPECT_EQ(InstallOrigins::resolve(false, environment), InstallOrigin::manual);
    }

    std::filesystem::remove(folder.path() / "Caskroom/velquin");
    std::filesystem::create_directories(folder.path() / "Caskroom/velquin");
    EXPECT_EQ(InstallOrigins::resolve(false, environment), InstallOrigin::homebrew);
    EXPECT_EQ(InstallOrigins::resolve(true, environment), InstallOrigin::development);
}

TEST(UpdateCheckerTest, HomebrewPrefixesPutACustomOneFirstAndNoneTwice)
{
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(InstallOrigins::defaultHomebrewPrefixes({}), (Paths{"/opt/homebrew", "/usr/local"}));
    EXPECT_EQ(InstallOrigins::defaultHomebrewPrefixes({{"HOMEBREW_PREFIX", "/usr/local"}}),
              (Paths{"/opt/homebrew", "/usr/local"}));
    EXPECT_EQ(InstallOrigins::defaultHomebrewPrefixes({{"HOMEBREW_PREFIX", "/home/u/brew"}}),
              (Paths{"/home/u/brew", "/opt/homebrew", "/usr/local"}));
}

} // namespace
} // namespace velquin
