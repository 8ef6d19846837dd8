/*
 * Checks how a capture bundle is turned into a directory on disk: the name derived from the pane
 * ID, the exact metadata text, the permissions, and what happens when the target already exists or
 * a step fails. Most write tests go through a temporary parent folder, write a small bundle, and
 * then either load it back or compare the raw files. Failure cases also look for leftover entries,
 * because a write must end with the complete new bundle or with the previous state. A replaceable
 * directory mover lets one test make the final exchange fail on demand.
 */
#include "HerdrClient/Capture/PaneCaptureWriter.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Protocol/SHA256Digest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

using namespace velquin;
namespace fs = std::filesystem;

namespace {

// An empty file makes the stream insertion set a failure flag, but str() still returns an empty
// string, so empty texts read back correctly.
std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Takes a picture of a folder that can be compared before and after a write. The map sorts by
// name, so the unspecified order of directory_iterator does not matter. Subfolders are marked and
// not entered, which means a leftover folder still counts in size().
std::map<std::string, std::string> filesOf(const fs::path &directory)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = entry.is_directory() ? "<dir>" : readAll(entry.path());
    return files;
}

// Lists names that begin with a dot, which the iterator does report, apart from the "." and ".."
// entries. The tests use an empty result as proof that no such entry is left after a write. The
// folder must exist, or the iterator throws.
std::vector<std::string> hiddenEntries(const fs::path &folder)
{
    std::vector<std::string> hidden;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

// Uses lstat so that a symbolic link would show its own mode and not that of its target. The mask
// drops the file type and keeps the permission bits along with setuid, setgid and sticky.
mode_t modeOf(const fs::path &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

PaneInfo pane(std::string id, AgentStatus status, std::uint64_t revision)
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.terminalID = "term-1";
    info.workspaceID = "w1";
    info.tabID = "w1:1";
    info.agentStatus = status;
    info.revision = revision;
    info.agent = "claude";
    return info;
}

// Before and after are the same state at revision 4, so the revision is consistent. The pane ID
// alone decides the directory name, so two bundles made with "p1" compete for the same target.
PaneCaptureBundle bundleOf(std::string paneID, std::string detection, std::string visible)
{
    Snapshot snapshot;
    snapshot.version = "0.7.4";
    snapshot.protocol = 16;
    return PaneCaptureBundle::fromRecording(pane(paneID, AgentStatus::blocked, 4),
                                            pane(paneID, AgentStatus::blocked, 4), snapshot, "2026-12-14T17:00:00Z",
                                            std::move(detection), std::move(visible));
}

// Lets a first write succeed, since the plain move is passed on to the real mover, and breaks only
// the step that swaps an existing bundle for a new one.
class ExchangeFailingMover : public DirectoryMover {
public:
    void moveWithoutReplacing(const fs::path &from, const fs::path &to) override
    {
        SystemDirectoryMover().moveWithoutReplacing(from, to);
    }
    void exchange(const fs::path &first, const fs::path &second) override
    {
        // Thrown before anything is touched, so both directories are still in their places when
        // the writer handles the error.
        throw fs::filesystem_error("injected exchange failure", first, second,
                                   std::make_error_code(std::errc::io_error));
    }
};

class PaneCaptureWriterTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The "captures" folder does not exist at first. A test that does not create it also relies on
    // the writer to do so.
    fs::path parent() const { return fs::path(m_dir.path().toStdString()) / "captures"; }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(PaneCaptureWriterSafeFileComponentTest, KeepsLettersMarksDigitsAndThreeMarksReplacingEachOtherScalar)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    // The three marks that are kept are the hyphen, the underscore and the dot. Replacement goes
    // scalar by scalar and runs are not merged, so a flag made of two scalars gives two
    // underscores and a byte that is not valid UTF-8 gives one. With the slash replaced, "../.."
    // becomes the single name ".._..", which cannot climb out of the parent folder.
    const std::vector<Case> cases{
        {"w1-3_pane.7", "w1-3_pane.7"},
        {"w1:3/x", "w1_3_x"},
        {"", "pane"},
        {"caf\u00e9", "caf\u00e9"},
        {"e\u0301t\u00e9", "e\u0301t\u00e9"},                       // a combining mark is kept
        {"\u65e5\u672c\u8a9e-\u0416", "\u65e5\u672c\u8a9e-\u0416"}, // other scripts
        {"\u0663\u00bd", "\u0663\u00bd"},                           // Arabic-Indic digit, vulgar fraction
        {"a b", "a_b"},
        {"\U0001F1EB\U0001F1F7", "__"}, // one flag, two scalars
        {"../..", ".._.."},
        {"%1", "_1"},
        {"/", "_"},
        {"tab\there", "tab_here"},
        {"bad\xff", "bad_"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PaneCaptureWriter::safeFileComponent(c.input), c.expected) << c.input;
    EXPECT_EQ(PaneCaptureWriter::bundleDirectoryName("w1:3/x"), "w1_3_x.capture");
    EXPECT_EQ(PaneCaptureWriter::bundleDirectoryName(""), "pane.capture");
}

TEST(PaneCaptureWriterMetadataTest, IsPrettyPrintedWithSortedKeysBareSlashesAndOneLineFeed)
{
    // The counts and digests belong to no real text. That works because this function only formats
    // the metadata and does not check it.
    const PaneCaptureMetadata metadata{
        .paneID = "w1:3/x",
        .terminalID = "t/1",
        .agent = "claude",
        .agentStatusBefore = AgentStatus::blocked,
        .agentStatusAfter = AgentStatus::working,
        .paneRevisionBefore = 7,
        .paneRevisionAfter = 9,
        .herdrVersion = "0.7.4",
        .herdrProtocol = 16,
        .capturedAt = "2026-12-14T17:00:00Z",
        .detectionByteCount = 7,
        .visibleANSIByteCount = 12,
        .detectionSHA256 = std::string(64, 'a'),
        .visibleANSISHA256 = std::string(64, 'b'),
    };
    // The layout is fixed byte by byte: two spaces of indent, a space on both sides of the colon,
    // keys in alphabetical order, slashes without a backslash and one line feed at the end.
    const std::string expected = "{\n"
                                 "  \"agent\" : \"claude\",\n"
                                 "  \"agent_status_after\" : \"working\",\n"
                                 "  \"agent_status_before\" : \"blocked\",\n"
                                 "  \"captured_at\" : \"2026-12-14T17:00:00Z\",\n"
                                 "  \"detection_byte_count\" : 7,\n"
                                 "  \"detection_sha256\" : \"" +
                                 std::string(64, 'a') +
                                 "\",\n"
                                 "  \"herdr_protocol\" : 16,\n"
                                 "  \"herdr_version\" : \"0.7.4\",\n"
                                 "  \"pane_id\" : \"w1:3/x\",\n"
                                 "  \"pane_revision_after\" : 9,\n"
                                 "  \"pane_revision_before\" : 7,\n"
                                 "  \"terminal_id\" : \"t/1\",\n"
                                 "  \"visible_ansi_byte_count\" : 12,\n"
                                 "  \"visible_ansi_sha256\" : \"" +
                                 std::string(64, 'b') +
                                 "\"\n"
                                 "}\n";
    EXPECT_EQ(PaneCaptureWriter::metadataFileBytes(metadata), expected);

    PaneCaptureMetadata bare = metadata;
    bare.agent.reset();
    bare.herdrVersion.reset();
    bare.herdrProtocol.reset();
    const std::string bareText = PaneCaptureWriter::metadataFileBytes(bare);
    // The closing quote is part of the search text, since the two agent_status keys also begin
    // with "agent".
    EXPECT_EQ(bareText.find("\"agent\""), std::string::npos);
    EXPECT_EQ(bareText.find("herdr_"), std::string::npos);
    // With "agent" left out, agent_status_after moves to the front and must follow the brace
    // directly, with no gap or stray comma.
    EXPECT_TRUE(bareText.starts_with("{\n  \"agent_status_after\" : "));
}

TEST_F(PaneCaptureWriterTest, WritesTheThreeFilesUnderTheSafeNameAndLoadsThemBack)
{
    // An empty detection text is a valid capture, and it must still produce its own file.
    const PaneCaptureBundle bundle = bundleOf("w1:3/x", "", "\x1b[31mred\x1b[0m caf\u00e9\n");

    const fs::path written = PaneCaptureWriter().write(bundle, parent(), false);

    EXPECT_EQ(written, parent() / "w1_3_x.capture");
    const auto files = filesOf(written);
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("detection.txt"), "");
    EXPECT_EQ(files.at("visible.ansi"), bundle.visibleANSIText);
    EXPECT_EQ(files.at("metadata.json"), PaneCaptureWriter::metadataFileBytes(bundle.metadata));
    EXPECT_EQ(bundle.metadata.detectionByteCount, 0);
    // The SHA-256 digest of zero bytes, a well-known constant, so this line does not depend on
    // SHA256Digest to supply the expected value.
    EXPECT_EQ(bundle.metadata.detectionSHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(PaneCaptureBundle::load(written), bundle);
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(PaneCaptureWriterTest, BundlesArePrivateWhateverTheUmask)
{
    // With an empty mask nothing is taken away from the mode a program asks for, so 0700 and 0600
    // can only come from the writer itself. The mask belongs to the whole process and is put back
    // right after the write.
    const mode_t old = ::umask(0);
    const fs::path written = PaneCaptureWriter().write(bundleOf("p1", "d", "v"), parent(), false);
    ::umask(old);

    EXPECT_EQ(modeOf(written), 0700u);
    for (const char *name : {"detection.txt", "visible.ansi", "metadata.json"})
        EXPECT_EQ(modeOf(written / name), 0600u) << name;
}

TEST_F(PaneCaptureWriterTest, MissingParentFoldersArePrivateUnderAnOpenUmaskAndExistingOnesAreLeftAlone)
{
    fs::create_directories(parent());
    // Set explicitly, so the check for 0755 at the end does not depend on the mask the tests were
    // started with.
    fs::permissions(parent(), fs::perms(0755));
    // Two levels are missing here, and both must become private, not just the last one.
    const fs::path deeper = parent() / "by-day" / "monday";

    const mode_t old = ::umask(0);
    const fs::path written = PaneCaptureWriter().write(bundleOf("p1", "d", "v"), deeper, false);
    ::umask(old);

    EXPECT_EQ(written, deeper / "p1.capture");
    EXPECT_EQ(modeOf(parent() / "by-day"), 0700u);
    EXPECT_EQ(modeOf(deeper), 0700u);
    EXPECT_EQ(modeOf(parent()), 0755u);
}

TEST_F(PaneCaptureWriterTest, APaneIDWhoseBundleNameFillsNAME_MAXIsWrittenOneLongerFailsCleanly)
{
    std::string accented; // 246 bytes; with "x" and ".capture" exactly 255
    // Each accented letter takes two bytes, so 123 of them make the 246.
    for (int i = 0; i < 123; ++i)
        accented += "\u00e9";
    struct Case {
        const char *name;
        std::string paneID;
        bool fits;
    };
    // The suffix ".capture" takes 8 bytes, so 247 + 8 gives 255 and 248 + 8 gives 256. The
    // accented row has far fewer characters but the same 255 bytes, which shows that the limit
    // counts bytes. The rows that fit come first, so the parent folder exists by the time the
    // failing one is checked.
    const std::vector<Case> cases{
        {"255 bytes", std::string(247, 'p'), true},
        {"255 bytes of two-byte letters", accented + "x", true},
        {"256 bytes", std::string(248, 'q'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PaneCaptureBundle bundle = bundleOf(c.paneID, "d", "v");
        if (c.fits) {
            const fs::path written = PaneCaptureWriter().write(bundle, parent(), false);
            EXPECT_EQ(written.filename().string().size(), 255u);
            EXPECT_EQ(PaneCaptureBundle::load(written), bundle);
        } else {
            try {
                PaneCaptureWriter().write(bundle, parent(), false);
                ADD_FAILURE() << "written";
            } catch (const fs::filesystem_error &error) {
                // The system's own error comes through; the name is not shortened to make it fit.
                EXPECT_EQ(error.code(), std::errc::filename_too_long);
            }
        }
        EXPECT_TRUE(hiddenEntries(parent()).empty());
    }
}

TEST_F(PaneCaptureWriterTest, WritingAgainWithoutOverwriteFailsAndKeepsTheFirstBundle)
{
    const PaneCaptureWriter writer;
    const fs::path first = writer.write(bundleOf("p1", "first", "first visible"), parent(), false);
    const auto before = filesOf(first);

    try {
        writer.write(bundleOf("p1", "second", "second visible"), parent(), false);
        FAIL() << "no error";
    } catch (const PaneCaptureError &error) {
        EXPECT_EQ(error, PaneCaptureError::bundleAlreadyExists(first.string()));
        // The error names the final bundle directory, the path a caller can act on.
        EXPECT_TRUE(error.path.ends_with(".capture"));
    }
    EXPECT_EQ(filesOf(first), before);
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(PaneCaptureWriterTest, OverwriteReplacesAllThreeFiles)
{
    const PaneCaptureWriter writer;
    writer.write(bundleOf("p1", "first", "first visible"), parent(), false);
    const PaneCaptureBundle second = bundleOf("p1", "second", "second visible");

    const fs::path written = writer.write(second, parent(), true);

    EXPECT_EQ(PaneCaptureBundle::load(written), second);
    // Exactly three files means nothing of the first bundle was carried over into the new
    // directory.
    EXPECT_EQ(filesOf(written).size(), 3u);
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(PaneCaptureWriterTest, AnEmptyDirectoryAtTheNameIsRefusedWithoutOverwriteAndExchangedWithIt)
{
    // An empty directory is a case of its own because a plain POSIX rename would silently replace
    // it. The writer must treat it as taken, just like a full one.
    fs::create_directories(parent() / "p1.capture");

    EXPECT_THROW(PaneCaptureWriter().write(bundleOf("p1", "d", "v"), parent(), false), PaneCaptureError);
    EXPECT_TRUE(fs::is_empty(parent() / "p1.capture"));

    const PaneCaptureBundle bundle = bundleOf("p1", "d", "v");
    EXPECT_EQ(PaneCaptureBundle::load(PaneCaptureWriter().write(bundle, parent(), true)), bundle);
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(PaneCaptureWriterTest, AFailedExchangeKeepsTheOldBundleByteForByte)
{
    const fs::path first = PaneCaptureWriter().write(bundleOf("p1", "old", "old visible"), parent(), false);
    const auto before = filesOf(first);
    // The target exists and overwrite is on, so this write has to go through exchange(), which
    // throws.
    const PaneCaptureWriter failing(std::make_shared<ExchangeFailingMover>());

    EXPECT_THROW(failing.write(bundleOf("p1", "new", "new visible"), parent(), true), fs::filesystem_error);

    EXPECT_EQ(filesOf(first), before);
    EXPECT_EQ(PaneCaptureBundle::load(first).detectionText, "old");
    // The new bundle was never put in place, so whatever was prepared for it has to be removed as
    // well.
    EXPECT_TRUE(hiddenEntries(parent()).empty());
}

TEST_F(PaneCaptureWriterTest, AMovedRevisionIsStillWrittenAndLoads)
{
    Snapshot snapshot;
    // The revision moves from 4 to 5 during the capture. That is a fact to be recorded, not an
    // error, so neither writing nor loading may refuse it.
    const PaneCaptureBundle bundle = PaneCaptureBundle::fromRecording(
        pane("p1", AgentStatus::working, 4), pane("p1", AgentStatus::idle, 5), snapshot, "t", "d", "v");
    ASSERT_FALSE(bundle.metadata.hasConsistentRevision());

    const PaneCaptureBundle loaded = PaneCaptureBundle::load(PaneCaptureWriter().write(bundle, parent(), false));

    EXPECT_EQ(loaded, bundle);
    EXPECT_FALSE(loaded.metadata.hasConsistentRevision());
}

TEST_F(PaneCaptureWriterTest, AParentThatIsAFileFailsWithoutLeavingAnything)
{
    fs::create_directories(parent());
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the write starts.
    std::ofstream(parent() / "file") << "x";

    EXPECT_THROW(PaneCaptureWriter().write(bundleOf("p1", "d", "v"), parent() / "file", false), fs::filesystem_error);
    // The count covers hidden entries and folders too, so the one file made above must be all
    // there is.
    EXPECT_EQ(filesOf(parent()).size(), 1u);
}
