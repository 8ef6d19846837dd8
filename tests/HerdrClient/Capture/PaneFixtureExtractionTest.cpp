/*
 * Runs pane fixture extraction on a capture bundle written to a temporary folder, then inspects
 * the fixture directory or the error that comes out. The expected digest is rebuilt here from
 * literal JSON and length prefixes, so a change to the hashed format fails a test instead of
 * passing unnoticed. The test class supplies the capture, the output path and an extract() call
 * whose defaults mean no replacement, no region and the sample annotations. Later tests cover
 * naming, region cuts, failures that must leave the output folder absent, and names that are
 * already taken.
 */
#include "HerdrClient/Capture/PaneFixtureExtractor.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneFixtureTestSupport.h"
#include "HerdrClient/Protocol/SHA256Digest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace velquin;
using namespace velquin::fixtureTests;
namespace fs = std::filesystem;

namespace {

const std::string capturedDetection =
    "Claude Code\nDo you want to run bash/sh?\n\xE2\x9D\xAF 1. Yes\n  2. No\nEsc to cancel\n";
// The same text as capturedDetection with colour escapes added. The "Do you want" and "Esc" lines
// carry no escapes, so region markers taken from them are found in both texts; colouring those
// lines would break the region tests.
const std::string capturedVisible = "\x1b[1mClaude Code\x1b[0m\nDo you want to run bash/sh?\n\x1b[36m\xE2\x9D\xAF 1. "
                                    "Yes\x1b[0m\n  2. No\nEsc to cancel\n";

// Puts the size in front as eight bytes, highest byte first, so that the boundaries between hashed
// parts are unambiguous. A part of 300 bytes (0x012C) gets six zero bytes, then 0x01 and 0x2C,
// then its content.
std::string lengthPrefixed(std::string_view part)
{
    std::string out;
    const std::uint64_t length = part.size();
    // The counter has to be signed, because the loop ends when it drops to -1. The cast keeps just
    // the low eight bits of each shifted value.
    for (int byte = 7; byte >= 0; --byte)
        out += static_cast<char>(length >> (8 * byte));
    out += part;
    return out;
}

// The artifact digest built by hand from the format's definition, with the JSON parts written
// out literally rather than produced by the code under test.
std::string expectedArtifactDigest(std::string_view detection, std::string_view visible, std::string_view regionJSON,
                                   std::string_view sanitization)
{
    // Compact JSON with sorted keys and unescaped slashes. It spells out the values of
    // sampleAnnotations(), so the two have to change together; array order, as in "key:1" before
    // "enter", is part of the hashed bytes.
    const std::string annotationsJSON =
        R"({"expected_response_plans":{"approve":["key:1","enter"],"deny":["key:2"]},)"
        R"("interaction_kind":"approval","manifest_rule":"claude/approval","name":"claude approval/bash",)"
        R"("notes":["seen on 2.1"],"observed_checked_indexes":[0,2],"observed_cursor_index":0,)"
        R"("option_descriptions":["run it","skip"],"option_labels":["Yes","No"],"progress":"1/2",)"
        R"("response_mechanism":"keys","selected_choice_preview":"Yes","title":"Run bash/sh?"})";
    // Counts and digests come from the captured constants and not from the parameters: this part
    // describes the source capture, which stays the same when the fixture's own texts are cut or
    // replaced.
    const std::string captureJSON =
        R"({"agent":"claude","agent_status_after":"blocked","agent_status_before":"blocked",)"
        R"("captured_at":"2026-12-14T17:00:00Z","detection_byte_count":)" +
        std::to_string(capturedDetection.size()) + R"(,"detection_sha256":")" + SHA256Digest::hex(capturedDetection) +
        R"(","herdr_protocol":3,"herdr_version":"0.5.1","pane_id":"w1:3/x","pane_revision_after":8,)"
        R"("pane_revision_before":7,"terminal_id":"term-1","visible_ansi_byte_count":)" +
        std::to_string(capturedVisible.size()) + R"(,"visible_ansi_sha256":")" + SHA256Digest::hex(capturedVisible) +
        R"("})";
    std::string input("velquin-fixture-v1");
    // Appended on its own because a NUL inside the literal would end it when converted to
    // std::string. The tag is 18 characters, so tag and NUL make the 19 counted in the size check
    // below.
    input += '\0';
    // The order of the six parts belongs to the format. The explicit string_view conversions give
    // the braced list a single element type, which the range-for needs in order to deduce it.
    for (std::string_view part : {detection, visible, std::string_view(annotationsJSON), std::string_view(captureJSON),
                                  regionJSON, sanitization})
        input += lengthPrefixed(part);
    // Guards the helper itself: 19 bytes of tag, six prefixes of 8 bytes, then the contents. It
    // has to be an EXPECT, since the ASSERT macros return without a value and this function
    // returns a string.
    EXPECT_EQ(input.size(), 19 + 6 * 8 + detection.size() + visible.size() + annotationsJSON.size() +
                                captureJSON.size() + regionJSON.size() + sanitization.size());
    return SHA256Digest::hex(input);
}

// The member names at the top level of pretty-printed "metadata.json", in file order.
std::vector<std::string> topLevelKeys(const std::string &metadata)
{
    std::vector<std::string> keys;
    // Exactly two spaces before the quote select the top level; nested members are indented by
    // four or more, so their third character is a space and they fail to match. The custom raw
    // string delimiter is needed because the pattern itself contains a parenthesis followed by a
    // quote.
    static const std::regex memberLine(R"re(^  "([a-z_0-9]+)" : )re");
    std::istringstream lines(metadata);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, memberLine))
            keys.push_back(match[1]);
    }
    return keys;
}

// Gives every test its own capture and an output path that does not exist yet, so a test can prove
// that a failed extraction wrote nothing by checking that the path is still absent.
class PaneFixtureExtractionTest : public ::testing::Test {
protected:
    // For the two texts, nullopt keeps what was captured, while an engaged optional counts as a
    // replacement even when it holds no characters.
    fs::path extract(const std::optional<std::string> &detection = std::nullopt,
                     const std::optional<std::string> &visible = std::nullopt,
                     const std::optional<PaneFixtureRegion> &region = std::nullopt,
                     const PaneFixtureAnnotations &annotations = sampleAnnotations())
    {
        return PaneFixtureExtractor().extract(capture, annotations, output, detection, visible, region);
    }

    // Must stay declared before capture and output: members are initialised in declaration order,
    // and both paths are built from this folder.
    TemporaryFolder folder;
    fs::path capture = writeBundle(folder.path() / "captures", capturedDetection, capturedVisible);
    fs::path output = folder.path() / "fixtures" / "claude";
};

// Makes the final name become occupied at the last possible moment, inside the move, after the
// extractor's own look at that name has found nothing there.
class RacingMover : public DirectoryMover {
public:
    // Another extraction finishes first: an empty directory now stands at the final name.
    void moveWithoutReplacing(const fs::path &from, const fs::path &to) override
    {
        // The directory is empty on purpose. A plain POSIX rename of a directory succeeds over an
        // empty one, so just a move that truly refuses to replace will fail here.
        fs::create_directory(to);
        SystemDirectoryMover().moveWithoutReplacing(from, to);
    }
    void exchange(const fs::path &first, const fs::path &second) override
    {
        ADD_FAILURE() << "a fixture is never exchanged";
        SystemDirectoryMover().exchange(first, second);
    }
};

} // namespace

TEST_F(PaneFixtureExtractionTest, WholeCaptureBecomesFixtureWithIndependentlyComputedDigest)
{
    // Pins the umask before extraction so the mode checks below do not depend on the caller's
    // environment: 0777 becomes 0755 for the directory and 0666 becomes 0644 for the files.
    fileTests::UmaskScope umask(022);
    const fs::path fixture = extract();

    EXPECT_EQ(readPlainFile(fixture / "detection.txt"), readPlainFile(capture / "detection.txt"));
    EXPECT_EQ(readPlainFile(fixture / "visible.ansi"), readPlainFile(capture / "visible.ansi"));

    // Without a region the digest hashes the literal null, whereas the metadata leaves the
    // "region" member out altogether, as checked further down.
    const std::string digest = expectedArtifactDigest(capturedDetection, capturedVisible, "null", "none");
    EXPECT_EQ(fixture, output / ("claude_approval_bash-" + digest.substr(0, 12) + ".fixture"));

    const std::string metadataText = readPlainFile(fixture / "metadata.json");
    const JSONValue metadata = JSONValue::parse(metadataText);
    EXPECT_EQ(*metadata.member("artifact_sha256")->stringValue(), digest);
    EXPECT_EQ(*metadata.member("sanitization")->stringValue(), "none");
    EXPECT_EQ(metadata.member("region"), nullptr);
    EXPECT_EQ(metadata.member("schema_version")->intValue(), 1);
    const JSONValue &source = *metadata.member("source_capture");
    // Nothing was cut or replaced, so the fixture's digests must equal those recorded for the
    // capture.
    EXPECT_EQ(*metadata.member("fixture_detection_sha256"), *source.member("detection_sha256"));
    EXPECT_EQ(*metadata.member("fixture_visible_ansi_sha256"), *source.member("visible_ansi_sha256"));
    EXPECT_EQ(PaneCaptureMetadata::decode(source), PaneCaptureBundle::load(capture).metadata);
    EXPECT_EQ(PaneFixtureAnnotations::decode(*metadata.member("annotations")), sampleAnnotations());

    // Shared reference material: ordinary modes, unlike the private capture.
    EXPECT_EQ(permissionBits(fixture), 0755u);
    for (const char *name : {"detection.txt", "visible.ansi", "metadata.json"})
        EXPECT_EQ(permissionBits(fixture / name), 0644u) << name;
    EXPECT_TRUE(hiddenEntries(output).empty());
}

TEST_F(PaneFixtureExtractionTest, MetadataFileIsPrettyCanonicalJSONWithOneFinalLineFeed)
{
    const fs::path fixture =
        extract(std::nullopt, std::nullopt, PaneFixtureRegion{.startMarker = "run bash/sh", .endMarker = std::nullopt});
    const std::string text = readPlainFile(fixture / "metadata.json");

    // Pins the layout byte for byte: two-space indentation, a space on both sides of the colon,
    // and one array element per line.
    EXPECT_TRUE(text.starts_with("{\n  \"annotations\" : {\n    \"expected_response_plans\" : {\n"
                                 "      \"approve\" : [\n        \"key:1\",\n        \"enter\"\n      ],\n"));
    EXPECT_TRUE(text.ends_with("\n  }\n}\n"));
    EXPECT_FALSE(text.ends_with("\n\n"));
    EXPECT_EQ(topLevelKeys(text),
              (std::vector<std::string>{"annotations", "artifact_sha256", "fixture_detection_sha256",
                                        "fixture_visible_ansi_sha256", "region", "sanitization", "schema_version",
                                        "source_capture"}));
    // An end marker that was not given is omitted and not written as null.
    EXPECT_NE(text.find("  \"region\" : {\n    \"start_marker\" : \"run bash/sh\"\n  },\n"), std::string::npos);
    // The sample values contain slashes, such as "bash/sh", so this fails if the writer starts
    // escaping them.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    EXPECT_NE(text.find("\"observed_checked_indexes\" : [\n      0,\n      2\n    ],"), std::string::npos);
}

// Shows that the region is applied after replacement and to both texts: the heading line
// disappears from the captured detection text as well as from the replacement. The digest
// therefore covers the cut texts, and replacing just one of them is enough for
// "explicit_replacement".
TEST_F(PaneFixtureExtractionTest, DigestWithRegionAndReplacementMatchesHandBuiltInput)
{
    const std::string replacement = "\x1b[1mClaude\x1b[0m\nDo you want to run <cmd>?\nEsc to cancel\n";
    const fs::path fixture =
        extract(std::nullopt, replacement, PaneFixtureRegion{.startMarker = "Do you", .endMarker = "Esc"});

    const std::string detection = "Do you want to run bash/sh?\n\xE2\x9D\xAF 1. Yes\n  2. No\nEsc to cancel\n";
    const std::string visible = "Do you want to run <cmd>?\nEsc to cancel\n";
    EXPECT_EQ(readPlainFile(fixture / "detection.txt"), detection);
    EXPECT_EQ(readPlainFile(fixture / "visible.ansi"), visible);

    const std::string digest = expectedArtifactDigest(
        detection, visible, R"({"end_marker":"Esc","start_marker":"Do you"})", "explicit_replacement");
    EXPECT_EQ(fixture.filename().string(), "claude_approval_bash-" + digest.substr(0, 12) + ".fixture");
    const JSONValue metadata = JSONValue::parse(readPlainFile(fixture / "metadata.json"));
    EXPECT_EQ(*metadata.member("artifact_sha256")->stringValue(), digest);
    EXPECT_EQ(*metadata.member("fixture_detection_sha256")->stringValue(), SHA256Digest::hex(detection));
    EXPECT_EQ(*metadata.member("fixture_visible_ansi_sha256")->stringValue(), SHA256Digest::hex(visible));
}

// An empty part still contributes its prefix of eight zero bytes to the digest, so it cannot be
// confused with a part that was skipped.
TEST_F(PaneFixtureExtractionTest, EmptyTextsGiveZeroLengthPrefixes)
{
    const fs::path fixture = extract(std::string(), std::string());
    EXPECT_EQ(readPlainFile(fixture / "detection.txt"), "");
    const JSONValue metadata = JSONValue::parse(readPlainFile(fixture / "metadata.json"));
    EXPECT_EQ(*metadata.member("fixture_detection_sha256")->stringValue(), SHA256Digest::hex(""));
    EXPECT_EQ(*metadata.member("artifact_sha256")->stringValue(),
              expectedArtifactDigest("", "", "null", "explicit_replacement"));
}

TEST_F(PaneFixtureExtractionTest, DirectoryNameIsSafeNameHyphenDigestPrefix)
{
    // Space and slash each become an underscore, while the UTF-8 bytes of accented letters, dots
    // and hyphens are kept. In the longest case 234 name bytes, a hyphen, 12 digest characters and
    // 8 for ".fixture" add up to 255.
    const struct {
        std::string name;
        std::string prefix;
    } cases[] = {
        {"claude approval/bash", "claude_approval_bash-"},
        {"", "pane-"},
        {"\xC3\xA9t\xC3\xA9-ok.v2", "\xC3\xA9t\xC3\xA9-ok.v2-"},
        // The whole name is 255 bytes, the most a directory name may have.
        {std::string(234, 'n'), std::string(234, 'n') + "-"},
    };
    const std::regex suffix("-[0-9a-f]{12}\\.fixture$");
    for (const auto &entry : cases) {
        PaneFixtureAnnotations annotations = sampleAnnotations();
        annotations.name = entry.name;
        const std::string name = extract(std::nullopt, std::nullopt, std::nullopt, annotations).filename().string();
        EXPECT_TRUE(name.starts_with(entry.prefix)) << name;
        EXPECT_TRUE(std::regex_search(name, suffix)) << name;
        // The exact size rules out extra characters between prefix and digest. For
        // "claude_approval_bash-" that is 21 + 12 + 8 = 41 bytes; sizes count bytes, not
        // characters.
        EXPECT_EQ(name.size(), entry.prefix.size() + 12 + std::string_view(".fixture").size()) << name;
    }
}

// The directory name depends on the inputs alone, not on the output folder or on earlier runs, so
// repeating an extraction arrives at the existing fixture and accepts it when its contents match.
TEST_F(PaneFixtureExtractionTest, SameInputsSameFixtureAndAnyAnnotationChangeMovesIt)
{
    const fs::path first = extract();
    struct stat before {};
    // The inode number is needed because equal bytes alone could not tell a kept file from an
    // identical new one.
    ASSERT_EQ(::stat((first / "metadata.json").c_str(), &before), 0);
    const auto contents = folderContents(first);

    EXPECT_EQ(extract(), first);
    struct stat after {};
    ASSERT_EQ(::stat((first / "metadata.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // not rewritten
    EXPECT_EQ(folderContents(first), contents);

    // Another output folder, same inputs: the same name.
    const fs::path elsewhere = PaneFixtureExtractor().extract(capture, sampleAnnotations(), folder.path() / "other",
                                                              std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(elsewhere.filename(), first.filename());

    // Notes do not appear in the readable part of the name but are hashed with the annotations, so
    // the digest part changes while the prefix stays.
    PaneFixtureAnnotations annotated = sampleAnnotations();
    annotated.notes.push_back("one more note");
    const fs::path second = extract(std::nullopt, std::nullopt, std::nullopt, annotated);
    EXPECT_NE(second.filename(), first.filename());
    EXPECT_TRUE(second.filename().string().starts_with("claude_approval_bash-"));
}

// The inputs are unchanged, so the second extraction arrives at the same name and finds other
// bytes there. Such a fixture must be reported, neither repaired nor overwritten.
TEST_F(PaneFixtureExtractionTest, DifferentFixtureUnderTheSameNameIsRefusedAndLeftAlone)
{
    const fs::path fixture = extract();
    std::string visible = readPlainFile(fixture / "visible.ansi");
    // Overwrites one byte and keeps the length, so comparing file sizes would not notice the edit.
    visible[0] = 'X';
    writePlainFile(fixture / "visible.ansi", visible);
    const auto edited = folderContents(fixture);

    const auto error = captureErrorOf([&] { extract(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, PaneCaptureError::fixtureAlreadyExists(fixture.string()));
    EXPECT_EQ(folderContents(fixture), edited);
    EXPECT_TRUE(hiddenEntries(output).empty());
}

// The cut starts at the beginning of the line holding the last start marker and runs through the
// line feed after the end marker, or to the end of the text. With "MARK" and "END", the last
// "MARK" is at offset 15 and "END" covers 27 to 29; the next line feed is at 32, so bytes 15 to 32
// are kept.
TEST_F(PaneFixtureExtractionTest, RegionCutsWholeLines)
{
    const std::string text = "top\nMARK a\nmid\nMARK b\nrest\nEND x\ntail\n";
    // Two cases need care. An end marker may match at the start marker's own position, so equal
    // markers keep one line. The line feed that closes the cut is looked for after the whole end
    // marker: "rest\n" ends at offset 27, where the next line begins, so "END x" is kept too.
    const struct {
        const char *what;
        std::string text;
        PaneFixtureRegion region;
        std::string expected;
    } cases[] = {
        {"last start marker wins", text, {"MARK", std::nullopt}, "MARK b\nrest\nEND x\ntail\n"},
        {"start marker on the first line", text, {"top", std::nullopt}, text},
        {"start marker inside its line", text, {"ARK b", std::nullopt}, "MARK b\nrest\nEND x\ntail\n"},
        {"end marker closes with its line feed", text, {"MARK", "END"}, "MARK b\nrest\nEND x\n"},
        {"end marker on a last line without line feed",
         "a\nSTART\nx\nEND last",
         {"START", "END"},
         "START\nx\nEND last"},
        {"end marker on a last line with line feed",
         "a\nSTART\nx\nEND last\n",
         {"START", "END"},
         "START\nx\nEND last\n"},
        {"same marker keeps the one line", text, {"MARK", "MARK"}, "MARK b\n"},
        {"same marker on an unterminated last line", "x\nONLY", {"ONLY", "ONLY"}, "ONLY"},
        {"end marker ending in a line feed keeps the next line", text, {"MARK", "rest\n"}, "MARK b\nrest\nEND x\n"},
        {"start marker beginning with a line feed",
         text,
         {"\nmid", std::nullopt},
         "MARK a\nmid\nMARK b\nrest\nEND x\ntail\n"},
        {"multi-byte markers", "a\n\xE2\x9D\xAF 1. Yes\nb\n", {"\xE2\x9D\xAF", "Yes"}, "\xE2\x9D\xAF 1. Yes\n"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        // Both texts get the same input, so one expected value checks that they are cut by the
        // same rule.
        const fs::path fixture = extract(entry.text, entry.text, entry.region);
        EXPECT_EQ(readPlainFile(fixture / "detection.txt"), entry.expected);
        EXPECT_EQ(readPlainFile(fixture / "visible.ansi"), entry.expected);
        const JSONValue metadata = JSONValue::parse(readPlainFile(fixture / "metadata.json"));
        EXPECT_EQ(PaneFixtureRegion::decode(*metadata.member("region")), entry.region);
    }
}

// Markers are matched against raw bytes, in both texts, and a missing one stops the extraction
// before the output folder is created.
TEST_F(PaneFixtureExtractionTest, MissingMarkersFailBeforeAnythingIsWritten)
{
    const std::string text = "top\nMARK a\nmid\nMARK b\nrest\n";
    // "mid" does occur in the text, at offset 11, but the last "MARK" is at 15, so it does not
    // count. In the last case the detection text lacks "MARK" and the visible text lacks "zzz";
    // the error naming "MARK" proves which text is handled first.
    const struct {
        const char *what;
        std::string detection;
        std::string visible;
        PaneFixtureRegion region;
        std::string reason;
    } cases[] = {
        {"start marker absent", text, text, {"nowhere", std::nullopt}, "start marker not found: nowhere"},
        {"end marker only before the last start marker", text, text, {"MARK", "mid"}, "end marker not found: mid"},
        {"empty start marker", text, text, {"", std::nullopt}, "start marker not found: "},
        {"empty end marker", text, text, {"MARK", ""}, "end marker not found: "},
        {"marker split by escapes in the visible text",
         "Do you want\n",
         "Do \x1b[1myou\x1b[0m want\n",
         {"Do you", std::nullopt},
         "start marker not found: Do you"},
        {"detection is looked at before visible",
         "none here\n",
         "MARK only\n",
         {"MARK", "zzz"},
         "start marker not found: MARK"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        const auto error = captureErrorOf([&] { extract(entry.detection, entry.visible, entry.region); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, PaneCaptureError::invalidBundle(entry.reason));
        EXPECT_FALSE(fs::exists(output));
    }
}

// The sanitization value records that a replacement was passed, not that the bytes differ: handing
// back the captured detection text still gives "explicit_replacement". As that value is hashed,
// this case gets a different name from the untouched one and both can share the output folder.
TEST_F(PaneFixtureExtractionTest, ReplacementsSetSanitization)
{
    const std::string replaced = "Do you want to run <redacted>?\n";
    const struct {
        const char *what;
        std::optional<std::string> detection;
        std::optional<std::string> visible;
        std::string expectedDetection;
        std::string expectedVisible;
        std::string sanitization;
    } cases[] = {
        {"none", std::nullopt, std::nullopt, capturedDetection, capturedVisible, "none"},
        {"visible only", std::nullopt, replaced, capturedDetection, replaced, "explicit_replacement"},
        {"detection only", replaced, std::nullopt, replaced, capturedVisible, "explicit_replacement"},
        {"both", replaced, replaced, replaced, replaced, "explicit_replacement"},
        {"same bytes as captured", capturedDetection, std::nullopt, capturedDetection, capturedVisible,
         "explicit_replacement"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        const fs::path fixture = extract(entry.detection, entry.visible);
        EXPECT_EQ(readPlainFile(fixture / "detection.txt"), entry.expectedDetection);
        EXPECT_EQ(readPlainFile(fixture / "visible.ansi"), entry.expectedVisible);
        const JSONValue metadata = JSONValue::parse(readPlainFile(fixture / "metadata.json"));
        EXPECT_EQ(*metadata.member("sanitization")->stringValue(), entry.sanitization);
        EXPECT_EQ(*metadata.member("fixture_visible_ansi_sha256")->stringValue(),
                  SHA256Digest::hex(entry.expectedVisible));
        // The source capture keeps describing the capture.
        EXPECT_EQ(*metadata.member("source_capture")->member("visible_ansi_sha256")->stringValue(),
                  SHA256Digest::hex(capturedVisible));
    }
}

TEST_F(PaneFixtureExtractionTest, InvalidUTF8InKeptTextFailsWithoutCreatingTheOutput)
{
    // The byte 0xFF can never occur in valid UTF-8. It sits on the second line so that a region
    // can keep the first line without it.
    const std::string broken = "ok line\n\xFF bad line\n";
    const std::pair<std::optional<std::string>, std::optional<std::string>> replacements[] = {
        {broken, std::nullopt},
        {std::nullopt, broken},
    };
    for (const auto &replacement : replacements) {
        const auto error = captureErrorOf([&] { extract(replacement.first, replacement.second); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, PaneCaptureError::invalidBundle("fixture replacement is not valid UTF-8"));
        EXPECT_FALSE(fs::exists(output));
    }

    // Only the kept lines need to be valid.
    const fs::path fixture = extract(broken, broken, PaneFixtureRegion{.startMarker = "ok", .endMarker = "ok"});
    EXPECT_EQ(readPlainFile(fixture / "detection.txt"), "ok line\n");
}

TEST_F(PaneFixtureExtractionTest, TamperedCaptureFailsWithTheReaderError)
{
    // One extra byte makes the file disagree with the size recorded in the capture's metadata, and
    // the reader's error has to come through unchanged.
    writePlainFile(capture / "visible.ansi", capturedVisible + "!");
    const auto error = captureErrorOf([&] { extract(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, PaneCaptureError::invalidBundle("byte count mismatch"));
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(PaneFixtureExtractionTest, ForeignEntryAtTheFixtureNameIsReportedAndKept)
{
    // Extracts once into a separate folder to learn the name these inputs lead to, which is the
    // same in any output folder. The foreign entries can then be placed at exactly that name.
    const std::string name =
        PaneFixtureExtractor()
            .extract(capture, sampleAnnotations(), folder.path() / "probe", std::nullopt, std::nullopt, std::nullopt)
            .filename()
            .string();
    fs::create_directories(output);

    // A plain file: reading its "detection.txt" fails.
    writePlainFile(output / name, "not a fixture");
    // The name is a regular file, so a path that goes through it to "detection.txt" fails with
    // ENOTDIR. The caller sees the system error and not fixtureAlreadyExists.
    EXPECT_EQ(fileErrorOf([&] { extract(); }), ENOTDIR);
    EXPECT_EQ(readPlainFile(output / name), "not a fixture");
    fs::remove(output / name);

    // An empty directory: its files are missing, and it is not replaced.
    fs::create_directory(output / name);
    EXPECT_EQ(fileErrorOf([&] { extract(); }), ENOENT);
    EXPECT_TRUE(fs::is_empty(output / name));
    EXPECT_TRUE(hiddenEntries(output).empty());
}

// Covers the gap between looking at the final name and moving to it. EEXIST shows that the move
// itself refused; an empty directory seen beforehand would have given ENOENT, as in the previous
// test.
TEST_F(PaneFixtureExtractionTest, EntryAppearingBeforeTheMoveIsNeverReplaced)
{
    const PaneFixtureExtractor extractor(std::make_shared<RacingMover>());
    const int error = fileErrorOf(
        [&] { extractor.extract(capture, sampleAnnotations(), output, std::nullopt, std::nullopt, std::nullopt); });
    EXPECT_EQ(error, EEXIST);

    // The directory that won the race is still there and still empty; nothing is left behind.
    std::vector<fs::path> entries;
    // directory_iterator skips just the dot and dot-dot entries, so a count of one also proves
    // that no hidden working directory was left.
    for (const auto &entry : fs::directory_iterator(output))
        entries.push_back(entry.path());
    // Has to be an ASSERT, because the checks below index the first element.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].filename().string().ends_with(".fixture"));
    EXPECT_TRUE(fs::is_empty(entries[0]));
}
