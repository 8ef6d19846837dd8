#include "VelquinApp/Shell/ScreenSaverInstallerFactory.h"

#include "Platform/Desktop/ScreenSaverActivating.h"
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"
#include "VelquinBuildInfo.h"
#include "support/AwaitTask.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

namespace fs = std::filesystem;

// Finishes at once with default results and reports that no settings were opened, so no real
// screen saver is touched.
class NoScreenSaver final : public ScreenSaverActivating {
public:
    Task<ScreenSaverActivation> activate() override { co_return ScreenSaverActivation{}; }
    Task<ScreenSaverActivation> probe() override { co_return ScreenSaverActivation{}; }
    bool openSettings() override { return false; }
};

// The installer as the settings window gets it: the program this build made, a home of our own and
// a PATH that holds xscreensaver.
TEST(ScreenSaverInstallerFactory, InstallsTheProgramThisBuildMadeIntoTheHomeItIsGiven)
{
    test::TemporaryFolder folder{"velquin-factory"};
    const fs::path home = folder.path() / "home";
    fs::create_directories(home);
    const std::string preferences =
        test::fileContent(VELQUIN_TEST_DATA_DIR "/fixtures/xscreensaver/default.xscreensaver");
    std::ofstream(home / ".xscreensaver") << preferences;
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    // The script has to be there and be executable; a file made by a stream has no execute
    // permission, so the mode is set afterwards.
    std::ofstream(bin / "xscreensaver") << "#!/bin/sh\n";
    ::chmod((bin / "xscreensaver").c_str(), 0755);

    // The build's output folder, which tests know in every build type.
    const fs::path built = test::appOutputFolder();
    // Without an executable folder, the build folder is the one location given for finding the
    // program.
    auto installer = makeScreenSaverInstaller(
        {{"HOME", home.string()}, {"PATH", bin.string()}}, std::make_shared<NoScreenSaver>(),
        ResourceBundle::Locations{.executableFolder = std::nullopt, .developmentBuildFolder = built});
    installer->refresh();
    ASSERT_EQ(installer->state(), ScreenSaverInstallationState::notInstalled)
        << "velquin-screensaver is built beside velquin";
    test::awaitTask(installer->installNow());
    EXPECT_EQ(installer->state(), ScreenSaverInstallationState::installed) << installer->message().value_or("");

    const fs::path installed = home / ".local" / "lib" / "velquin" / "velquin-screensaver";
    EXPECT_EQ(test::fileContent(installed), test::fileContent((built / "velquin-screensaver").string()));
    // Compared by its start, so the file may hold more after the version.
    const std::string version = test::fileContent((installed.parent_path() / "velquin-screensaver.version").string());
    EXPECT_TRUE(version.starts_with(std::string(VelquinBuildInfo::version))) << version;
    // The tab after the path pins its end: an entry for a longer path that begins the same would
    // not match.
    EXPECT_NE(test::fileContent((home / ".xscreensaver").string()).find("\"Velquin\"  " + installed.string() + "\t"),
              std::string::npos);

    installer->openSystemSettings();
    EXPECT_EQ(installer->message(), "Open xscreensaver's settings (xscreensaver-settings) and choose Velquin.");
}

} // namespace
} // namespace velquin
