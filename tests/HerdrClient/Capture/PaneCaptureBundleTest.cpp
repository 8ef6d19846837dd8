/*
 * Checks how capture metadata is decoded from and encoded to JSON, how a bundle is assembled from
 * two pane states and two texts, and how a bundle directory is loaded back. The metadata tests
 * work on values in memory and alter one sound JSON object key by key. The load tests write a real
 * bundle to a temporary directory, spoil one part of it and compare the error that comes out. They
 * share a fixture whose set-up is also called by hand, so that each damaged case starts from a
 * fresh bundle.
 */
#include "HerdrClient/Capture/PaneCaptureBundle.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneCaptureWriter.h"
#include "HerdrClient/Protocol/SHA256Digest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <functional>

using namespace velquin;
namespace fs = std::filesystem;

namespace {

// Replaces the whole content, so a shorter text leaves no tail of the old file behind. Binary mode
// keeps the bytes exact, which the byte counts and digests depend on.
void writeBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that cannot be opened reads as an empty string here, not as an error.
std::string readAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets just the fields that end up in the metadata; the rest of PaneInfo keeps its defaults.
PaneInfo pane(std::string id, std::string terminal, AgentStatus status, std::uint64_t revision,
              std::optional<std::string> agent)
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.terminalID = std::move(terminal);
    info.agentStatus = status;
    info.revision = revision;
    info.agent = std::move(agent);
    return info;
}

// The before and after values differ on purpose, so a decoder that mixed up the two statuses or
// revisions would be caught. The digests are plain one-letter strings because decoding checks
// their type and not their form.
JSONValue fullMetadataJSON()
{
    return JSONValue::object({
        {"pane_id", "w1:3"},
        {"terminal_id", "term-9"},
        {"agent", "codex"},
        {"agent_status_before", "blocked"},
        {"agent_status_after", "done"},
        {"pane_revision_before", 11},
        {"pane_revision_after", 12},
        {"herdr_version", "0.7.4"},
        {"herdr_protocol", 16},
        {"captured_at", "2026-12-14 17:00"},
        {"detection_byte_count", 3},
        {"visible_ansi_byte_count", 4},
        {"detection_sha256", "d"},
        {"visible_ansi_sha256", "v"},
    });
}

// Works on a copy, so the caller's value stays intact. The result of objectValue() is dereferenced
// unchecked, which means the value passed in must be an object.
JSONValue without(JSONValue value, const std::string &key)
{
    JSONValue::Object object = *value.objectValue();
    object.erase(key);
    return JSONValue(std::move(object));
}

// Replaces the member if the key exists and adds it otherwise, so the same helper serves for wrong
// values and for unknown keys. The value must be an object, as in without().
JSONValue with(JSONValue value, const std::string &key, JSONValue member)
{
    JSONValue::Object object = *value.objectValue();
    object[key] = std::move(member);
    return JSONValue(std::move(object));
}

} // namespace

TEST(PaneCaptureMetadataTest, DecodesEveryKeyAndEncodesBackToTheSameObject)
{
    const PaneCaptureMetadata metadata = PaneCaptureMetadata::decode(fullMetadataJSON());

    const PaneCaptureMetadata expected{
        .paneID = "w1:3",
        .terminalID = "term-9",
        .agent = "codex",
        .agentStatusBefore = AgentStatus::blocked,
        .agentStatusAfter = AgentStatus::done,
        .paneRevisionBefore = 11,
        .paneRevisionAfter = 12,
        .herdrVersion = "0.7.4",
        .herdrProtocol = 16,
        .capturedAt = "2026-12-14 17:00",
        .detectionByteCount = 3,
        .visibleANSIByteCount = 4,
        .detectionSHA256 = "d",
        .visibleANSISHA256 = "v",
    };
    EXPECT_EQ(metadata, expected);
    // Comparing with the input object shows that encoding neither drops nor adds a key when each
    // optional is set.
    EXPECT_EQ(metadata.encode(), fullMetadataJSON());
    // Revisions 11 and 12 differ, so the pane changed between the two snapshots.
    EXPECT_FALSE(metadata.hasConsistentRevision());
}

TEST(PaneCaptureMetadataTest, OptionalKeysMayBeMissingOrNullAndUnknownOnesAreIgnored)
{
    // Both forms of absence have to give the same result: an empty optional after decoding and no
    // member after encoding.
    for (const bool asNull : {false, true}) {
        SCOPED_TRACE(asNull ? "null" : "missing");
        JSONValue json = fullMetadataJSON();
        for (const char *key : {"agent", "herdr_version", "herdr_protocol"})
            json = asNull ? with(json, key, nullptr) : without(json, key);
        json = with(json, "schema", 99);
        // A status name the enum does not know becomes AgentStatus::unknown instead of an error,
        // unlike a status that is missing or has the wrong type.
        json = with(json, "agent_status_after", "thinking");

        const PaneCaptureMetadata metadata = PaneCaptureMetadata::decode(json);

        EXPECT_FALSE(metadata.agent);
        EXPECT_FALSE(metadata.herdrVersion);
        EXPECT_FALSE(metadata.herdrProtocol);
        EXPECT_EQ(metadata.agentStatusAfter, AgentStatus::unknown);
        const JSONValue encoded = metadata.encode();
        EXPECT_FALSE(encoded.member("agent"));
        EXPECT_FALSE(encoded.member("herdr_version"));
        EXPECT_FALSE(encoded.member("herdr_protocol"));
    }
}

TEST(PaneCaptureMetadataTest, EachRequiredKeyMissingOrMistypedFailsToDecode)
{
    // These are the eleven keys of fullMetadataJSON() that remain once the three optional ones are
    // taken away. A new required key belongs in this list as well.
    for (const char *key : {"pane_id", "terminal_id", "agent_status_before", "agent_status_after",
                            "pane_revision_before", "pane_revision_after", "captured_at", "detection_byte_count",
                            "visible_ansi_byte_count", "detection_sha256", "visible_ansi_sha256"}) {
        SCOPED_TRACE(key);
        try {
            PaneCaptureMetadata::decode(without(fullMetadataJSON(), key));
            ADD_FAILURE() << "decoded without the key";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, JSONError::Kind::keyNotFound);
        }
        try {
            // An empty array is neither a string nor a number, so one wrong value fits the text
            // keys and the numeric keys alike.
            PaneCaptureMetadata::decode(with(fullMetadataJSON(), key, JSONValue::array({})));
            ADD_FAILURE() << "decoded a mistyped key";
        } catch (const JSONError &error) {
            EXPECT_EQ(error.kind, JSONError::Kind::typeMismatch);
        }
    }
    // Revisions are unsigned, so -1 has the right JSON type but lies outside the range and must be
    // refused, not wrapped to a huge number.
    EXPECT_THROW(PaneCaptureMetadata::decode(with(fullMetadataJSON(), "pane_revision_before", -1)), JSONError);
    EXPECT_THROW(PaneCaptureMetadata::decode(JSONValue::array({})), JSONError);
}

TEST(PaneCaptureBundleRecordTest, BuildsItsMetadataFromPanesSnapshotAndTextBytes)
{
    // The two states differ in terminal and agent as well as in status and revision. The expected
    // metadata takes terminal "t1" and agent "claude" from the first state, while status and
    // revision are kept from both.
    const PaneInfo before = pane("p1", "t1", AgentStatus::blocked, 3, "claude");
    const PaneInfo after = pane("p1", "t-other", AgentStatus::working, 4, "pi");
    Snapshot snapshot;
    snapshot.version = "0.7.4";
    snapshot.protocol = 16;

    const PaneCaptureBundle bundle =
        PaneCaptureBundle::fromRecording(before, after, snapshot, "now", "caf\u00e9", "\x1b[1mA\x1b[0m");

    // Counts are UTF-8 bytes, not characters: "caf" is 3 and the accented letter 2, which makes 5.
    // The visible text has two escape sequences of 4 bytes each around one letter, which makes 9.
    const PaneCaptureMetadata expected{
        .paneID = "p1",
        .terminalID = "t1",
        .agent = "claude",
        .agentStatusBefore = AgentStatus::blocked,
        .agentStatusAfter = AgentStatus::working,
        .paneRevisionBefore = 3,
        .paneRevisionAfter = 4,
        .herdrVersion = "0.7.4",
        .herdrProtocol = 16,
        .capturedAt = "now",
        .detectionByteCount = 5,
        .visibleANSIByteCount = 9,
        .detectionSHA256 = SHA256Digest::hex("caf\u00e9"),
        .visibleANSISHA256 = SHA256Digest::hex("\x1b[1mA\x1b[0m"),
    };
    EXPECT_EQ(bundle.metadata, expected);
    EXPECT_EQ(bundle.detectionText, "caf\u00e9");
    EXPECT_EQ(bundle.visibleANSIText, "\x1b[1mA\x1b[0m");
}

namespace {

// Keeps one sound bundle on disk together with its in-memory twin. Tests damage the files under
// m_path and use m_bundle as the record of what was there before.
class PaneCaptureBundleLoadTest : public testing::Test {
public: // the damage table's functions reach in
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The same pane state serves as before and after, so the revision is consistent, and no
        // agent is given, so the encoded metadata lacks that key.
        const PaneInfo recorded = pane("p1", "t1", AgentStatus::idle, 1, std::nullopt);
        m_bundle = PaneCaptureBundle::fromRecording(recorded, recorded, Snapshot{}, "t", "detect me", "\x1b[2Jvisible");
        // Called again by table rows, each starting from a sound bundle.
        m_path = PaneCaptureWriter().write(m_bundle, fs::path(m_dir.path().toStdString()), true);
    }

    // Rewrites metadata.json with one key changed.
    void setMetadata(const std::string &key, JSONValue value)
    {
        // Starts from the file as it stands, not from m_bundle, so several calls add up. The 0xFF
        // case relies on this when it changes first the count and then the digest.
        const JSONValue json = with(JSONValue::parse(readAll(m_path / "metadata.json")), key, std::move(value));
        writeBytes(m_path / "metadata.json", json.serialized());
    }

    // Removes the directory and whatever a test left in it when the fixture is destroyed.
    QTemporaryDir m_dir;
    PaneCaptureBundle m_bundle;
    fs::path m_path;
};

} // namespace

TEST_F(PaneCaptureBundleLoadTest, RefusesEditedTruncatedOrNonUTF8ContentWithTheFirstFailingCheck)
{
    // The damage function gets the fixture after SetUp() has written a sound bundle, and reason is
    // the text expected inside the invalidBundle error.
    struct Case {
        const char *name;
        std::function<void(PaneCaptureBundleLoadTest &)> damage;
        std::string_view reason;
    };
    // The rows pin the order of the checks as well as their existence. An appended byte spoils the
    // digest too, yet the byte count is what gets reported, so the count must be compared first.
    const std::vector<Case> cases{
        {"one byte appended to visible.ansi",
         [](PaneCaptureBundleLoadTest &t) { writeBytes(t.m_path / "visible.ansi", t.m_bundle.visibleANSIText + "x"); },
         PaneCaptureError::byteCountMismatch},
        {"detection.txt cut short",
         [](PaneCaptureBundleLoadTest &t) { writeBytes(t.m_path / "detection.txt", "detect"); },
         PaneCaptureError::byteCountMismatch},
        {"one byte changed in place",
         [](PaneCaptureBundleLoadTest &t) {
             // Turning the final "e" into "E" keeps the length at 11 bytes. The count check passes
             // and the digest has to catch the change.
             std::string edited = t.m_bundle.visibleANSIText;
             edited.back() = 'E';
             writeBytes(t.m_path / "visible.ansi", edited);
         },
         PaneCaptureError::sha256Mismatch},
        {"stored digest in upper case",
         [](PaneCaptureBundleLoadTest &t) {
             // Digests are compared as text, so the same hexadecimal value in capitals does not
             // match.
             std::string upper = t.m_bundle.metadata.detectionSHA256;
             for (char &c : upper)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             t.setMetadata("detection_sha256", upper);
         },
         PaneCaptureError::sha256Mismatch},
        {"0xFF with matching count and digest",
         [](PaneCaptureBundleLoadTest &t) {
             // The byte 0xFF cannot occur in UTF-8. Count and digest are adjusted to fit it, which
             // leaves the encoding check as the one that can fail.
             writeBytes(t.m_path / "detection.txt", "\xff");
             t.setMetadata("detection_byte_count", 1);
             t.setMetadata("detection_sha256", SHA256Digest::hex("\xff"));
         },
         PaneCaptureError::notValidUTF8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp() once, so the first row overwrites an existing
        // bundle, while later rows find the path removed.
        SetUp();
        c.damage(*this);
        try {
            PaneCaptureBundle::load(m_path);
            ADD_FAILURE() << "loaded";
        } catch (const PaneCaptureError &error) {
            EXPECT_EQ(error, PaneCaptureError::invalidBundle(std::string(c.reason)));
        }
        fs::remove_all(m_path);
    }
}

TEST_F(PaneCaptureBundleLoadTest, UnreadableFilesAndBadMetadataFailWithTheUnderlyingError)
{
    for (const char *name : {"detection.txt", "visible.ansi", "metadata.json"}) {
        SCOPED_TRACE(name);
        SetUp();
        fs::remove(m_path / name);
        try {
            PaneCaptureBundle::load(m_path);
            ADD_FAILURE() << "loaded";
        } catch (const fs::filesystem_error &error) {
            // Both the code and the path are compared, so the error must name the very file that
            // is missing and not just the bundle directory.
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
            EXPECT_EQ(error.path1(), m_path / name);
        }
        fs::remove_all(m_path);
    }

    SetUp();
    // A directory under the file's name does exist, so this is a different failure from a missing
    // file. Only the exception type is fixed here, not its code.
    fs::remove(m_path / "visible.ansi");
    fs::create_directory(m_path / "visible.ansi");
    EXPECT_THROW(PaneCaptureBundle::load(m_path), fs::filesystem_error);
    fs::remove_all(m_path);

    SetUp();
    // The file is still well-formed JSON and both texts are untouched, so the missing required key
    // is the sole reason to fail.
    writeBytes(m_path / "metadata.json", without(m_bundle.metadata.encode(), "captured_at").serialized());
    try {
        PaneCaptureBundle::load(m_path);
        ADD_FAILURE() << "loaded";
    } catch (const JSONError &error) {
        EXPECT_EQ(error.kind, JSONError::Kind::keyNotFound);
    }

    // Reuses the bundle of the step above, since the metadata file is replaced entirely. The text
    // breaks off after a colon, so it fails as JSON before any key is looked up.
    writeBytes(m_path / "metadata.json", "{\"pane_id\":");
    try {
        PaneCaptureBundle::load(m_path);
        ADD_FAILURE() << "loaded";
    } catch (const JSONError &error) {
        EXPECT_EQ(error.kind, JSONError::Kind::invalidJSON);
    }
}

TEST_F(PaneCaptureBundleLoadTest, LoadsMetadataWithReorderedKeysOptionalsLeftOutAndUnknownKeys)
{
    JSONValue json = m_bundle.metadata.encode();
    json = with(json, "comment", "added by hand");
    // Blank space around the object must not matter, and the whole-bundle comparison below shows
    // that the unknown key leaves no trace in the loaded value.
    writeBytes(m_path / "metadata.json", "\n  " + json.serialized() + "\n\n");

    EXPECT_EQ(PaneCaptureBundle::load(m_path), m_bundle);
    EXPECT_EQ(readAll(m_path / "detection.txt"), "detect me");
}

TEST_F(PaneCaptureBundleLoadTest, FilesOverTheirLimitAreRefusedBeforeTheyAreRead)
{
    // Sparse files: the size alone decides, so nothing of them is read.
    const struct {
        // Each size is one byte past a limit: 1,048,576 bytes for the metadata and 16,777,216 for
        // either text.
        const char *name;
        std::uintmax_t size;
    } cases[] = {
        {"metadata.json", 1024 * 1024 + 1},
        {"detection.txt", 16 * 1024 * 1024 + 1},
        {"visible.ansi", 16 * 1024 * 1024 + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Growing the file fills it with zero bytes, which would also break the JSON or the byte
        // count. Getting file_too_large instead shows that the size is checked ahead of the
        // content.
        fs::resize_file(m_path / c.name, c.size);
        try {
            PaneCaptureBundle::load(m_path);
            ADD_FAILURE() << "loaded";
        } catch (const fs::filesystem_error &error) {
            EXPECT_EQ(error.code(), std::errc::file_too_large);
            EXPECT_EQ(error.path1(), m_path / c.name);
        }
        fs::remove_all(m_path);
    }

    // Metadata of exactly the limit still loads.
    SetUp();
    // Trailing spaces are legal after a JSON value, so padding to exactly 1,048,576 bytes changes
    // the size and not the meaning. Together with the case above this fixes the limit as
    // inclusive.
    std::string metadata = m_bundle.metadata.encode().serialized();
    metadata.resize(1024 * 1024, ' ');
    writeBytes(m_path / "metadata.json", metadata);
    EXPECT_EQ(PaneCaptureBundle::load(m_path), m_bundle);
}
