/*
 * Runs writeFileAtomically on real files in temporary folders and checks the content, permission
 * bits, symbolic links and errors it leaves behind. Most failure tests take a snapshot of the
 * folder with folderContents before the write and compare it afterwards, so a changed file or a
 * forgotten temporary breaks the equality. The umask, the file size limit and the SIGXFSZ
 * disposition belong to the whole process. Tests that alter them therefore do so through a scope
 * object or inside a forked child, and such changes must not reach the tests that follow.
 */
#include "HerdrClient/Support/Files/AtomicFileWriter.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace velquin;
using namespace velquin::fileTests;
namespace fs = std::filesystem;

TEST(AtomicFileWriterTest, ReplacesContentAndLeavesOnlyTheTarget)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "settings.json";

    writeFileAtomically(target, "{\"first\":true}");
    EXPECT_EQ(readPlainFile(target), "{\"first\":true}");
    // The explicit length keeps the embedded NUL: 6 bytes for "second", 1 for the NUL and 10 for
    // the rest make 17. Built from the literal alone, the string would end after 6 bytes.
    writeFileAtomically(target, std::string("second\0with a NUL", 17));
    EXPECT_EQ(readPlainFile(target), std::string("second\0with a NUL", 17));
    writeFileAtomically(target, "");
    EXPECT_EQ(readPlainFile(target), "");

    // A map with a single entry proves two things at once: the target is empty, and none of the
    // three writes left a temporary beside it.
    const std::map<std::string, std::string> expected = {{"settings.json", ""}};
    EXPECT_EQ(folderContents(folder.path()), expected);
}

TEST(AtomicFileWriterTest, AppliesModesExactlyWhateverTheUmask)
{
    struct Case {
        const char *name;
        mode_t umask;
        AtomicWriteOptions options;
        mode_t fileMode;
        mode_t folderMode; // of the folders the write had to create
    };
    // A mode passed to open or mkdir is cut by the umask, so 0644 under 077 would come out as 0600
    // and 0755 as 0700. The expected values are the uncut ones. The 000 row covers the opposite
    // direction: with nothing masked, the private modes have to come from the options themselves.
    const std::vector<Case> cases = {
        {"default under 022", 022, {}, 0644, 0},
        {"default under 077", 077, {}, 0644, 0},
        {"private under 022", 022, AtomicWriteOptions::privateData(), 0600, 0700},
        {"private under 077", 077, AtomicWriteOptions::privateData(), 0600, 0700},
        {"private under 000", 000, AtomicWriteOptions::privateData(), 0600, 0700},
        {"shared folders under 077", 077, {.fileMode = 0644, .missingFolderMode = 0755}, 0644, 0755},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // Set after the temporary folder has been made, so that only the write and the folders it
        // creates run under the umask of the case.
        UmaskScope umask(c.umask);
        // With a folder mode given, two levels are missing, which shows that the mode reaches each
        // created folder and not just the innermost. Without one the write creates no parents, so
        // the file goes straight into the existing folder.
        const fs::path target =
            c.options.missingFolderMode ? folder.path() / "new" / "nested" / "data.json" : folder.path() / "data.json";
        writeFileAtomically(target, "content", c.options);
        EXPECT_EQ(permissionBits(target), c.fileMode);
        if (c.options.missingFolderMode) {
            EXPECT_EQ(permissionBits(folder.path() / "new"), c.folderMode);
            EXPECT_EQ(permissionBits(folder.path() / "new" / "nested"), c.folderMode);
        }
    }
}

TEST(AtomicFileWriterTest, ReplacedFileTakesTheNewModeAndExistingFoldersKeepTheirs)
{
    TemporaryFolder folder;
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    // Set explicitly because create_directory is subject to the umask. 0755 also differs from the
    // 0700 that private data gives to new folders, so a write that touched this existing folder
    // would be noticed.
    fs::permissions(shared, fs::perms(0755));
    const fs::path target = shared / "state.json";
    writePlainFile(target, "old");
    // Wider than the 0600 expected below, so the result cannot be the old file's mode carried
    // over.
    fs::permissions(target, fs::perms(0666));

    writeFileAtomically(target, "new", AtomicWriteOptions::privateData());

    EXPECT_EQ(readPlainFile(target), "new");
    EXPECT_EQ(permissionBits(target), 0600u);
    EXPECT_EQ(permissionBits(shared), 0755u);
}

TEST(AtomicFileWriterTest, KeepsTheModeOfTheFileItReplacesWhenAsked)
{
    struct Case {
        const char *name;
        bool throughALink;
        std::optional<mode_t> existingMode; // none: no file there yet
        bool keepExistingMode;
        mode_t expected;
    };
    // Keeping a mode covers the nine permission bits only: 06755 loses setuid and setgid (06000)
    // and becomes 0755. Where no file exists there is nothing to keep, and the 0600 from the
    // options applies.
    const std::vector<Case> cases = {
        {"plain file", false, 0640, true, 0640},
        {"linked file", true, 0640, true, 0640},
        {"linked file, wider", true, 0664, true, 0664},
        {"new file", false, std::nullopt, true, 0600},
        {"special bits dropped", false, 06755, true, 0755},
        {"not asked", true, 0640, false, 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path target = folder.path() / "dotfiles" / "defaults.json";
        fs::create_directories(target.parent_path());
        if (c.existingMode) {
            writePlainFile(target, "old");
            // A direct chmod gives the exact bits, special ones included, whatever the umask was
            // when the file was created. A failure ends the test, since the expectation would then
            // rest on a wrong starting mode.
            ASSERT_EQ(::chmod(target.c_str(), *c.existingMode), 0);
        }
        // The path handed to the writer, which differs from target only in the linked cases.
        // Content and mode are checked on target in either case.
        fs::path written = target;
        if (c.throughALink) {
            written = folder.path() / "defaults.json";
            fs::create_symlink(target, written);
        }
        AtomicWriteOptions options;
        // Differs from each mode that a case expects to be kept, so the final bits tell whether
        // they came from the old file or from the options.
        options.fileMode = 0600;
        options.followLinks = true;
        options.keepExistingMode = c.keepExistingMode;

        writeFileAtomically(written, "new", options);

        EXPECT_EQ(readPlainFile(target), "new");
        EXPECT_EQ(permissionBits(target), c.expected);
        // Checks both directions: a link has to survive the write, and a plain path must not have
        // turned into one.
        EXPECT_EQ(fs::is_symlink(written), c.throughALink);
    }
}

TEST(AtomicFileWriterTest, FailureLeavesEverythingAsItWas)
{
    struct Case {
        const char *name;
        std::function<fs::path(const fs::path &root)> prepare; // returns the target
        AtomicWriteOptions options;
        FileError::Kind kind;
        int errorNumber;
    };
    // Longer than the 255 bytes that common file systems allow for one name. As a folder name it
    // fails when the folder is created. As a file name it fails only at the rename, which means
    // the temporary was created under a shorter name and has to be removed again.
    const std::string longName(300, 'n');
    const std::vector<Case> cases = {
        {"parent is a regular file",
         [](const fs::path &root) {
             // A regular file stands where a folder is needed, so resolving the path gives
             // ENOTDIR. Without a folder mode this surfaces when the temporary is created; the
             // next case asks for folders and meets the same error one step earlier, in
             // createFolder.
             writePlainFile(root / "plain", "not a folder");
             return root / "plain" / "data.json";
         },
         {},
         FileError::Kind::createTemporary,
         ENOTDIR},
        {"parent is a regular file, folders wanted",
         [](const fs::path &root) {
             writePlainFile(root / "plain", "not a folder");
             return root / "plain" / "deeper" / "data.json";
         },
         AtomicWriteOptions::privateData(), FileError::Kind::createFolder, ENOTDIR},
        {"missing folder not to be created",
         [](const fs::path &root) { return root / "absent" / "data.json"; },
         {},
         FileError::Kind::createTemporary,
         ENOENT},
        {"folder name too long", [&](const fs::path &root) { return root / longName / "data.json"; },
         AtomicWriteOptions::privateData(), FileError::Kind::createFolder, ENAMETOOLONG},
        {"file name too long",
         [&](const fs::path &root) { return root / longName; },
         {},
         FileError::Kind::rename,
         ENAMETOOLONG},
        {"target is a folder with content",
         [](const fs::path &root) {
             fs::create_directory(root / "data.json");
             // Renaming a file onto a folder is refused with EISDIR. This happens after the
             // temporary has been written, so the case also covers its removal.
             writePlainFile(root / "data.json" / "inside", "kept");
             return root / "data.json";
         },
         {},
         FileError::Kind::rename,
         EISDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        writePlainFile(folder.path() / "old.json", "old content");
        const fs::path target = c.prepare(folder.path());
        // Taken after prepare, so that the files a case sets up count as part of the state that
        // must survive.
        const auto before = folderContents(folder.path());

        try {
            writeFileAtomically(target, "new content", c.options);
            // Needed because the checks on the error sit in the catch block and would be skipped
            // silently if nothing were thrown.
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError &error) {
            EXPECT_EQ(error.kind, c.kind) << error.what();
            EXPECT_EQ(error.errorNumber, c.errorNumber) << error.what();
            const std::string description = error.what();
            // The text must carry the system's message for the error number as well as the path,
            // so that it can be understood without the separate fields.
            EXPECT_NE(description.find(std::generic_category().message(c.errorNumber)), std::string::npos)
                << description;
            EXPECT_NE(description.find(error.path.string()), std::string::npos) << description;
        }
        EXPECT_EQ(folderContents(folder.path()), before);
    }
}

namespace {

// Lowers the file size limit so that a write fails half-way with EFBIG instead of a signal.
class FileSizeLimitScope {
public:
    explicit FileSizeLimitScope(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // The signal is ignored before the limit drops. Exceeding the limit then makes write
        // return EFBIG, where the default action would end the whole test process.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starts as a copy so that the hard limit stays as it was. Lowering only the soft limit
        // lets an unprivileged process raise it again in the destructor.
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // A copy would restore the limit and the handler a second time, possibly while another scope
    // still relies on its own settings.
    FileSizeLimitScope(const FileSizeLimitScope &) = delete;
    FileSizeLimitScope &operator=(const FileSizeLimitScope &) = delete;
    // Undoes the constructor in reverse: the limit goes up first, so the previous handler is not
    // back in place while the low limit still applies.
    ~FileSizeLimitScope()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

TEST(AtomicFileWriterTest, WriteFailingHalfWayKeepsTheOldFile)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "state.json";
    writePlainFile(target, "old content");
    const auto before = folderContents(folder.path());

    // If the write does not throw, errorNumber stays 0 and the comparison with EFBIG below fails,
    // so no separate check for a missing exception is needed.
    FileError::Kind kind{};
    int errorNumber = 0;
    {
        // The write asks for 65536 bytes against a limit of 1024, so some data can reach the
        // temporary before the error. The block ends before the expectations because the limit
        // holds for files the whole process writes, not just this one.
        FileSizeLimitScope limit(1024);
        try {
            writeFileAtomically(target, std::string(64 * 1024, 'x'));
        } catch (const FileError &error) {
            kind = error.kind;
            errorNumber = error.errorNumber;
        }
    }
    EXPECT_EQ(kind, FileError::Kind::write);
    EXPECT_EQ(errorNumber, EFBIG);
    EXPECT_EQ(folderContents(folder.path()), before);
}

TEST(AtomicFileWriterTest, RefusesAPathWithoutFileName)
{
    TemporaryFolder folder;
    // Appending an empty path leaves a trailing separator, so the result names the folder and its
    // filename() is empty.
    EXPECT_THROW(writeFileAtomically(folder.path() / "", "content"), FileError);
    EXPECT_TRUE(folderContents(folder.path()).empty());
}

// A file-size limit in a process that never ignored SIGXFSZ: the signal's default action would end
// the process and leave the temporary behind. The child reports what the write threw.
TEST(AtomicFileWriterTest, AFileSizeLimitFailsTheWriteWithoutKillingTheProcess)
{
    TemporaryFolder folder;
    const fs::path target = folder.path() / "state.json";
    writePlainFile(target, "old content");
    const auto before = folderContents(folder.path());

    // The signal's default action can only be tried in a separate process. The parent keeps the
    // folder and its snapshot and judges the result after the child has ended.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20); // a stuck child fails the test rather than hanging it
        // A child inherits its parent's dispositions, so the default is set explicitly; an
        // inherited SIG_IGN would make the test pass without proving anything.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit lowered{};
        ::getrlimit(RLIMIT_FSIZE, &lowered);
        lowered.rlim_cur = 1024;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        sigset_t maskBefore;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
        // The exit status tells the outcomes apart: 0 for a write error with EFBIG, 1 for no
        // exception, 2 for another FileError and 3 for a changed signal state. The child leaves
        // through _exit, which runs no destructors, so the temporary folder is still there for the
        // parent to inspect.
        int code = 1;
        try {
            writeFileAtomically(target, std::string(64 * 1024, 'x'));
        } catch (const FileError &error) {
            code = error.kind == FileError::Kind::write && error.errorNumber == EFBIG ? 0 : 2;
        }
        // The thread's mask is as it was, and no SIGXFSZ is left waiting to end it later.
        sigset_t maskAfter;
        sigset_t pending;
        ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
        ::sigpending(&pending);
        // Both masks were read by passing a null set, which changes nothing. A pending SIGXFSZ
        // would strike as soon as something unblocked it, so it counts as a failure even when the
        // write reported the right error.
        if (sigismember(&maskAfter, SIGXFSZ) != sigismember(&maskBefore, SIGXFSZ) || sigismember(&pending, SIGXFSZ))
            code = 3;
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by SIGXFSZ or by the alarm has no exit status to read, so the signal number is
    // reported instead.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folderContents(folder.path()), before);
}

namespace {

// Pairs the path given to the writer with the regular file at the end of the links, which is the
// one whose content must change.
struct LinkedTarget {
    fs::path link;
    fs::path target;
};

} // namespace

TEST(AtomicFileWriterTest, ThroughALinkTheLinkStaysAndItsFinalTargetIsReplaced)
{
    struct Case {
        const char *name;
        std::function<LinkedTarget(const fs::path &config, const fs::path &dotfiles)> prepare;
    };
    const std::vector<Case> cases = {
        {"absolute link",
         [](const fs::path &config, const fs::path &dotfiles) {
             fs::create_symlink(dotfiles / "defaults.json", config / "defaults.json");
             return LinkedTarget{config / "defaults.json", dotfiles / "defaults.json"};
         }},
        {"relative link",
         [](const fs::path &config, const fs::path &) {
             // A relative link is resolved from the folder that holds it: from config,
             // "../dotfiles/defaults.json" leads to the dotfiles folder next to it. Resolved from
             // the working directory, it would miss the file.
             fs::create_symlink("../dotfiles/defaults.json", config / "defaults.json");
             return LinkedTarget{config / "defaults.json", config.parent_path() / "dotfiles" / "defaults.json"};
         }},
        {"chain of two links",
         [](const fs::path &config, const fs::path &dotfiles) {
             // The first hop is absolute and the second relative to dotfiles. A writer that
             // stopped after one hop would replace current.json, itself a link, and leave
             // defaults.json with its old content.
             fs::create_symlink("defaults.json", dotfiles / "current.json");
             fs::create_symlink(dotfiles / "current.json", config / "defaults.json");
             return LinkedTarget{config / "defaults.json", dotfiles / "defaults.json"};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path config = folder.path() / "config";
        const fs::path dotfiles = folder.path() / "dotfiles";
        fs::create_directories(config);
        fs::create_directories(dotfiles);
        writePlainFile(dotfiles / "defaults.json", "old content");
        const LinkedTarget linked = c.prepare(config, dotfiles);
        // The link's own text is kept for comparison, since a link recreated with another spelling
        // of the same target would still pass the is_symlink check.
        const fs::path linkTarget = fs::read_symlink(linked.link);

        writeFileAtomically(linked.link, "new content",
                            {.fileMode = 0600, .missingFolderMode = std::nullopt, .followLinks = true});

        EXPECT_TRUE(fs::is_symlink(linked.link));
        EXPECT_EQ(fs::read_symlink(linked.link), linkTarget);
        EXPECT_FALSE(fs::is_symlink(linked.target));
        EXPECT_EQ(readPlainFile(linked.target), "new content");
        EXPECT_EQ(permissionBits(linked.target), 0600u);
        // No temporary left in either folder.
        for (const fs::path &side : {config, dotfiles})
            for (const auto &entry : fs::directory_iterator(side))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST(AtomicFileWriterTest, ALinkToNothingOrInALoopIsRefusedAndNothingChanges)
{
    struct Case {
        const char *name;
        std::function<void(const fs::path &link)> prepare;
        int errorNumber;
    };
    const std::vector<Case> cases = {
        {"dangling", [](const fs::path &link) { fs::create_symlink("gone/defaults.json", link); }, ENOENT},
        {"dangling in an existing folder", [](const fs::path &link) { fs::create_symlink("elsewhere.json", link); },
         ENOENT},
        {"loop of two",
         [](const fs::path &link) {
             // The two links name each other: defaults.json leads to other.json and back, so
             // resolving them never reaches a file and ends with ELOOP.
             fs::create_symlink("other.json", link);
             fs::create_symlink(link.filename(), link.parent_path() / "other.json");
         },
         ELOOP},
        {"link to itself", [](const fs::path &link) { fs::create_symlink(link.filename(), link); }, ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path link = folder.path() / "defaults.json";
        c.prepare(link);
        // The prepared folder holds nothing but links, so read_symlink works on each entry.
        // folderContents is not used here, as these links have no content to read.
        std::map<fs::path, fs::path> linksBefore;
        for (const auto &entry : fs::directory_iterator(folder.path()))
            linksBefore[entry.path()] = fs::read_symlink(entry.path());

        try {
            writeFileAtomically(link, "new content",
                                {.fileMode = 0600, .missingFolderMode = std::nullopt, .followLinks = true});
            ADD_FAILURE() << "the write succeeded";
        } catch (const FileError &error) {
            EXPECT_EQ(error.kind, FileError::Kind::followLink);
            EXPECT_EQ(error.errorNumber, c.errorNumber);
            // The error names the path the caller passed in, not the place where resolving it
            // stopped.
            EXPECT_EQ(error.path, link);
        }
        // Here an entry may be a regular file if the write went wrong. It is recorded with an
        // empty path, so the maps differ and the test fails without read_symlink throwing.
        std::map<fs::path, fs::path> linksAfter;
        for (const auto &entry : fs::directory_iterator(folder.path()))
            linksAfter[entry.path()] = fs::is_symlink(entry.symlink_status()) ? fs::read_symlink(entry.path()) : "";
        EXPECT_EQ(linksAfter, linksBefore);
    }
}

TEST(AtomicFileWriterTest, WithoutFollowingALinkIsReplacedByTheFile)
{
    TemporaryFolder folder;
    writePlainFile(folder.path() / "target.json", "old content");
    fs::create_symlink("target.json", folder.path() / "link.json");
    // The default options do not follow links, so the rename replaces the directory entry
    // link.json itself and the file it pointed to keeps its content.
    writeFileAtomically(folder.path() / "link.json", "new content");
    EXPECT_FALSE(fs::is_symlink(folder.path() / "link.json"));
    EXPECT_EQ(readPlainFile(folder.path() / "target.json"), "old content");
}
