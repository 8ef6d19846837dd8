// The onboarding model over the real pi extension installer, through the adapter the application
// builds: what lands on disk, and what a refusal or a failed write shows, in temporary folders.

#include "VelquinApp/Shell/PiExtensionInstallerAdapter.h"

#include "HerdrClient/Support/Files/FileError.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/AwaitTask.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace velquin {
namespace {

namespace fs = std::filesystem;
using Status = PiExtensionInstalling::Status;

// Used both as the text handed to the installer and as the content of the copy in the temporary
// folder, so the comparisons with the installed file have a single source.
const std::string shipped = "export default function (pi) { /* shipped */ }\n";

// The real file system, except that writing a file can be refused with an error number.
class RefusingFileOperations final : public PiExtensionFileOperations {
public:
    void createFolders(const fs::path &folder, mode_t mode) override { m_real->createFolders(folder, mode); }
    void writeFile(const fs::path &path, std::string_view bytes, mode_t mode, bool replaceExisting) override
    {
        // The error is thrown before the real write, so nothing reaches the disk. Folders, links,
        // renames and removals still go through while writes are refused.
        if (refuseWrites)
            throw FileError(FileError::Kind::createTemporary, path, *refuseWrites);
        m_real->writeFile(path, bytes, mode, replaceExisting);
    }
    void writeLink(const fs::path &path, const fs::path &target) override { m_real->writeLink(path, target); }
    void rename(const fs::path &from, const fs::path &to, bool replaceExisting) override
    {
        m_real->rename(from, to, replaceExisting);
    }
    void remove(const fs::path &path) override { m_real->remove(path); }

    // Empty lets writes through; a value is the error number that every write reports until it is
    // reset. The fixture shares this object with the installer, so a test can change it after the
    // model has been built.
    std::optional<int> refuseWrites;

private:
    std::shared_ptr<PiExtensionFileOperations> m_real = PiExtensionFileOperations::system();
};

class PiExtensionInstallerAdapterTest : public testing::Test {
protected:
    PiExtensionInstallerAdapterTest()
    {
        // An empty agent folder is enough for the status to read not installed instead of pi
        // missing.
        fs::create_directories(agent);
        std::ofstream(folder.file("velquin-signal.ts")) << shipped;
    }
    ~PiExtensionInstallerAdapterTest() override
    {
        // Ending the model here, ahead of the other members, leaves a moment to run pending events
        // while the settings and the folder still exist.
        model.reset();
        test::processPendingEvents();
    }

    // Built on demand so that a test can arrange the folder first; the refresh then reads that
    // arrangement before the model is handed out. A second call would destroy the earlier model
    // and leave its reference dangling.
    OnboardingModel &makeModel()
    {
        OnboardingModel::Services services;
        services.settings = &settings;
        services.installer = std::make_shared<PiExtensionInstallerAdapter>(
            PiExtensionInstaller(agent, shipped, folder.file("velquin-signal.ts"), files));
        // HOME is the temporary folder itself, not its "home" subfolder; the installer gets the
        // agent folder as an argument of its own.
        services.environment = {{"HOME", folder.path().string()}};
        model = std::make_unique<OnboardingModel>(std::move(services));
        model->refreshLocalFacts();
        return *model;
    }
    std::optional<StepMark> hookupsMark() const
    {
        const auto found = model->outcomes().find(SetupStep::hookups);
        // The conversion is spelled out because std::nullopt and a StepMark have no common type
        // for the conditional. No value means that the step has no recorded outcome, which tests
        // tell apart from a warning.
        return found == model->outcomes().end() ? std::nullopt : std::optional<StepMark>(found->second);
    }

    // Declared first because the two paths below are computed from it, and so destroyed last.
    test::TemporaryFolder folder{"vq-adapter"};
    fs::path agent = folder.path() / "home" / ".pi" / "agent";
    fs::path ours = agent / "extensions" / "velquin-signal.ts";
    std::shared_ptr<RefusingFileOperations> files = std::make_shared<RefusingFileOperations>();
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::unique_ptr<OnboardingModel> model;
};

TEST_F(PiExtensionInstallerAdapterTest, InstallingWritesTheShippedFileAndAFailedWriteSaysPermissionDenied)
{
    OnboardingModel &onboarding = makeModel();
    EXPECT_EQ(onboarding.extensionStatus(), Status::notInstalled());

    files->refuseWrites = EACCES;
    onboarding.perform(OnboardingAction::installExtension);
    EXPECT_EQ(onboarding.extensionError(), std::optional<std::string>(ours.string() + ": permission denied"));
    // A write that fails marks the step with a warning, unlike the refusal to overwrite a
    // different file, which leaves it unmarked.
    EXPECT_EQ(hookupsMark(), StepMark::warn);
    EXPECT_FALSE(fs::exists(ours));

    files->refuseWrites.reset();
    // Trying again repeats the failed installation. Success clears both the error and the warning
    // instead of recording another mark.
    onboarding.perform(OnboardingAction::tryAgain);
    EXPECT_EQ(onboarding.extensionError(), std::nullopt);
    EXPECT_EQ(hookupsMark(), std::nullopt);
    EXPECT_EQ(test::fileContent(ours.string()), shipped);
    Status installed;
    installed.kind = Status::Kind::installed;
    installed.path = ours.string();
    EXPECT_EQ(onboarding.extensionStatus(), installed);

    onboarding.perform(OnboardingAction::removeExtension);
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_EQ(onboarding.extensionStatus(), Status::notInstalled());
}

TEST_F(PiExtensionInstallerAdapterTest, AnAgentFolderHoldingOnlyVelquinsAsksIsNoSignOfPi)
{
    // What the setup test leaves for a person without pi, should it be stopped before it tidies up.
    fs::remove_all(agent);
    // The fixture's empty agent folder would count as pi, so it is removed and made again with
    // nothing but the asks folder inside.
    fs::create_directories(agent / "velquin" / "asks");
    OnboardingModel &onboarding = makeModel();
    EXPECT_EQ(onboarding.extensionStatus(), Status::piMissing());

    // Asking for an installation must not create the extensions folder.
    onboarding.perform(OnboardingAction::installExtension);
    EXPECT_FALSE(fs::exists(agent / "extensions"));
    EXPECT_EQ(onboarding.extensionStatus(), Status::piMissing());
}

TEST_F(PiExtensionInstallerAdapterTest, ADifferentFileIsKeptUntilReplacedAndThenBackedUp)
{
    fs::create_directories(ours.parent_path());
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
    // model looks.
    std::ofstream(ours) << "mine\n";
    OnboardingModel &onboarding = makeModel();
    EXPECT_EQ(onboarding.extensionStatus().kind, Status::Kind::different);
    EXPECT_EQ(onboarding.extensionStatus().path, ours.string());
    // Four letters and the newline make five bytes.
    EXPECT_EQ(onboarding.extensionStatus().size, 5);
    EXPECT_TRUE(onboarding.extensionStatus().modified.has_value());

    onboarding.perform(OnboardingAction::installExtension);
    EXPECT_EQ(onboarding.extensionError(),
              std::optional<std::string>(ours.string() + " differs from the copy in this app and was left as is."));
    EXPECT_EQ(hookupsMark(), std::nullopt);
    // Removal is refused too, because the content is not what was shipped; the file must survive
    // both requests unchanged.
    onboarding.perform(OnboardingAction::removeExtension);
    EXPECT_EQ(onboarding.extensionError(),
              std::optional<std::string>(ours.string() + " is not the file Velquin installed."));
    EXPECT_EQ(test::fileContent(ours.string()), "mine\n");

    onboarding.perform(OnboardingAction::replaceWithBackup);
    EXPECT_EQ(onboarding.extensionError(), std::nullopt);
    EXPECT_EQ(test::fileContent(ours.string()), shipped);
    // The backup keeps the full file name and adds ".bak", so it lies beside the installed file
    // with the old bytes.
    EXPECT_EQ(test::fileContent((ours.parent_path() / "velquin-signal.ts.bak").string()), "mine\n");
    EXPECT_EQ(onboarding.extensionStatus().kind, Status::Kind::installed);
}

TEST_F(PiExtensionInstallerAdapterTest, TheHarnessCopyIsReportedWithItsLinkTarget)
{
    fs::create_directories(ours.parent_path());
    const fs::path target = folder.path() / "harness.ts";
    std::ofstream(target) << shipped;
    // The link has a different name from the file Velquin writes, so the installer has to look for
    // both names in the extensions folder.
    fs::create_symlink(target, ours.parent_path() / "pi-velquin-signal.ts");
    OnboardingModel &onboarding = makeModel();
    Status harness;
    harness.kind = Status::Kind::harness;
    harness.path = (ours.parent_path() / "pi-velquin-signal.ts").string();
    harness.resolvedPath = target.string();
    EXPECT_EQ(onboarding.extensionStatus(), harness);

    // Velquin's own file does not exist yet, but the linked copy alone is enough to refuse the
    // installation.
    onboarding.perform(OnboardingAction::installExtension);
    EXPECT_EQ(
        onboarding.extensionError(),
        std::optional<std::string>(harness.path + " is already active; a second copy would publish every ask twice."));
    EXPECT_FALSE(fs::exists(ours));
}

} // namespace
} // namespace velquin
