/*
 * Tests installing the screen saver program for xscreensaver, entirely inside a temporary folder
 * with its own home, build and program search path. The fixture lays out files, and make() wires
 * an installer to those paths and to callbacks the test controls, then refreshes it. Tests wait
 * for installNow() and compare the files on disk, their modes, the installer's state and its
 * message. Two tables cover the refusals, which must leave the disk as it was, and the states that
 * follow from the version file and the program list. The last test checks where the program to
 * install is looked for.
 */
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"

#include "Platform/Desktop/DesktopScreenSaverActivator.h"
#include "VelquinApp/ScreenSave/XScreenSaverDefaults.h"
#include "VelquinApp/ScreenSave/XScreenSaverPrograms.h"
#include "support/AwaitTask.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;
using State = ScreenSaverInstallationState;

// Creates missing parent folders and replaces an existing file. The stream is a temporary, closed
// at the end of its statement, so the content is complete before the mode is set; chmod gives the
// exact mode whatever the umask is.
void writeFile(const fs::path &path, const std::string &content, mode_t mode)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    ::chmod(path.c_str(), mode);
}

// Keeps only the permission bits: a regular file's 0100755 becomes 0755. If stat fails, the zeroed
// struct gives 0.
mode_t modeOf(const fs::path &path)
{
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// A home folder, a build of the program and a PATH of our own, with or without xscreensaver.
class ScreenSaverInstallerTest : public testing::Test {
protected:
    ScreenSaverInstallerTest()
    {
        // Only read here; the home folder gets the file when a test calls withPreferences() or
        // writes it itself.
        preferencesText = test::fileContent(VELQUIN_TEST_DATA_DIR "/fixtures/xscreensaver/default.xscreensaver");
        // The last line makes this content differ from the shorter stubs other tests put in the
        // installed place, so comparing contents tells a fresh copy from an old one.
        writeFile(source(), "#!/bin/sh\nexit 0\n# build 2\n", 0755);
    }

    fs::path source() const { return folder.path() / "build" / "velquin-screensaver"; }
    fs::path home() const { return folder.path() / "home"; }
    // Asked of the installer itself, so the tests follow its default location under the given
    // home.
    fs::path installed() const { return ScreenSaverInstaller::defaultInstalledPath(home()); }
    fs::path preferences() const { return home() / ".xscreensaver"; }
    fs::path versionFile() const { return installed().parent_path() / "velquin-screensaver.version"; }
    // The second place xscreensaver's defaults are looked for; nothing is in the first.
    fs::path defaults() const { return folder.path() / "share" / "app-defaults" / "XScreenSaver"; }

    void withXScreenSaver() { writeFile(folder.path() / "bin" / "xscreensaver", "#!/bin/sh\nexit 0\n", 0755); }
    // 0640 is neither the 0644 of a newly made file nor a private 0600, so a mode that was not
    // carried over shows up.
    void withPreferences() { writeFile(preferences(), preferencesText, 0640); }
    void withDefaults(const std::string &text) { writeFile(defaults(), text, 0644); }

    // Files should be in place before this call, because the refresh() at its end sets the state
    // many tests check at once. The callbacks read `runningCopies` and `settingsOpen` when they
    // run, so those may still change later. They hold a pointer to the fixture, so the installer
    // must not outlive it.
    std::unique_ptr<ScreenSaverInstaller> make(std::optional<std::string> version = "0.1.0+abc")
    {
        ScreenSaverInstaller::Services services;
        services.source = source();
        services.sourceVersion = std::move(version);
        services.installed = installed();
        services.preferences = preferences();
        services.defaults = {folder.path() / "etc" / "app-defaults" / "XScreenSaver", defaults()};
        // The only folder searched, so an xscreensaver installed on the machine running the tests
        // makes no difference.
        const std::string searchPath = (folder.path() / "bin").string();
        services.hostInstalled = [searchPath] {
            return DesktopScreenSaverActivator::findProgram("xscreensaver", searchPath).has_value();
        };
        // Notes which program was to be reloaded and returns how many running copies were found;
        // the installer's message depends on that number.
        services.reloadHosts = [this](const fs::path &program) {
            reloaded.push_back(program);
            return runningCopies;
        };
        services.openSettings = [this] { return settingsOpen; };
        auto installer = std::make_unique<ScreenSaverInstaller>(std::move(services));
        installer->refresh();
        return installer;
    }

    test::TemporaryFolder folder{"velquin-saver"};
    std::string preferencesText;
    std::vector<fs::path> reloaded;
    int runningCopies = 0;
    bool settingsOpen = true;
};

TEST_F(ScreenSaverInstallerTest, InstallCopiesTheProgramWritesItsVersionAndListsItOnce)
{
    withXScreenSaver();
    withPreferences();
    auto installer = make();
    EXPECT_EQ(installer->state(), State::notInstalled);

    test::awaitTask(installer->installNow());
    EXPECT_EQ(installer->state(), State::installed) << installer->message().value_or("");
    EXPECT_EQ(test::fileContent(installed()), test::fileContent(source()));
    EXPECT_EQ(modeOf(installed()), 0755u);
    // The folder is for its owner only, although the program in it is 0755.
    EXPECT_EQ(modeOf(installed().parent_path()), 0700u);
    EXPECT_EQ(test::fileContent(versionFile()), "0.1.0+abc\n");
    // The user's file: one line more, its mode kept; the backup is the file as it was.
    const std::string edited = test::fileContent(preferences());
    // The bare path, as xscreensaver writes its own entries.
    EXPECT_NE(edited.find("\"Velquin\"  " + installed().string() + "\t"), std::string::npos);
    // Compares the whole file with what add() makes of the original, so any other change to the
    // user's settings fails. The search before it spells the entry out and so does not depend on
    // add().
    EXPECT_EQ(edited, XScreenSaverPrograms::add(preferencesText, "Velquin", installed().string()).file);
    EXPECT_EQ(modeOf(preferences()), 0640u);
    EXPECT_EQ(test::fileContent(preferences().string() + ".velquin-backup"), preferencesText);
    ASSERT_TRUE(installer->message().has_value());
    EXPECT_NE(installer->message()->find("Installed for xscreensaver."), std::string::npos);

    // Again: the program is copied again, the list keeps its one entry.
    test::awaitTask(installer->installNow());
    // Byte for byte the same file: installing again must not add a second entry.
    EXPECT_EQ(test::fileContent(preferences()), edited);
    EXPECT_EQ(installer->state(), State::installed);
}

TEST_F(ScreenSaverInstallerTest, AnEntryInTheOlderQuotedFormIsNotInstalledUntilInstallRewritesIt)
{
    withXScreenSaver();
    // Builds the older form by passing the path with single quotes around it.
    const std::string quoted =
        XScreenSaverPrograms::add(preferencesText, "Velquin", "'" + installed().string() + "'").file;
    writeFile(preferences(), quoted, 0600);
    // The program file is present, so the quoted entry alone must account for the state below.
    writeFile(installed(), "#!/bin/sh\n", 0755);
    auto installer = make();
    // xscreensaver's settings show the quoted entry as not installed, and so does the app.
    EXPECT_EQ(installer->state(), State::notInstalled);

    test::awaitTask(installer->installNow());
    EXPECT_EQ(installer->state(), State::installed) << installer->message().value_or("");
    const std::string edited = test::fileContent(preferences());
    // The same line, now with the bare path: no second entry.
    EXPECT_EQ(edited.size(), quoted.size() - 2);
    // Losing the two quotes makes the file exactly two bytes shorter, and the first quote, if
    // there is one, is where the original text has it.
    EXPECT_EQ(edited.find('\''), preferencesText.find('\''));
    EXPECT_TRUE(XScreenSaverPrograms::lists(edited, installed().string()));
}

TEST_F(ScreenSaverInstallerTest, APreferencesFileBehindALinkIsEditedWhereTheLinkLeads)
{
    withXScreenSaver();
    writeFile(folder.path() / "dotfiles" / "xscreensaver", preferencesText, 0600);
    // Needed because create_symlink does not create parent folders.
    fs::create_directories(home());
    fs::create_symlink(folder.path() / "dotfiles" / "xscreensaver", preferences());
    auto installer = make();
    test::awaitTask(installer->installNow());
    // Renaming a new file over the path would have replaced the link with a plain file; it must
    // still be a link, with the entry in its target.
    EXPECT_TRUE(fs::is_symlink(preferences()));
    EXPECT_TRUE(XScreenSaverPrograms::lists(test::fileContent(folder.path() / "dotfiles" / "xscreensaver"),
                                            installed().string()));
}

// Someone who never changed a setting has no ~/.xscreensaver: it is written as xscreensaver's
// settings write it from xscreensaver's defaults, every default entry kept, ours last.
TEST_F(ScreenSaverInstallerTest, WithoutAFileTheDefaultsAreWrittenWithTheEntryLast)
{
    withXScreenSaver();
    const std::string appDefaults = test::fileContent(VELQUIN_TEST_DATA_DIR "/fixtures/xscreensaver/app-defaults");
    withDefaults(appDefaults);
    // Creates the home folder but no preferences file, which is the situation under test.
    fs::create_directories(home());
    auto installer = make();
    EXPECT_EQ(installer->state(), State::notInstalled);

    test::awaitTask(installer->installNow());
    EXPECT_EQ(installer->state(), State::installed) << installer->message().value_or("");
    EXPECT_EQ(test::fileContent(installed()), test::fileContent(source()));
    const std::string written = test::fileContent(preferences());
    // The same conversion the installed file should have gone through; the path of the defaults is
    // one of its inputs.
    const std::optional<std::string> fromDefaults =
        XScreenSaverDefaults::preferencesFile(appDefaults, defaults().string());
    ASSERT_TRUE(fromDefaults.has_value());
    EXPECT_EQ(written, XScreenSaverPrograms::add(*fromDefaults, "Velquin", installed().string()).file);
    // Ours is the last entry, right before the empty line that ends the list.
    const std::string entry = "\t\t\t\t\"Velquin\"  " + installed().string() + "\t\t\t    \\n\\\n\n\npointer";
    // The text searched for runs on from our entry through the closing lines to the `pointer`
    // setting, so it matches only if no other entry follows ours.
    EXPECT_NE(written.find(entry), std::string::npos) << written;
    // One of the default entries, to show that the list was extended and not replaced.
    EXPECT_NE(written.find("flipscreen3d --root --wireframe"), std::string::npos);
    // As xscreensaver makes it: readable by all; nothing to back up.
    EXPECT_EQ(modeOf(preferences()), 0644u);
    EXPECT_FALSE(fs::exists(preferences().string() + ".velquin-backup"));
    EXPECT_NE(installer->message()->find("Installed for xscreensaver."), std::string::npos);

    // Again: now an existing file, already listing ours.
    test::awaitTask(installer->installNow());
    // The first install created the file; this one takes the path for an existing file and must
    // change nothing.
    EXPECT_EQ(test::fileContent(preferences()), written);
}

// The three flags and `defaults` say what exists before the install; the rest is what the
// installer must report.
struct RefusalCase {
    const char *name;
    bool source;
    bool xscreensaver;
    bool preferences;
    // The app-defaults file's text; none: there is none.
    std::optional<std::string> defaults;
    State state;
    std::string message;
    // A part of the message that tells what to do; empty: none checked.
    std::string advice;
};

class ScreenSaverInstallerRefusals : public ScreenSaverInstallerTest,
                                     public testing::WithParamInterface<RefusalCase> {};

TEST_P(ScreenSaverInstallerRefusals, SayWhyAndTouchNothing)
{
    const RefusalCase &c = GetParam();
    // The fixture always creates the program, so this case takes it away; the other pieces are
    // absent until added.
    if (!c.source)
        fs::remove(source());
    if (c.xscreensaver)
        withXScreenSaver();
    if (c.preferences)
        withPreferences();
    if (c.defaults)
        withDefaults(*c.defaults);
    fs::create_directories(home());
    auto installer = make();
    test::awaitTask(installer->installNow());
    EXPECT_EQ(installer->state(), c.state);
    ASSERT_TRUE(installer->message().has_value());
    // Only the start is compared, cut to the expected length, so the table can leave out the rest
    // of the message.
    EXPECT_EQ(installer->message()->substr(0, c.message.size()), c.message) << *installer->message();
    // Searching for an empty string succeeds at position 0, so cases without advice pass here.
    EXPECT_NE(installer->message()->find(c.advice), std::string::npos) << *installer->message();
    EXPECT_FALSE(fs::exists(installed()));
    // A refused install must neither create a preferences file nor remove one.
    EXPECT_EQ(fs::exists(preferences()), c.preferences);
    if (c.preferences) {
        EXPECT_EQ(test::fileContent(preferences()), preferencesText);
    }
}

// A missing build gives a state of its own; the other obstacles leave the saver not installed. In
// the last case the defaults exist, but "!" starts a comment in X resource files, so their
// `programs` line does not count as a list.
INSTANTIATE_TEST_SUITE_P(
    Table, ScreenSaverInstallerRefusals,
    testing::Values(RefusalCase{"NoBuild", false, true, true, std::nullopt, State::sourceUnavailable,
                                "Build velquin-screensaver first", ""},
                    RefusalCase{"NoXScreenSaver", true, false, true, std::nullopt, State::notInstalled,
                                "The screen saver can't be installed here: xscreensaver is not installed", ""},
                    // With neither a file nor xscreensaver's defaults, the message says what makes
                    // xscreensaver write its file.
                    RefusalCase{"NoPreferencesNorDefaults", true, true, false, std::nullopt, State::notInstalled,
                                "The screen saver can't be installed yet: xscreensaver has not written",
                                ", and no defaults of xscreensaver were found. xscreensaver's settings write the "
                                "whole file only when a setting changes, not when they are just opened: open them "
                                "(Open Screen Saver Settings…), change Blank After, then try again."},
                    RefusalCase{"NoPreferencesAndDefaultsWithoutAList", true, true, false,
                                "*timeout: 0:10:00\n! *programs: maze -root\n", State::notInstalled,
                                "The screen saver can't be installed yet: xscreensaver has not written",
                                "XScreenSaver hold no list of screen savers. xscreensaver's settings write the whole "
                                "file only when a setting changes"}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// `sourceVersion` is the version of the build at hand, `installedVersion` the one recorded beside
// the installed program.
struct StateCase {
    const char *name;
    std::optional<std::string> sourceVersion;
    std::optional<std::string> installedVersion; // none: no version file
    bool listed;
    State state;
};

class ScreenSaverInstallerStates : public ScreenSaverInstallerTest, public testing::WithParamInterface<StateCase> {};

// No xscreensaver is placed on the search path, so these states must follow from the files and
// versions alone.
TEST_P(ScreenSaverInstallerStates, FollowTheFilesAndTheVersions)
{
    const StateCase &c = GetParam();
    writeFile(installed(), "#!/bin/sh\n", 0755);
    if (c.installedVersion)
        writeFile(versionFile(), *c.installedVersion + "\n", 0644);
    const std::string command = installed().string();
    writeFile(preferences(),
              c.listed ? XScreenSaverPrograms::add(preferencesText, "Velquin", command).file : preferencesText, 0600);
    EXPECT_EQ(make(c.sourceVersion)->state(), c.state);
}

// An update is offered only when both versions are known and differ, as 1.4+53 does from 1.4+52.
// If either is missing there is nothing to compare, and a listed program counts as installed.
// Being off the list outweighs equal versions.
INSTANTIATE_TEST_SUITE_P(Table, ScreenSaverInstallerStates,
                         testing::Values(StateCase{"Same", "1.4+52", "1.4+52", true, State::installed},
                                         StateCase{"Differ", "1.4+53", "1.4+52", true, State::updateAvailable},
                                         StateCase{"NoInstalledVersion", "1.4+53", std::nullopt, true,
                                                   State::installed},
                                         StateCase{"NoOwnVersion", std::nullopt, "1.4+52", true, State::installed},
                                         // Copied, but the user took it off the list.
                                         StateCase{"NotListed", "1.4+52", "1.4+52", false, State::notInstalled}),
                         [](const testing::TestParamInfo<StateCase> &info) { return info.param.name; });

TEST_F(ScreenSaverInstallerTest, ReloadSignalsOnlyOnceInstalledAndSaysWhatItFound)
{
    withXScreenSaver();
    withPreferences();
    auto installer = make();
    // Nothing is installed yet, so this must only leave a message and not reach reloadHosts.
    installer->reloadInstalledSaver();
    EXPECT_EQ(installer->message(), "Finish installing the latest saver before reloading it.");
    EXPECT_TRUE(reloaded.empty());

    test::awaitTask(installer->installNow());
    installer->reloadInstalledSaver();
    // Exactly one call, with the path of the installed copy and not of the build.
    EXPECT_EQ(reloaded, std::vector<fs::path>{installed()});
    EXPECT_EQ(installer->message(),
              "No copy of the saver was running. xscreensaver will load the installed build next time.");
    // Read by the callback at the next reload, which then finds two copies and must word its
    // message differently.
    runningCopies = 2;
    installer->reloadInstalledSaver();
    EXPECT_EQ(installer->message(), "Reloaded the installed saver. xscreensaver will start the new build when it "
                                    "is previewed or activated.");
}

TEST_F(ScreenSaverInstallerTest, SettingsThatCannotOpenSaySoAndOpenedOnesLeaveTheMessage)
{
    auto installer = make();
    // Opening succeeds here, so the message must stay empty; the failing call after it has to
    // explain what to do by hand.
    installer->openSystemSettings();
    EXPECT_FALSE(installer->message().has_value());
    settingsOpen = false;
    installer->openSystemSettings();
    EXPECT_EQ(installer->message(), "Open xscreensaver's settings (xscreensaver-settings) and choose Velquin.");
}

// The places are filled from the lowest rank to the highest, so each new file must win over those
// before it: first the build folder, then share/velquin beside bin, then bin itself.
TEST(ScreenSaverInstallerSource, IsTheProgramBesideTheExecutableNeverOneInTheCurrentFolder)
{
    test::TemporaryFolder folder{"velquin-source"};
    const fs::path bin = folder.path() / "prefix" / "bin";
    const fs::path share = folder.path() / "prefix" / "share" / "velquin";
    const fs::path build = folder.path() / "build";
    for (const fs::path &where : {bin, share, build})
        fs::create_directories(where);
    // The current folder holds one: it is never a candidate.
    writeFile(folder.path() / "velquin-screensaver", "#!/bin/sh\n", 0755);
    // The current folder belongs to the whole process and is put back at the end for the tests
    // that follow. The checks in between use EXPECT, so a failed one still reaches that line.
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    EXPECT_EQ(ScreenSaverInstaller::locateSource(bin, build), std::nullopt);

    writeFile(build / "velquin-screensaver", "#!/bin/sh\n", 0755);
    EXPECT_EQ(ScreenSaverInstaller::locateSource(bin, build), build / "velquin-screensaver");
    writeFile(share / "velquin-screensaver", "#!/bin/sh\n", 0755);
    EXPECT_EQ(ScreenSaverInstaller::locateSource(bin, build), share / "velquin-screensaver");
    // Not executable: skipped.
    writeFile(bin / "velquin-screensaver", "#!/bin/sh\n", 0644);
    EXPECT_EQ(ScreenSaverInstaller::locateSource(bin, build), share / "velquin-screensaver");
    ::chmod((bin / "velquin-screensaver").c_str(), 0755);
    EXPECT_EQ(ScreenSaverInstaller::locateSource(bin, build), bin / "velquin-screensaver");
    fs::current_path(previous);
}

} // namespace
} // namespace velquin
