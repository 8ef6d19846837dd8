// The pi extension operations of the onboarding model: what install, replace and remove leave in
// the extension fields and the hookups mark, and the comparison of the person's file with the
// shipped one, run by the real diff and shown in the viewer, its files private and short-lived.

#include "OnboardingFixture.h"

#include "HerdrClient/Sessions/CommandFailure.h"
#include "VelquinApp/Onboarding/OnboardingComparison.h"
#include "support/FakeCommandRunner.h"
#include "support/FileContent.h"

#include <sys/stat.h>

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using Failure = PiExtensionInstalling::Failure;
using Status = PiExtensionInstalling::Status;

// Runs the extension actions of the model against a scripted installer and then follows the file
// comparison through its whole life. Install and remove tests read their results straight after
// perform, while comparison tests have to wait, because the command runs on another thread and the
// viewer fills in later. The comparison is tried with the real diff, with a runner that holds its
// first call back, and with scripted answers for each way a run can end. Both halves use this
// status, which says that a different file lies at the given path.
Status differentAt(const std::string &path)
{
    Status status;
    status.kind = Status::Kind::different;
    status.path = path;
    status.size = 12;
    return status;
}

// The two earlier failures prepare different starting points: a failed write leaves text and a
// warning mark, a refusal leaves only text. Comparing the mark after the second action shows
// whether that action cleared, kept or added it.
const Failure earlierWriteFailure{Failure::Kind::writeFailed, "earlier write failure"};
const Failure earlierRefusal{Failure::Kind::differentFileExists, "earlier refusal"};
const Failure permissionDenied{Failure::Kind::writeFailed,
                               "/home/u/.pi/agent/extensions/velquin-signal.ts: permission denied"};
const Failure harnessActive{Failure::Kind::harnessCopyActive,
                            "/home/u/.pi/agent/extensions/pi-velquin-signal.ts is already active; a second copy "
                            "would publish every ask twice."};

// installs lists one flag for each install call the action makes, true when it may replace an
// existing file. For error and mark, nullopt means that nothing may be left over from the earlier
// failure.
struct InstallCase {
    const char *name;
    Failure before; // the failure of an earlier install, which left its text and maybe a mark
    OnboardingAction action;
    std::optional<Failure> failure;
    std::vector<bool> installs;
    std::optional<std::string> error;
    std::optional<StepMark> mark;
};

void PrintTo(const InstallCase &value, std::ostream *out) { *out << value.name; }

class ExtensionInstallTest : public test::OnboardingFixture, public testing::WithParamInterface<InstallCase> {
protected:
    // Turns a missing entry into nullopt, so "no mark" can be compared like any other value. The
    // explicit optional gives both branches of the conditional a common type.
    std::optional<StepMark> hookupsMark() const
    {
        const auto found = model->outcomes().find(SetupStep::hookups);
        return found == model->outcomes().end() ? std::nullopt : std::optional<StepMark>(found->second);
    }
};

TEST_P(ExtensionInstallTest, TheResultBecomesTheErrorTheMarkAndAFreshStatus)
{
    const InstallCase &check = GetParam();
    OnboardingModel &onboarding = makeModel();
    // Walks to the hookups step as a person would. The step matters, since tryAgain installs here
    // but sends a test alert on the test step.
    onboarding.perform(OnboardingAction::setUp);
    onboarding.perform(OnboardingAction::continueSetup);
    ASSERT_EQ(onboarding.step(), SetupStep::hookups);
    installer->installFailure = check.before;
    onboarding.perform(OnboardingAction::installExtension);
    ASSERT_EQ(onboarding.extensionError(), std::optional<std::string>(check.before.userMessage()));
    // Forgets the preparing install, so the list compared below holds only calls from the action
    // under test.
    installer->installs.clear();
    installer->installFailure = check.failure;
    // What the disk holds now, which the model only knows once it reads again.
    installer->current = differentAt(installer->installedPath);

    onboarding.perform(check.action);

    EXPECT_EQ(installer->installs, check.installs);
    EXPECT_EQ(onboarding.extensionError(), check.error);
    EXPECT_EQ(hookupsMark(), check.mark);
    // The status must be read again after a failed install as well as after a good one; the model
    // had no other way to learn of the different file.
    EXPECT_EQ(onboarding.extensionStatus(), installer->current);
}

// The last two cases run into the same refusal and differ in what came before. After a failed
// write the warning stays, after an earlier refusal there is still no mark: a refusal neither sets
// nor clears one. Only a successful install clears a warning, as the first case shows.
INSTANTIATE_TEST_SUITE_P(Actions, ExtensionInstallTest,
                         testing::Values(InstallCase{"InstallClearsAnEarlierFailedWrite",
                                                     earlierWriteFailure,
                                                     OnboardingAction::installExtension,
                                                     std::nullopt,
                                                     {false},
                                                     std::nullopt,
                                                     std::nullopt},
                                         InstallCase{"ReplaceWithBackupReplaces",
                                                     earlierRefusal,
                                                     OnboardingAction::replaceWithBackup,
                                                     std::nullopt,
                                                     {true},
                                                     std::nullopt,
                                                     std::nullopt},
                                         InstallCase{"TryAgainInstallsWithoutReplacing",
                                                     earlierWriteFailure,
                                                     OnboardingAction::tryAgain,
                                                     permissionDenied,
                                                     {false},
                                                     permissionDenied.userMessage(),
                                                     StepMark::warn},
                                         InstallCase{"AFailedWriteWarns",
                                                     earlierRefusal,
                                                     OnboardingAction::installExtension,
                                                     permissionDenied,
                                                     {false},
                                                     permissionDenied.userMessage(),
                                                     StepMark::warn},
                                         InstallCase{"ARefusalKeepsAnEarlierWarning",
                                                     earlierWriteFailure,
                                                     OnboardingAction::installExtension,
                                                     harnessActive,
                                                     {false},
                                                     harnessActive.userMessage(),
                                                     StepMark::warn},
                                         InstallCase{"ARefusalAddsNoMark",
                                                     earlierRefusal,
                                                     OnboardingAction::replaceWithBackup,
                                                     harnessActive,
                                                     {true},
                                                     harnessActive.userMessage(),
                                                     std::nullopt}),
                         [](const testing::TestParamInfo<InstallCase> &info) { return std::string(info.param.name); });

class OnboardingExtensionTest : public test::OnboardingFixture {};

TEST_F(OnboardingExtensionTest, TryAgainOnTheTestStepSendsATestAlertAndInstallsNothing)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::test);
    onboarding.perform(OnboardingAction::tryAgain);
    EXPECT_TRUE(installer->installs.empty());
    // The failure comes from the self-test, which found no local session to use. It proves that
    // tryAgain was acted on here and not just ignored.
    EXPECT_EQ(onboarding.selfTest().failure, SelfTestFailure::noLocalSession());
}

TEST_F(OnboardingExtensionTest, RemovingClearsAnEarlierErrorAndARefusalIsKeptAsText)
{
    OnboardingModel &onboarding = makeModel();
    installer->installFailure = permissionDenied;
    onboarding.perform(OnboardingAction::installExtension);
    // Taken after the failed install, so the snapshot holds that step's warning. The final
    // comparison then shows that neither the refused nor the successful removal touched it.
    const std::map<SetupStep, StepMark> marks = onboarding.outcomes();

    const Failure notOurs{Failure::Kind::notOurs, "/home/u/.pi/agent/extensions/velquin-signal.ts is not the file "
                                                  "Velquin installed."};
    installer->uninstallFailure = notOurs;
    installer->current = differentAt(installer->installedPath);
    // The refusal replaces the text of the earlier install failure, and the status is read again
    // although nothing was removed.
    onboarding.perform(OnboardingAction::removeExtension);
    EXPECT_EQ(onboarding.extensionError(), std::optional<std::string>(notOurs.userMessage()));
    EXPECT_EQ(onboarding.extensionStatus(), installer->current);

    installer->uninstallFailure.reset();
    onboarding.perform(OnboardingAction::removeExtension);
    // The refused attempt counts too: the model asks the installer each time and does not remember
    // that it said no.
    EXPECT_EQ(installer->uninstalls, 2);
    EXPECT_EQ(onboarding.extensionError(), std::nullopt);
    EXPECT_EQ(onboarding.extensionStatus(), Status::notInstalled());
    EXPECT_EQ(onboarding.outcomes(), marks) << "removing never marks the step";
}

TEST_F(OnboardingExtensionTest, WithoutAnInstallerNoOperationChangesAnything)
{
    services.installer = nullptr;
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshLocalFacts();
    settle();
    int changes = 0;
    // Connected only after the first refresh has settled, so that changes made by loading are not
    // counted as changes made by the actions.
    QObject::connect(&onboarding, &OnboardingModel::changed, [&changes] { ++changes; });
    for (const OnboardingAction action : {OnboardingAction::installExtension, OnboardingAction::replaceWithBackup,
                                          OnboardingAction::removeExtension, OnboardingAction::showDifference}) {
        onboarding.perform(action);
    }
    // Kept apart from the list above because what tryAgain does depends on the step; on the
    // opening step, without an installer, it must do nothing either.
    onboarding.perform(OnboardingAction::tryAgain);
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(onboarding.extensionStatus(), Status::piMissing());
    EXPECT_EQ(onboarding.extensionError(), std::nullopt);
    EXPECT_EQ(onboarding.viewerDocument(), std::nullopt);
}

// The first call waits until released; every call answers with its own number.
class GatedRunner final : public CommandRunning {
public:
    CommandOutput run(const std::string &, const std::vector<std::string> &, std::chrono::milliseconds) override
    {
        std::unique_lock lock(m_mutex);
        // The number is taken under the lock, so each call gets its own even when two run at once.
        // The second call answers "comparison 2" while the first is still waiting.
        const int call = ++m_calls;
        if (call == 1)
            m_released.wait(lock, [this] { return m_open; });
        return test::commandOutput(1, "comparison " + std::to_string(call) + "\n");
    }
    // Called from the test's thread while run() may be changing the count on another, hence the
    // lock.
    int calls()
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            // Never set back, so calls after the release do not wait, and releasing twice, as
            // ReleaseAtEnd does after an explicit release, changes nothing more.
            m_open = true;
        }
        // Notified after the inner block has given up the lock, so the woken thread need not wait
        // for it again.
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    int m_calls = 0;
};

// Lets a gated call go whatever the test's outcome, so no pool thread waits for ever.
struct ReleaseAtEnd {
    // Shares ownership, so the runner is certain to exist when the destructor runs, even if the
    // model and its services have let go of it.
    std::shared_ptr<GatedRunner> runner;
    ~ReleaseAtEnd() { runner->release(); }
};

class ComparisonTest : public test::OnboardingFixture {
protected:
    ComparisonTest()
    {
        // The runtime folder is placed inside the test's own temporary folder, so the comparison
        // files can be listed there and never land in the real one.
        std::filesystem::create_directory(folder.path() / "run");
        services.environment["XDG_RUNTIME_DIR"] = folder.file("run");
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before a comparison reads it.
        std::ofstream(personsFile) << "export default function (pi) { /* mine */ }\n";
        installer->current = differentAt(personsFile);
    }

    // The comparison folders in Velquin's runtime folder.
    std::vector<std::filesystem::path> comparisonFolders() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        // With the error_code, a folder that does not exist yet gives an empty range instead of an
        // exception. Tests can therefore poll this before the first comparison has created
        // anything.
        for (const auto &entry : std::filesystem::directory_iterator(folder.path() / "run" / "velquin", ignored)) {
            if (entry.path().filename().string().starts_with(OnboardingComparison::folderPrefix))
                found.push_back(entry.path());
        }
        return found;
    }

    bool viewerShows(const std::string &part) const
    {
        // Runs the event loop while it waits, which the result needs in order to reach the model
        // from the other thread. It returns as soon as the text appears, and false once the
        // default limit of qWaitFor has passed.
        return QTest::qWaitFor(
            [&] { return model->viewerDocument() && model->viewerDocument()->text.find(part) != std::string::npos; });
    }

    // Initialised here, before the constructor body runs, because the body already writes to this
    // path.
    std::string personsFile = folder.file("velquin-signal.ts");
};

mode_t modeOf(const std::filesystem::path &path)
{
    struct stat status {};
    // lstat does not follow links, so a symbolic link in place of a private file shows its own
    // type and fails the comparison. A path that cannot be read gives 0, which matches none of the
    // expected modes.
    if (::lstat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode;
}

TEST_F(ComparisonTest, TheRealDiffComparesThePersonsFileWithTheShippedOneInAPrivateFolder)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshLocalFacts();
    onboarding.perform(OnboardingAction::showDifference);
    // The person's file is passed first and the shipped one second, so lines of the shipped file
    // carry a plus and the person's own lines a minus.
    ASSERT_TRUE(viewerShows("+export default function (pi) {}"));
    const OnboardingModel::ViewerDocument shown = *onboarding.viewerDocument();
    EXPECT_EQ(shown.title, OnboardingModel::comparisonTitle);
    EXPECT_NE(shown.text.find("--- " + personsFile), std::string::npos) << shown.text;
    EXPECT_NE(shown.text.find("-export default function (pi) { /* mine */ }"), std::string::npos) << shown.text;

    const std::vector<std::filesystem::path> folders = comparisonFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The expected values include the file type, so these lines check that it is a real folder or
    // regular file as well as that nobody but the owner has access.
    EXPECT_EQ(modeOf(folder.path() / "run" / "velquin"), S_IFDIR | 0700);
    EXPECT_EQ(modeOf(folders[0]), S_IFDIR | 0700);
    EXPECT_EQ(modeOf(folders[0] / OnboardingComparison::appCopyName), S_IFREG | 0600);
    EXPECT_EQ(modeOf(folders[0] / OnboardingComparison::outputName), S_IFREG | 0600);
    EXPECT_EQ(test::fileContent((folders[0] / OnboardingComparison::appCopyName).string()), installer->bytes);
    // This text is short enough to be shown uncut, which is why the output file and the viewer can
    // be compared whole.
    EXPECT_EQ(test::fileContent((folders[0] / OnboardingComparison::outputName).string()), shown.text);

    // A second comparison replaces the first, files and all; the model takes the last with it.
    onboarding.closeViewer();
    onboarding.perform(OnboardingAction::showDifference);
    ASSERT_TRUE(viewerShows("+export default function (pi) {}"));
    const std::vector<std::filesystem::path> second = comparisonFolders();
    ASSERT_EQ(second.size(), 1u);
    // The second comparison gets a folder of its own and does not reuse the first. With only one
    // folder left, the first must have been deleted.
    EXPECT_NE(second[0], folders[0]);
    model.reset();
    EXPECT_TRUE(comparisonFolders().empty());
}

TEST_F(ComparisonTest, ANewerComparisonSupersedesOneStillRunning)
{
    auto runner = std::make_shared<GatedRunner>();
    const ReleaseAtEnd releasing{runner};
    services.commandRunner = runner;
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::showDifference);
    // Waits until the first call has its number. Starting the second comparison earlier could let
    // it take number 1, and the wrong one would then be held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner->calls() == 1; }));
    onboarding.perform(OnboardingAction::showDifference);
    ASSERT_TRUE(viewerShows("comparison 2"));

    runner->release();
    // Two folders exist while both comparisons run. After the release the superseded one has to
    // remove its own files, leaving just the folder of the comparison on show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return comparisonFolders().size() == 1; })) << "the late comparison's files stay";
    settle();
    EXPECT_EQ(onboarding.viewerDocument()->text, "comparison 2\n");
}

TEST_F(ComparisonTest, AModelGoneWhileComparingShowsNothingAndLeavesNoFiles)
{
    auto runner = std::make_shared<GatedRunner>();
    const ReleaseAtEnd releasing{runner};
    services.commandRunner = runner;
    makeModel().perform(OnboardingAction::showDifference);
    // The folder shows that the comparison is under way, and the gate keeps it from finishing, so
    // the model is destroyed in the middle of the work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return comparisonFolders().size() == 1; }));
    model.reset();
    runner->release();
    // Polled, because the files go only after the held call has returned on its own thread; nobody
    // is left to announce it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return comparisonFolders().empty(); }));
}

struct RunCase {
    const char *name;
    // A function and not a value, because two of the cases answer by throwing.
    std::function<CommandOutput()> answer;
    std::string shown;
};

void PrintTo(const RunCase &value, std::ostream *out) { *out << value.name; }

class ComparisonRunTest : public ComparisonTest, public testing::WithParamInterface<RunCase> {};

TEST_P(ComparisonRunTest, TheViewerSaysWhatBecameOfTheRun)
{
    auto runner = std::make_shared<test::FakeCommandRunner>();
    runner->respondWith([](const test::FakeCommandRunner::Call &) { return GetParam().answer(); });
    services.commandRunner = runner;
    // Only handed to the fake runner and never started, so the file need not exist; the path comes
    // back in the error texts and in the recorded call.
    services.diffProgram = "/opt/diff";
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshLocalFacts();
    onboarding.perform(OnboardingAction::showDifference);
    ASSERT_TRUE(viewerShows(GetParam().shown));
    // viewerShows accepts a partial match, so the whole text is compared once it has arrived.
    EXPECT_EQ(onboarding.viewerDocument()->text, GetParam().shown);

    const std::vector<test::FakeCommandRunner::Call> calls = runner->calls();
    ASSERT_EQ(calls.size(), 1u);
    const std::filesystem::path appCopy = comparisonFolders().at(0) / OnboardingComparison::appCopyName;
    // Fixes the whole command: unified output, the person's file before the app's copy, and a
    // limit of ten seconds.
    EXPECT_EQ(calls[0], (test::FakeCommandRunner::Call{"/opt/diff", {"-u", personsFile, appCopy.string()}, 10s}));
}

// diff reports through its exit status: 0 for equal files, 1 for differences and 2 for trouble.
// Status 1 is therefore a good result whose output is shown as it stands, while status 2 shows the
// error output without its final line break. An equal pair produces no output, so the viewer gets
// a sentence instead of an empty page.
INSTANTIATE_TEST_SUITE_P(
    Runs, ComparisonRunTest,
    testing::Values(RunCase{"TimedOut", []() -> CommandOutput { throw CommandFailure::timedOut("/opt/diff", 10s); },
                            "Couldn't run /opt/diff: timed out after 10 s"},
                    RunCase{"NotStarted",
                            []() -> CommandOutput {
                                throw CommandFailure::launchFailed("/opt/diff", "No such file or directory");
                            },
                            "Couldn't run /opt/diff: No such file or directory"},
                    RunCase{"Same", [] { return test::commandOutput(0, ""); }, "The two files hold the same text."},
                    RunCase{"Trouble", [] { return test::commandOutput(2, "", "diff: x: Permission denied\n"); },
                            "Couldn't compare the two files: diff: x: Permission denied"},
                    RunCase{"Differences", [] { return test::commandOutput(1, "@@ -1 +1 @@\n-a\n+b\n"); },
                            "@@ -1 +1 @@\n-a\n+b\n"}),
    [](const testing::TestParamInfo<RunCase> &info) { return std::string(info.param.name); });

TEST(ComparisonShownText, ALongComparisonIsCutAtALineEndAndSaysSo)
{
    const std::string note = "[The comparison is longer; the rest is not shown.]\n";
    // The text is 6 bytes long and the limit is 6, so it fits exactly and gets no note.
    EXPECT_EQ(OnboardingComparison::shownText("-a\n+b\n", 6), "-a\n+b\n");
    // The first 5 bytes end in the middle of the second line, so the cut goes back to the line
    // break after "-a" and the note follows there.
    EXPECT_EQ(OnboardingComparison::shownText("-a\n+b\n", 5), "-a\n" + note);
    // No line ends within the first 4 bytes, so no part of the text is kept and only the note is
    // left.
    EXPECT_EQ(OnboardingComparison::shownText("-abcdef\n", 4), note);
}

} // namespace
} // namespace velquin
