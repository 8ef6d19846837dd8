/*
 * Checks how the probe finds out whether the desktop wants no notifications. It asks the
 * notification service on the session bus first, then dunstctl, then gsettings, and takes the
 * first readable answer; with none, the answer is off. One table feeds program output to the two
 * parsers, the other runs the probe against a private bus and small scripts. doNotDisturbEnabled
 * does not wait: it returns what the last read found and starts another, so the test calls it
 * twice and waits for readFinished in between.
 */
#include "Platform/Desktop/DesktopDoNotDisturbProbe.h"

#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "support/AwaitTask.h"
#include "support/FileContent.h"
#include "support/PrivateSessionBus.h"
#include "support/TemporaryFolder.h"
#include "support/TestNotificationServer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace velquin {
namespace {

// One output goes to both parsers, which read it in opposite senses: "true" means that dunst is
// paused, but that GNOME shows its banners, so hidden is false. Anything else, even a quoted
// 'false', is no answer rather than off.
struct AnswerCase {
    const char *name;
    std::string output;
    std::optional<bool> dunstPaused;
    std::optional<bool> gnomeBannersHidden;
};

class DoNotDisturbAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(DoNotDisturbAnswers, ReadOnlyAPlainTrueOrFalse)
{
    EXPECT_EQ(DesktopDoNotDisturbProbe::dunstPaused(GetParam().output), GetParam().dunstPaused);
    EXPECT_EQ(DesktopDoNotDisturbProbe::gnomeBannersHidden(GetParam().output), GetParam().gnomeBannersHidden);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, DoNotDisturbAnswers,
                         testing::Values(AnswerCase{"True", "true\n", true, false},
                                         AnswerCase{"False", "false\n", false, true},
                                         AnswerCase{"Empty", "", std::nullopt, std::nullopt},
                                         AnswerCase{"Quoted", "'false'\n", std::nullopt, std::nullopt},
                                         AnswerCase{"Other", "No such schema\n", std::nullopt, std::nullopt}),
                         [](const testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

// What each source says; none means the source is absent.
struct SourceCase {
    const char *name;
    std::optional<bool> inhibited; // with a service: its property; none: no property
    // Without a running service inhibited must stay empty: the check after the reads takes a set
    // value to mean that the service answered.
    bool serviceRuns;
    std::optional<std::string> dunstctl; // the script's body
    std::optional<std::string> gsettings;
    bool enabled;
};

class DoNotDisturbSources : public testing::TestWithParam<SourceCase> {
protected:
    // A small program that answers like the real one and notes its arguments.
    std::string program(const std::string &name, const std::string &body)
    {
        const std::string path = folder.file(name);
        // Arguments are written before the body runs, so they are noted even when the body is
        // "exit 1", and the body comes last so that its status is the script's own. The stream is
        // a temporary that closes at the end of this statement; a file still open for writing
        // could not be run.
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" > " << folder.file(name + ".args") << "\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path;
    }

    // Holds the scripts and their .args files. Such a file appears only once its script has run,
    // which is how the test sees which programs were asked.
    test::TemporaryFolder folder;
};

TEST_P(DoNotDisturbSources, AreAskedInOrderUntilOneAnswers)
{
    const SourceCase &c = GetParam();
    // Declared before the server and the probe, so it is destroyed after both of their
    // connections.
    test::PrivateSessionBus bus;
    std::unique_ptr<test::TestNotificationServer> server;
    if (c.serviceRuns) {
        // The second argument decides whether the service has the property at all, which is
        // different from having it set to false.
        server = std::make_unique<test::TestNotificationServer>(bus.connect(QStringLiteral("server")),
                                                                c.inhibited.has_value());
        server->inhibitedValue = c.inhibited.value_or(false);
    }
    // A program without a script keeps its default value here, which stands for one that is
    // absent.
    DesktopDoNotDisturbProbe::Programs programs;
    if (c.dunstctl)
        programs.dunstctl = program("dunstctl", *c.dunstctl);
    if (c.gsettings)
        programs.gsettings = program("gsettings", *c.gsettings);
    {
        DesktopDoNotDisturbProbe probe(bus.connect(QStringLiteral("client")), std::make_shared<ProcessCommandRunner>(),
                                       programs);
        // The spy must be in place before the first call, because a read that ends inside that
        // call would otherwise go uncounted.
        QSignalSpy reads(&probe, &DesktopDoNotDisturbProbe::readFinished);
        // The first answer comes from nothing read yet; the read it starts decides the next one.
        // With nothing to ask, that read may end inside the call: the bus's "no such service"
        // reply can be in before the call looks for it.
        EXPECT_FALSE(probe.doNotDisturbEnabled());
        EXPECT_TRUE(probe.isReading() || reads.count() == 1);
        // The count is checked first because wait only returns true for a new signal: a read that
        // has already finished would make it sit out the ten seconds and fail.
        ASSERT_TRUE(reads.count() == 1 || reads.wait(10000));
        // Returns the result of the finished read and starts a second one.
        EXPECT_EQ(probe.doNotDisturbEnabled(), c.enabled);
        // Waiting for the second read as well keeps a script from still writing its .args file
        // while the checks below look at it.
        ASSERT_TRUE(reads.count() == 2 || reads.wait(10000));
    }
    // A service that answers settles it: no program runs.
    if (c.inhibited) {
        EXPECT_FALSE(std::filesystem::exists(folder.file("dunstctl.args")));
    }
    // The file may be missing although the script exists, since an earlier source can settle the
    // answer. If it ran, the arguments must match exactly; the final newline comes from the
    // script's echo.
    if (c.gsettings && std::filesystem::exists(folder.file("gsettings.args"))) {
        EXPECT_EQ(test::fileContent(folder.file("gsettings.args")),
                  "get org.gnome.desktop.notifications show-banners\n");
    }
    if (c.dunstctl && std::filesystem::exists(folder.file("dunstctl.args"))) {
        EXPECT_EQ(test::fileContent(folder.file("dunstctl.args")), "is-paused\n");
    }
}

// In the first two rows both programs say the opposite of the property, so asking the wrong source
// changes the result. In FailingDunstFallsToGnome dunstctl exits with 1, gsettings prints false,
// the banners are hidden and the answer is on. "maybe" and exit status 3 are both unreadable,
// which leaves it off.
INSTANTIATE_TEST_SUITE_P(
    Table, DoNotDisturbSources,
    testing::Values(SourceCase{"ServicePropertyWins", true, true, "echo false", "echo true", true},
                    SourceCase{"ServicePropertyOffWins", false, true, "echo true", "echo false", false},
                    SourceCase{"ServiceWithoutPropertyAsksDunst", std::nullopt, true, "echo true", "echo true", true},
                    SourceCase{"NoServiceAsksDunst", std::nullopt, false, "echo true", std::nullopt, true},
                    SourceCase{"FailingDunstFallsToGnome", std::nullopt, false, "exit 1", "echo false", true},
                    SourceCase{"GnomeBannersShown", std::nullopt, false, std::nullopt, "echo true", false},
                    SourceCase{"NothingReadableIsOff", std::nullopt, false, "echo maybe", "exit 3", false},
                    SourceCase{"NoSourceAtAllIsOff", std::nullopt, false, std::nullopt, std::nullopt, false}),
    [](const testing::TestParamInfo<SourceCase> &info) { return info.param.name; });

} // namespace
} // namespace velquin
