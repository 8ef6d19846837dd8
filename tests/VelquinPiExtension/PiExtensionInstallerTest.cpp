// The installer over real folders: what it reports for each thing it can find at the install
// place, what an install and an uninstall do with it, and what a failed write says. Permission
// errors come through the file-operations seam, since the tests run as root.

#include "VelquinPiExtension/PiExtensionInstaller.h"

#include "HerdrClient/Support/Files/FileError.h"
#include "support/FileContent.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;
using Kind = PiExtensionInstaller::Status::Kind;
using FailureKind = PiExtensionInstaller::Failure::Kind;

const std::string shipped = "export default function () {}\n";
// Same size as the shipped bytes, other content: only a byte comparison tells them apart.
const std::string sameSizeOther = "export default function () {1}\n";

void writeFile(const fs::path &path, const std::string &bytes, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

mode_t modeOf(const fs::path &path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Passes everything to the real file system, except what a test makes fail or happen first.
class ScriptedFileOperations : public PiExtensionFileOperations {
public:
    std::function<void(const fs::path &)> beforeWrite;
    std::optional<int> failCreateFolders;
    std::optional<int> failWrite;
    // When set, only writes to this path fail.
    std::optional<fs::path> failWriteAt;
    std::optional<int> failRemove;

    void createFolders(const fs::path &folder, mode_t mode) override
    {
        if (failCreateFolders)
            throw FileError(FileError::Kind::createFolder, folder, *failCreateFolders);
        m_real->createFolders(folder, mode);
    }
    void writeFile(const fs::path &path, std::string_view bytes, mode_t mode, bool replaceExisting) override
    {
        if (beforeWrite)
            beforeWrite(path);
        if (failWrite && (!failWriteAt || *failWriteAt == path))
            throw FileError(FileError::Kind::createTemporary, path, *failWrite);
        m_real->writeFile(path, bytes, mode, replaceExisting);
    }
    void writeLink(const fs::path &path, const fs::path &target) override { m_real->writeLink(path, target); }
    void rename(const fs::path &from, const fs::path &to, bool replaceExisting) override
    {
        m_real->rename(from, to, replaceExisting);
    }
    void remove(const fs::path &path) override
    {
        if (failRemove)
            throw FileError(FileError::Kind::write, path, *failRemove);
        m_real->remove(path);
    }

private:
    std::shared_ptr<PiExtensionFileOperations> m_real = PiExtensionFileOperations::system();
};

// Public, so that the cases' set-ups can reach the folders.
class PiExtensionInstallerTest : public testing::Test {
public:
    PiExtensionInstaller installer() const
    {
        return PiExtensionInstaller(agent, shipped, "/shipped/velquin-signal.ts", files);
    }
    void makeExtensionsFolder() const { fs::create_directories(extensions); }

    test::TemporaryFolder home{"vq-piext"};
    fs::path agent = home.path() / ".pi/agent";
    fs::path extensions = agent / "extensions";
    fs::path ours = extensions / "velquin-signal.ts";
    fs::path harness = extensions / "pi-velquin-signal.ts";
    fs::path backup = extensions / "velquin-signal.ts.bak";
    std::shared_ptr<ScriptedFileOperations> files = std::make_shared<ScriptedFileOperations>();
};

// --- status -------------------------------------------------------------------------------------

struct StatusCase {
    std::string name;
    std::function<void(PiExtensionInstallerTest &)> arrange;
    Kind kind;
    // different: the size reported, and whether a modification time is known.
    std::uint64_t size = 0;
    bool modifiedKnown = false;
};

TEST_F(PiExtensionInstallerTest, StatusNamesWhatIsAtTheInstallPlace)
{
    const fs::path elsewhere = home.path() / "elsewhere.ts";
    const std::vector<StatusCase> cases = {
        {"no agent folder", [](auto &) {}, Kind::piMissing},
        {"a file in place of the agent folder",
         [](auto &t) {
             fs::create_directories(t.agent.parent_path());
             writeFile(t.agent, "x");
         },
         Kind::piMissing},
        {"agent folder without extensions folder", [](auto &t) { fs::create_directories(t.agent); },
         Kind::notInstalled},
        // Velquin's setup test publishes its ask there even for a person without pi.
        {"an agent folder holding only Velquin's asks, one left behind",
         [](auto &t) {
             fs::create_directories(t.agent / "velquin/asks");
             writeFile(t.agent / "velquin/asks/abc.json", "{}");
         },
         Kind::piMissing},
        {"an agent folder holding only an empty velquin folder",
         [](auto &t) { fs::create_directories(t.agent / "velquin"); }, Kind::piMissing},
        {"Velquin's asks beside pi's own files",
         [](auto &t) {
             fs::create_directories(t.agent / "velquin/asks");
             writeFile(t.agent / "settings.json", "{}");
         },
         Kind::notInstalled},
        {"a velquin folder holding more than asks",
         [](auto &t) {
             fs::create_directories(t.agent / "velquin/asks");
             fs::create_directories(t.agent / "velquin/other");
         },
         Kind::notInstalled},
        {"our file with the shipped bytes",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.ours, shipped);
         },
         Kind::installed},
        {"a link to a file with the shipped bytes",
         [&](auto &t) {
             t.makeExtensionsFolder();
             writeFile(elsewhere, shipped);
             fs::create_symlink(elsewhere, t.ours);
         },
         Kind::installed},
        {"same size, other bytes",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.ours, sameSizeOther);
         },
         Kind::different, sameSizeOther.size(), true},
        {"another size",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.ours, "older\n");
         },
         Kind::different, 6, true},
        {"a dangling link",
         [](auto &t) {
             t.makeExtensionsFolder();
             fs::create_symlink(t.home.path() / "gone.ts", t.ours);
         },
         Kind::different, 0, false},
        {"a FIFO, never opened",
         [](auto &t) {
             t.makeExtensionsFolder();
             ASSERT_EQ(::mkfifo(t.ours.c_str(), 0644), 0);
         },
         Kind::different, 0, true},
        {"a folder", [](auto &t) { fs::create_directories(t.ours); }, Kind::different, 0, true},
    };
    for (const StatusCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(home.path() / ".pi");
        fs::remove(elsewhere);
        testCase.arrange(*this);
        const PiExtensionInstaller::Status status = installer().status();
        EXPECT_EQ(status.kind, testCase.kind);
        if (testCase.kind == Kind::installed) {
            EXPECT_EQ(status, PiExtensionInstaller::Status::installed(ours));
        }
        if (testCase.kind == Kind::different) {
            EXPECT_EQ(status.path, ours);
            if (testCase.size != 0) {
                EXPECT_EQ(status.size, testCase.size);
            }
            EXPECT_EQ(status.modified.has_value(), testCase.modifiedKnown);
        }
    }
}

TEST_F(PiExtensionInstallerTest, TheHarnessCopyWinsAndNamesItsLinkTarget)
{
    makeExtensionsFolder();
    writeFile(harness, "the harness's own\n");
    EXPECT_EQ(installer().status(), PiExtensionInstaller::Status::harness(harness, std::nullopt, false));

    fs::remove(harness);
    const fs::path target = home.path() / "harness/pi-velquin-signal.ts";
    fs::create_directories(target.parent_path());
    writeFile(target, "the harness's own\n");
    fs::create_symlink(target, harness);
    writeFile(ours, shipped);
    EXPECT_EQ(installer().status(), PiExtensionInstaller::Status::harness(harness, target, true));
}

// --- install --------------------------------------------------------------------------------------

TEST_F(PiExtensionInstallerTest, AFreshInstallMakesTheFolderAndWritesTheShippedFileReadableByPi)
{
    fs::create_directories(agent);
    const PiExtensionInstaller::Plan plan = installer().install(false);

    EXPECT_EQ(plan, (PiExtensionInstaller::Plan{ours, shipped.size(), PiExtensionInstaller::sha256(shipped)}));
    EXPECT_EQ(plan.sha256.size(), 64u);
    EXPECT_EQ(test::fileContent(ours), shipped);
    EXPECT_EQ(modeOf(ours), 0644);
    // Nothing else is left in the folder pi loads every .ts and .js from.
    EXPECT_EQ(namesIn(extensions), std::set<std::string>{"velquin-signal.ts"});
    EXPECT_EQ(installer().status().kind, Kind::installed);
}

TEST_F(PiExtensionInstallerTest, InstallingWhenInstalledWritesNothing)
{
    makeExtensionsFolder();
    writeFile(ours, shipped);
    files->failWrite = EACCES;
    files->failCreateFolders = EACCES;
    EXPECT_EQ(installer().install(false), installer().plan());
}

struct RefusalCase {
    std::string name;
    std::function<void(PiExtensionInstallerTest &)> arrange;
    bool replacing;
    FailureKind failure;
    std::string message; // after the temporary home's path
};

TEST_F(PiExtensionInstallerTest, RefusalsTouchNothing)
{
    const std::vector<RefusalCase> cases = {
        {"pi missing, even when replacing", [](auto &) {}, true, FailureKind::piMissing,
         "pi is not installed for this user (no ~/.pi/agent)."},
        {"harness copy alone",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.harness, "h");
         },
         true, FailureKind::harnessCopyActive,
         "/.pi/agent/extensions/pi-velquin-signal.ts is already active; a second copy would publish every ask twice."},
        {"harness copy beside our file",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.harness, "h");
             writeFile(t.ours, "older\n");
         },
         true, FailureKind::harnessCopyActive,
         "/.pi/agent/extensions/pi-velquin-signal.ts is already active; a second copy would publish every ask twice."},
        {"a different file without replacing",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.ours, "older\n");
         },
         false, FailureKind::differentFileExists,
         "/.pi/agent/extensions/velquin-signal.ts differs from the copy in this app and was left as is."},
        {"a dangling link without replacing",
         [](auto &t) {
             t.makeExtensionsFolder();
             fs::create_symlink(t.home.path() / "gone.ts", t.ours);
         },
         false, FailureKind::differentFileExists,
         "/.pi/agent/extensions/velquin-signal.ts differs from the copy in this app and was left as is."},
    };
    for (const RefusalCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(home.path() / ".pi");
        testCase.arrange(*this);
        const std::set<std::string> before = fs::exists(extensions) ? namesIn(extensions) : std::set<std::string>{};
        const std::string oursBefore = test::fileContent(ours.string());
        try {
            installer().install(testCase.replacing);
            ADD_FAILURE() << "installed";
        } catch (const PiExtensionInstaller::Failure &failure) {
            EXPECT_EQ(failure.kind, testCase.failure);
            const std::string expected =
                testCase.failure == FailureKind::piMissing ? testCase.message : home.path().string() + testCase.message;
            EXPECT_EQ(failure.userMessage(), expected);
        }
        EXPECT_EQ(fs::exists(agent), testCase.failure != FailureKind::piMissing) << "the agent folder was created";
        if (fs::exists(extensions)) {
            EXPECT_EQ(namesIn(extensions), before);
        }
        EXPECT_EQ(test::fileContent(ours.string()), oursBefore);
    }
}

TEST_F(PiExtensionInstallerTest, ReplacingBacksUpFirstWithTheOriginalsMode)
{
    makeExtensionsFolder();
    writeFile(ours, "mine, private\n", 0600);
    installer().install(true);

    EXPECT_EQ(test::fileContent(ours), shipped);
    EXPECT_EQ(modeOf(ours), 0644);
    EXPECT_EQ(test::fileContent(backup), "mine, private\n");
    EXPECT_EQ(modeOf(backup), 0600);
    EXPECT_EQ(namesIn(extensions), (std::set<std::string>{"velquin-signal.ts", "velquin-signal.ts.bak"}));
}

TEST_F(PiExtensionInstallerTest, AnOlderDifferingBackupIsKeptUnderADatedName)
{
    makeExtensionsFolder();
    writeFile(ours, "first\n");
    installer().install(true);
    writeFile(ours, "second\n");
    installer().install(true);

    EXPECT_EQ(test::fileContent(backup), "second\n");
    std::vector<std::string> dated;
    for (const std::string &name : namesIn(extensions))
        if (name.starts_with("velquin-signal.ts.bak-"))
            dated.push_back(name);
    ASSERT_EQ(dated.size(), 1u) << "the first backup was lost or copied twice";
    EXPECT_EQ(test::fileContent((extensions / dated.front()).string()), "first\n");
    // Never a name pi would load.
    EXPECT_FALSE(dated.front().ends_with(".ts"));

    // The same content again replaces the backup without keeping another copy.
    writeFile(ours, "second\n");
    installer().install(true);
    EXPECT_EQ(namesIn(extensions).size(), 3u);
}

TEST_F(PiExtensionInstallerTest, ALinkIsBackedUpAsALinkAndItsTargetLeftAlone)
{
    makeExtensionsFolder();
    const fs::path target = home.path() / "dotfiles/velquin-signal.ts";
    fs::create_directories(target.parent_path());
    writeFile(target, "from my dotfiles\n");
    fs::create_symlink(target, ours);
    installer().install(true);

    EXPECT_FALSE(fs::is_symlink(ours));
    EXPECT_EQ(test::fileContent(ours), shipped);
    ASSERT_TRUE(fs::is_symlink(backup));
    EXPECT_EQ(fs::read_symlink(backup), target);
    EXPECT_EQ(test::fileContent(target), "from my dotfiles\n");
}

TEST_F(PiExtensionInstallerTest, AFIFOIsNeitherReadNorReplaced)
{
    makeExtensionsFolder();
    ASSERT_EQ(::mkfifo(ours.c_str(), 0644), 0);
    try {
        installer().install(true);
        ADD_FAILURE() << "installed over a FIFO";
    } catch (const PiExtensionInstaller::Failure &failure) {
        EXPECT_EQ(failure.kind, FailureKind::writeFailed);
        EXPECT_EQ(failure.path, ours);
    }
    struct stat status {};
    ASSERT_EQ(::lstat(ours.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(PiExtensionInstallerTest, AFileThatAppearsBetweenStatusAndWriteIsNeverReplaced)
{
    fs::create_directories(agent);
    const std::vector<std::pair<std::string, bool>> appearing = {{"the person's own\n", false}, {shipped, true}};
    for (const auto &[content, accepted] : appearing) {
        SCOPED_TRACE(content);
        fs::remove_all(extensions);
        files->beforeWrite = [&](const fs::path &path) {
            if (path == ours && !fs::exists(ours))
                writeFile(ours, content);
        };
        if (accepted) {
            EXPECT_EQ(installer().install(false), installer().plan());
        } else {
            try {
                installer().install(false);
                ADD_FAILURE() << "installed over a file that appeared";
            } catch (const PiExtensionInstaller::Failure &failure) {
                EXPECT_EQ(failure, PiExtensionInstaller::Failure::differentFileExists(ours));
            }
        }
        EXPECT_EQ(test::fileContent(ours), content);
        EXPECT_EQ(namesIn(extensions), std::set<std::string>{"velquin-signal.ts"}) << "a temporary was left";
    }
}

struct WriteFailureCase {
    std::string name;
    int errorNumber;
    bool inFolderCreation;
    std::string reason;
};

TEST_F(PiExtensionInstallerTest, FailedWritesNameTheFileAndAReasonAPersonReads)
{
    const std::vector<WriteFailureCase> cases = {
        {"write without permission", EACCES, false, "permission denied"},
        {"write not permitted", EPERM, false, "permission denied"},
        {"folder without permission", EACCES, true, "permission denied"},
        {"read-only file system", EROFS, false, "read-only file system"},
        {"full disk", ENOSPC, false, "No space left on device"},
    };
    fs::create_directories(agent);
    for (const WriteFailureCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        files->failWrite.reset();
        files->failCreateFolders.reset();
        (testCase.inFolderCreation ? files->failCreateFolders : files->failWrite) = testCase.errorNumber;
        try {
            installer().install(false);
            ADD_FAILURE() << "installed";
        } catch (const PiExtensionInstaller::Failure &failure) {
            EXPECT_EQ(failure, PiExtensionInstaller::Failure::writeFailed(ours, testCase.reason));
            EXPECT_EQ(failure.userMessage(), ours.string() + ": " + testCase.reason);
        }
    }
}

TEST_F(PiExtensionInstallerTest, AReplacementWhoseWriteFailsKeepsItsBackup)
{
    makeExtensionsFolder();
    writeFile(ours, "older\n");
    files->failWrite = EACCES;
    files->failWriteAt = ours;
    EXPECT_THROW(installer().install(true), PiExtensionInstaller::Failure);
    EXPECT_EQ(test::fileContent(ours), "older\n");
    EXPECT_EQ(test::fileContent(backup), "older\n");
}

// --- uninstall ------------------------------------------------------------------------------------

struct UninstallCase {
    std::string name;
    std::function<void(PiExtensionInstallerTest &)> arrange;
    std::optional<FailureKind> failure;
    bool oursRemains;
};

TEST_F(PiExtensionInstallerTest, UninstallRemovesOnlyOurOwnBytes)
{
    const fs::path target = home.path() / "target.ts";
    const std::vector<UninstallCase> cases = {
        {"nothing there", [](auto &t) { fs::create_directories(t.agent); }, std::nullopt, false},
        {"pi missing", [](auto &) {}, std::nullopt, false},
        {"ours",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.ours, shipped);
         },
         std::nullopt, false},
        {"a link to our bytes: the link goes, its target stays",
         [&](auto &t) {
             t.makeExtensionsFolder();
             writeFile(target, shipped);
             fs::create_symlink(target, t.ours);
         },
         std::nullopt, false},
        {"a different file",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.ours, sameSizeOther);
         },
         FailureKind::notOurs, true},
        {"a dangling link",
         [](auto &t) {
             t.makeExtensionsFolder();
             fs::create_symlink(t.home.path() / "gone.ts", t.ours);
         },
         FailureKind::notOurs, true},
        {"harness copy alone",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.harness, "h");
         },
         std::nullopt, false},
        {"harness copy beside ours",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.harness, "h");
             writeFile(t.ours, shipped);
         },
         std::nullopt, false},
        {"harness copy beside a different file",
         [](auto &t) {
             t.makeExtensionsFolder();
             writeFile(t.harness, "h");
             writeFile(t.ours, "older\n");
         },
         FailureKind::notOurs, true},
    };
    for (const UninstallCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(home.path() / ".pi");
        fs::remove(target);
        testCase.arrange(*this);
        const bool harnessBefore = fs::exists(harness);
        try {
            installer().uninstall();
            EXPECT_FALSE(testCase.failure) << "no refusal";
        } catch (const PiExtensionInstaller::Failure &failure) {
            EXPECT_EQ(std::optional(failure.kind), testCase.failure);
            EXPECT_EQ(failure.userMessage(), ours.string() + " is not the file Velquin installed.");
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(ours)), testCase.oursRemains);
        EXPECT_EQ(fs::exists(harness), harnessBefore) << "the harness copy was touched";
        if (fs::exists(fs::symlink_status(target))) {
            EXPECT_EQ(test::fileContent(target.string()), shipped);
        }
    }
}

TEST_F(PiExtensionInstallerTest, AFailedRemovalSaysPermissionDenied)
{
    makeExtensionsFolder();
    writeFile(ours, shipped);
    files->failRemove = EACCES;
    try {
        installer().uninstall();
        ADD_FAILURE() << "removed";
    } catch (const PiExtensionInstaller::Failure &failure) {
        EXPECT_EQ(failure.userMessage(), ours.string() + ": permission denied");
    }
    EXPECT_TRUE(fs::exists(ours));
}

TEST_F(PiExtensionInstallerTest, TheShippedFileIsReadOnceAndAMissingOneGivesNoInstaller)
{
    writeFile(home.path() / "velquin-signal.ts", shipped);
    const std::optional<PiExtensionInstaller> made =
        PiExtensionInstaller::forShippedFile(home.path() / "velquin-signal.ts");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->bundled(), shipped);
    EXPECT_EQ(made->bundledPath(), (home.path() / "velquin-signal.ts").string());
    EXPECT_FALSE(PiExtensionInstaller::forShippedFile(home.path() / "missing.ts"));
}

} // namespace
} // namespace velquin
