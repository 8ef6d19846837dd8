/*
 * Extracts a fixture from a freshly written capture bundle, changes something on disk and checks
 * how verifyFixture answers. Changes of content must be reported as an invalid bundle with a
 * particular reason, while a new metadata layout, unknown keys or a new name in front of the
 * digest must still verify. Missing, oversized and undecodable files surface as filesystem or JSON
 * errors instead. Several cases break more than one rule at once, and so also fix the order in
 * which the checks run. Tests that loop over cases extract a new fixture for each one and remove
 * it afterwards, so changes do not pile up.
 */
#include "HerdrClient/Capture/PaneFixtureExtractor.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneFixtureTestSupport.h"
#include "HerdrClient/Protocol/SHA256Digest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>

using namespace velquin;
using namespace velquin::fixtureTests;
namespace fs = std::filesystem;

namespace {

// The markers used by the region tests, "Do you" and "2. No", both occur in this text.
const std::string capturedDetection = "Claude Code\nDo you want to run bash/sh?\n  1. Yes\n  2. No\nEsc to cancel\n";
// Differs from the detection text in its bold escapes and in lacking the last line, so mixing up
// the two files or their digests would show.
const std::string capturedVisible = "\x1b[1mClaude Code\x1b[0m\nDo you want to run bash/sh?\n  1. Yes\n  2. No\n";

// GoogleTest builds a new object of this class for each test, so each one has its own folder and
// capture.
class PaneFixtureVerificationTest : public ::testing::Test {
protected:
    // Returns the path of the new fixture directory. Nothing varies between calls but the region,
    // and without one the fixture text begins with the first byte of the capture.
    fs::path extract(const std::optional<PaneFixtureRegion> &region = std::nullopt)
    {
        return PaneFixtureExtractor().extract(capture, sampleAnnotations(), folder.path() / "fixtures", std::nullopt,
                                              std::nullopt, region);
    }

    // Empty when verification succeeds or throws another type; captureErrorOf has then already
    // recorded a failure.
    std::optional<PaneCaptureError> verifyError(const fs::path &fixture)
    {
        return captureErrorOf([&] { PaneFixtureExtractor().verifyFixture(fixture); });
    }

    // Must stay declared before capture, whose initializer uses it: members are initialized in
    // order of declaration.
    TemporaryFolder folder;
    fs::path capture = writeBundle(folder.path() / "captures", capturedDetection, capturedVisible);
};

// Works on raw bytes and writes the whole file back. Stored digests are left alone, so any real
// change puts the file at odds with its metadata.
void editFile(const fs::path &path, const std::function<void(std::string &)> &edit)
{
    std::string bytes = readPlainFile(path);
    edit(bytes);
    writePlainFile(path, bytes);
}

// Edits a copy and stores it back, since the annotations are nested inside the metadata object.
// Meant to be called from within an editMetadata callback, which does the writing.
void editAnnotations(JSONValue::Object &metadata, const std::function<void(JSONValue::Object &)> &edit)
{
    JSONValue::Object annotations = *metadata["annotations"].objectValue();
    edit(annotations);
    metadata["annotations"] = JSONValue(std::move(annotations));
}

} // namespace

TEST_F(PaneFixtureVerificationTest, FreshFixtureVerifiesAndGivesItsMetadata)
{
    const PaneFixtureRegion region{.startMarker = "Do you", .endMarker = "2. No"};
    // The first pass has no region and the second has one, so verification is shown to work for
    // whole and for cut texts.
    for (const auto &cut : {std::optional<PaneFixtureRegion>(), std::optional<PaneFixtureRegion>(region)}) {
        const fs::path fixture = extract(cut);
        // Taken before verification and compared at the end, to show that the check leaves the
        // directory as it was.
        const auto contents = folderContents(fixture);

        const PaneFixtureMetadata metadata = PaneFixtureExtractor().verifyFixture(fixture);
        // The returned metadata is what the file says, decoded independently here.
        EXPECT_EQ(metadata, PaneFixtureMetadata::decode(JSONValue::parse(readPlainFile(fixture / "metadata.json"))));
        EXPECT_EQ(metadata.schemaVersion(), 1);
        EXPECT_EQ(metadata.region(), cut);
        EXPECT_EQ(metadata.sanitization(), PaneFixtureSanitization::none);
        EXPECT_EQ(metadata.annotations(), sampleAnnotations());
        EXPECT_EQ(metadata.sourceCapture(), PaneCaptureBundle::load(capture).metadata);
        // The digest is that of the text in the fixture, which differs from the captured text when
        // a region cut it.
        EXPECT_EQ(metadata.fixtureDetectionSHA256(), SHA256Digest::hex(readPlainFile(fixture / "detection.txt")));
        // The directory name ends in a hyphen, the first 12 hex digits of the artifact digest and
        // the extension. The renaming test below relies on this shape.
        EXPECT_TRUE(fixture.filename().string().ends_with("-" + metadata.artifactSHA256().substr(0, 12) + ".fixture"));
        EXPECT_EQ(folderContents(fixture), contents); // read-only
    }
}

TEST_F(PaneFixtureVerificationTest, EachKindOfTamperingIsCaughtByItsCheck)
{
    const struct {
        const char *what;
        std::function<void(const fs::path &)> tamper;
        std::string reason;
    } cases[] = {
        {"one byte of detection.txt changed",
         [](const fs::path &fixture) {
             // Turns the leading "C" into "c". The length stays the same, so a check of sizes
             // would miss it.
             editFile(fixture / "detection.txt", [](std::string &bytes) { bytes[0] = 'c'; });
         },
         "fixture SHA-256 mismatch"},
        {"a byte appended to visible.ansi",
         [](const fs::path &fixture) { editFile(fixture / "visible.ansi", [](std::string &bytes) { bytes += 'x'; }); },
         "fixture SHA-256 mismatch"},
        {"stored text digest in upper case",
         [](const fs::path &fixture) {
             // Upper case hex stands for the same hash, but digests are compared as text, so the
             // stored one must be in lower case.
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 std::string digest = *metadata["fixture_detection_sha256"].stringValue();
                 for (char &c : digest)
                     c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                 metadata["fixture_detection_sha256"] = JSONValue(digest);
             });
         },
         "fixture SHA-256 mismatch"},
        {"a note edited",
         [](const fs::path &fixture) {
             // Both text files still match their digests, so the artifact digest is what has to
             // cover the annotations.
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 editAnnotations(metadata, [](JSONValue::Object &annotations) {
                     annotations["notes"] = JSONValue::array({"seen on 2.2"});
                 });
             });
         },
         "artifact SHA-256 mismatch"},
        {"visible.ansi and its digest edited consistently",
         [](const fs::path &fixture) {
             // File and digest agree again after this edit, so the fixture digest check passes and
             // the artifact digest has to catch the swap.
             writePlainFile(fixture / "visible.ansi", "something else\n");
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 metadata["fixture_visible_ansi_sha256"] = JSONValue(SHA256Digest::hex("something else\n"));
             });
         },
         "artifact SHA-256 mismatch"},
        {"a region added",
         [](const fs::path &fixture) {
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 // The text was extracted without a region. Claiming one afterwards changes no
                 // text file, yet the artifact digest must notice.
                 metadata["region"] = JSONValue::object({{"start_marker", JSONValue("Claude")}});
             });
         },
         "artifact SHA-256 mismatch"},
        {"sanitization changed",
         [](const fs::path &fixture) {
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 metadata["sanitization"] = JSONValue("explicit_replacement");
             });
         },
         "artifact SHA-256 mismatch"},
        {"source capture edited",
         [](const fs::path &fixture) {
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 // The nested object is copied, changed and stored back, like the annotations.
                 JSONValue::Object source = *metadata["source_capture"].objectValue();
                 source["captured_at"] = JSONValue("yesterday");
                 metadata["source_capture"] = JSONValue(std::move(source));
             });
         },
         "artifact SHA-256 mismatch"},
        {"stored artifact digest replaced",
         [](const fs::path &fixture) {
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 // Well formed, but the digest of another text. The directory name no longer
                 // matches it either, so the expected reason shows that the artifact digest is
                 // checked before the name.
                 metadata["artifact_sha256"] = JSONValue(SHA256Digest::hex("other"));
             });
         },
         "artifact SHA-256 mismatch"},
        {"schema version 2, with wrong digests as well",
         [](const fs::path &fixture) {
             // The text is damaged as well, so the expected reason shows that the schema version
             // is judged before any digest. A fixture of an unknown version is thus not reported
             // as corrupt.
             editFile(fixture / "detection.txt", [](std::string &bytes) { bytes += 'x'; });
             editMetadata(fixture, [](JSONValue::Object &metadata) { metadata["schema_version"] = JSONValue(2); });
         },
         "unsupported fixture schema"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        const fs::path fixture = extract();
        entry.tamper(fixture);
        // Taken after the tampering: a failed verification must neither repair nor remove
        // anything.
        const auto tampered = folderContents(fixture);

        const auto error = verifyError(fixture);
        // Stops the test here when there is no error, because the next line dereferences it.
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, PaneCaptureError::invalidBundle(entry.reason));
        EXPECT_EQ(folderContents(fixture), tampered);
        // The capture and arguments are the same on each pass, so the damaged directory is cleared
        // away before the next extraction.
        fs::remove_all(fixture);
    }
}

TEST_F(PaneFixtureVerificationTest, DirectoryNameMustCarryTheDigestPrefix)
{
    const fs::path fixture = extract();
    const std::string name = fixture.filename().string();
    // Cuts the last 21 characters off the name: one hyphen, 12 digits and the 8 characters of
    // ".fixture". The digits in the literal only supply the length.
    const std::string digestPart = name.substr(name.size() - std::string_view("-0123456789ab.fixture").size());
    // The part in front of the digest is free and may hold hyphens of its own. The rest must be
    // complete: wrong digits, no digits, no extension or no hyphen before the digits each fail,
    // though the contents are untouched.
    const struct {
        std::string name;
        bool verifies;
    } cases[] = {
        {"renamed" + digestPart, true},
        {"a-b-c" + digestPart, true},
        {"claude_approval_bash-000000000000.fixture", false},
        {"claude_approval_bash.fixture", false},
        {name.substr(0, name.size() - std::string_view(".fixture").size()), false},
        {name.substr(0, name.size() - digestPart.size()) + digestPart.substr(1), false}, // no hyphen
    };
    // Follows the directory through the renames, since each case moves it on from the name the
    // previous one left.
    fs::path current = fixture;
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        const fs::path moved = fixture.parent_path() / entry.name;
        fs::rename(current, moved);
        current = moved;
        if (entry.verifies) {
            EXPECT_NO_THROW(PaneFixtureExtractor().verifyFixture(moved));
        } else {
            const auto error = verifyError(moved);
            ASSERT_TRUE(error);
            EXPECT_EQ(*error, PaneCaptureError::invalidBundle("fixture directory is not content-addressed"));
        }
    }
    // Back to the original name for the last check. A path with a trailing slash has an empty
    // filename() in std::filesystem, so verification must find the directory name in spite of it.
    fs::rename(current, fixture);
    EXPECT_NO_THROW(PaneFixtureExtractor().verifyFixture(fixture.string() + "/"));
}

TEST_F(PaneFixtureVerificationTest, LayoutOfMetadataFileDoesNotMatter)
{
    const struct {
        const char *what;
        // Each change alters the bytes of metadata.json but no value the decoder reads, so the
        // digests must depend on the decoded values and not on the file's layout.
        std::function<void(const fs::path &)> change;
    } cases[] = {
        {"compact form", [](const fs::path &fixture) { editMetadata(fixture, [](JSONValue::Object &) {}); }},
        {"final line feed dropped",
         [](const fs::path &fixture) {
             // Removes the last byte, which is white space after the closing brace, so the JSON
             // stays complete.
             editFile(fixture / "metadata.json", [](std::string &bytes) { bytes.pop_back(); });
         }},
        {"keys in reverse order, other indentation",
         [](const fs::path &fixture) {
             const JSONValue::Object metadata =
                 *JSONValue::parse(readPlainFile(fixture / "metadata.json")).objectValue();
             std::string text = "{";
             // Walks the sorted object backwards to get the reverse key order. It is written by
             // hand because the serializer would sort the keys again.
             for (auto member = metadata.rbegin(); member != metadata.rend(); ++member) {
                 text += member == metadata.rbegin() ? "\n\t" : ",\n\t";
                 // Passing the key through JSONValue gives it its quotes and any escapes it needs.
                 text += JSONValue(member->first).serialized() + ": " + member->second.serialized();
             }
             writePlainFile(fixture / "metadata.json", text + "\n}");
         }},
        {"unknown keys at every level",
         [](const fs::path &fixture) {
             editMetadata(fixture, [](JSONValue::Object &metadata) {
                 metadata["comment"] = JSONValue("added by hand");
                 // Runs inside the outer edit, so both unknown keys reach the file in a single
                 // write.
                 editAnnotations(
                     metadata, [](JSONValue::Object &annotations) { annotations["reviewer"] = JSONValue("someone"); });
             });
         }},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        // Extracted with a region so that the optional member is present and takes part in the
        // reordering.
        const fs::path fixture = extract(PaneFixtureRegion{.startMarker = "Do you", .endMarker = std::nullopt});
        const PaneFixtureMetadata original = PaneFixtureExtractor().verifyFixture(fixture);
        entry.change(fixture);
        // Compares with the metadata read before the change: the unknown keys must be accepted and
        // leave no trace in the result.
        EXPECT_EQ(PaneFixtureExtractor().verifyFixture(fixture), original);
        fs::remove_all(fixture);
    }
}

TEST_F(PaneFixtureVerificationTest, MissingOrUndecodableFilesFailWithTheirOwnErrors)
{
    for (const char *name : {"metadata.json", "detection.txt", "visible.ansi"}) {
        SCOPED_TRACE(name);
        const fs::path fixture = extract();
        fs::remove(fixture / name);
        // A missing file must keep its own errno and not be reported as an invalid bundle.
        EXPECT_EQ(fileErrorOf([&] { PaneFixtureExtractor().verifyFixture(fixture); }), ENOENT);
        fs::remove_all(fixture);
    }

    const fs::path fixture = extract();
    // JSON that parses but lacks a required member must give the decoder's own JSONError.
    editMetadata(fixture, [](JSONValue::Object &metadata) { metadata.erase("schema_version"); });
    EXPECT_THROW(PaneFixtureExtractor().verifyFixture(fixture), JSONError);
    // Replaces the whole file, so the earlier edit has no bearing on this second case, which fails
    // in the parser.
    writePlainFile(fixture / "metadata.json", "{not json");
    EXPECT_THROW(PaneFixtureExtractor().verifyFixture(fixture), JSONError);
}

TEST_F(PaneFixtureVerificationTest, FilesOverTheirLimitAreRefusedWithEFBIG)
{
    // Each size is one byte over the limit: 1048577 bytes for the metadata, 16777217 for each of
    // the two texts.
    const struct {
        const char *name;
        std::uintmax_t size;
    } cases[] = {
        {"metadata.json", 1024 * 1024 + 1},
        {"detection.txt", 16 * 1024 * 1024 + 1},
        {"visible.ansi", 16 * 1024 * 1024 + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path fixture = extract();
        fs::resize_file(fixture / c.name, c.size); // sparse: refused from its size alone
        // The enlarged file would also fail to parse or to match its digest. Getting EFBIG instead
        // shows that the size is checked first.
        EXPECT_EQ(fileErrorOf([&] { PaneFixtureExtractor().verifyFixture(fixture); }), EFBIG);
        fs::remove_all(fixture);
    }
}
