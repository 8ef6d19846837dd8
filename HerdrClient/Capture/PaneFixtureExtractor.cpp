/*
 * Turns a verified capture bundle into a fixture directory named after its content, and checks
 * such directories later. Extraction picks the texts, cuts them, computes the artifact digest,
 * derives the directory name and metadata from it, and only then touches the output directory.
 * Verification reads the files back and recomputes the same digest through the same function. The
 * two paths therefore share the digest format, the file names and the prefix length, and a change
 * to one of these makes existing fixtures fail.
 */
#include "HerdrClient/Capture/PaneFixtureExtractor.h"

#include "HerdrClient/Capture/PaneCaptureBundle.h"
#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneCaptureJSON.h"
#include "HerdrClient/Capture/PaneCaptureWriter.h"
#include "HerdrClient/Capture/ToolingFileReader.h"
#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace velquin {

namespace {

// Written by extract and the one version verifyFixture accepts. It is not an input of the artifact
// digest.
constexpr std::int64_t fixtureSchemaVersion = 1;
// Names the format and its version; the zero byte ends it.
constexpr std::string_view artifactDigestTag{"velquin-fixture-v1\0", 19};
// Used both to build the directory name and to check it, so a new length makes verifyFixture
// refuse directories named with the old one.
constexpr std::size_t digestPrefixLength = 12;

constexpr std::string_view detectionFileName = "detection.txt";
constexpr std::string_view visibleFileName = "visible.ansi";
constexpr std::string_view metadataFileName = "metadata.json";

// lstat does not follow links, so a symbolic link whose target is gone still counts as an entry
// and its name is not taken as free.
bool entryExists(const std::filesystem::path &path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The length prefix keeps the borders between parts in the hashed bytes: without it "ab" then "c"
// would give the same input as "a" then "bc".
void appendLengthPrefixed(std::string &out, std::string_view part)
{
    const std::uint64_t length = part.size();
    // Shifting from the top byte down gives the same bytes on every host. A length of 300 (0x012C)
    // becomes six zero bytes, then 0x01 and 0x2C.
    for (int shift = 56; shift >= 0; shift -= 8)
        out += static_cast<char>((length >> shift) & 0xFF);
    out += part;
}

// The last path component, also when the path ends in a separator.
std::string lastComponent(const std::filesystem::path &path)
{
    // For "out/x.fixture/" filename() is empty, and the parent path "out/x.fixture" supplies
    // "x.fixture".
    std::filesystem::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    return name.string();
}

std::string readFixtureScreen(const std::filesystem::path &path)
{
    return readToolingFile(path, "fixture file", maxToolingScreenBytes);
}

std::string readFixtureMetadata(const std::filesystem::path &path)
{
    return readToolingFile(path, "fixture file", maxToolingMetadataBytes);
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test must come first: with a shorter text the subtraction would wrap around and
    // substr would throw std::out_of_range.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

PaneFixtureExtractor::PaneFixtureExtractor() : m_mover(SystemDirectoryMover::shared()) {}

PaneFixtureExtractor::PaneFixtureExtractor(std::shared_ptr<DirectoryMover> mover) : m_mover(std::move(mover)) {}

// The compact form feeds the artifact digest and the pretty form is what metadata.json holds. A
// change in how compact JSON is written changes artifact digests; a change in the pretty form
// makes extract see an existing fixture as different.
std::string PaneFixtureExtractor::canonicalJSON(const JSONValue &value, bool prettyPrinted)
{
    return prettyPrinted ? prettyPrintedJSON(value) : value.serialized();
}

std::string PaneFixtureExtractor::artifactSHA256(std::string_view detection, std::string_view visibleANSI,
                                                 const PaneFixtureAnnotations &annotations,
                                                 const PaneCaptureMetadata &sourceCapture,
                                                 const std::optional<PaneFixtureRegion> &region,
                                                 PaneFixtureSanitization sanitization)
{
    const std::string annotationsJSON = canonicalJSON(annotations.encode(), false);
    const std::string sourceCaptureJSON = canonicalJSON(sourceCapture.encode(), false);
    // An encoded region is a JSON object, so the bare word "null" cannot be confused with one.
    const std::string regionJSON = region ? canonicalJSON(region->encode(), false) : std::string("null");

    std::string input(artifactDigestTag);
    // Room for the tag, six 8-byte lengths and the parts; the last 32 bytes cover the
    // sanitization's raw value, at most 20 characters. This affects allocation only, not the
    // result.
    input.reserve(input.size() + 6 * 8 + detection.size() + visibleANSI.size() + annotationsJSON.size() +
                  sourceCaptureJSON.size() + regionJSON.size() + 32);
    // The order of these six calls is part of the digest format.
    appendLengthPrefixed(input, detection);
    appendLengthPrefixed(input, visibleANSI);
    appendLengthPrefixed(input, annotationsJSON);
    appendLengthPrefixed(input, sourceCaptureJSON);
    appendLengthPrefixed(input, regionJSON);
    appendLengthPrefixed(input, rawValue(sanitization));
    return SHA256Digest::hex(input);
}

// Finds the last start marker, widens back to the start of its line, then runs to the end of the
// end marker's line. With start "Q" and end "end", the text "a\nQ 1\nb\nQ 2\nyes\nend\nz\n" has
// its last "Q" at 8 and "end" at 16, so bytes 8 up to 20 are kept: "Q 2\nyes\nend\n".
std::string PaneFixtureExtractor::extractRegion(std::string_view text, const PaneFixtureRegion &region)
{
    // An empty marker would match anywhere; it counts as not found.
    const std::size_t startMarker =
        region.startMarker.empty() ? std::string_view::npos : text.rfind(region.startMarker);
    if (startMarker == std::string_view::npos)
        throw PaneCaptureError::invalidBundle("start marker not found: " + region.startMarker);

    std::size_t regionStart = 0;
    // At position 0 the region already starts at 0. Without the test, startMarker - 1 would wrap
    // to the largest value and rfind would search the whole text for its last line feed.
    if (startMarker > 0) {
        const std::size_t lineFeed = text.rfind('\n', startMarker - 1);
        if (lineFeed != std::string_view::npos)
            regionStart = lineFeed + 1;
    }

    std::size_t regionEnd = text.size();
    if (region.endMarker) {
        const std::string &marker = *region.endMarker;
        // The search begins at the start marker itself, so an end marker on the same line counts
        // and the region may be a single line.
        const std::size_t endMarker = marker.empty() ? std::string_view::npos : text.find(marker, startMarker);
        if (endMarker == std::string_view::npos)
            throw PaneCaptureError::invalidBundle("end marker not found: " + marker);
        // When no line feed follows, the marker sits on the last line and the region keeps running
        // to the end of the text.
        const std::size_t lineFeed = text.find('\n', endMarker + marker.size());
        if (lineFeed != std::string_view::npos)
            regionEnd = lineFeed + 1;
    }
    return std::string(text.substr(regionStart, regionEnd - regionStart));
}

// A digest starting "0123456789abcdef" gives "<safe name>-0123456789ab.fixture".
std::string PaneFixtureExtractor::fixtureDirectoryName(std::string_view name, std::string_view artifactSHA256)
{
    return PaneCaptureWriter::safeFileComponent(name) + '-' +
           std::string(artifactSHA256.substr(0, digestPrefixLength)) + ".fixture";
}

std::filesystem::path PaneFixtureExtractor::extract(const std::filesystem::path &captureDirectory,
                                                    const PaneFixtureAnnotations &annotations,
                                                    const std::filesystem::path &outputDirectory,
                                                    const std::optional<std::string> &replacementDetection,
                                                    const std::optional<std::string> &replacementVisibleANSI,
                                                    const std::optional<PaneFixtureRegion> &region) const
{
    const PaneCaptureBundle bundle = PaneCaptureBundle::load(captureDirectory);

    std::string detection = replacementDetection ? *replacementDetection : bundle.detectionText;
    std::string visibleANSI = replacementVisibleANSI ? *replacementVisibleANSI : bundle.visibleANSIText;
    // The cut comes after the replacement, so the markers are looked up in the replacement text.
    // Both texts must contain them, or extraction fails before anything is written.
    if (region) {
        detection = extractRegion(detection, *region);
        visibleANSI = extractRegion(visibleANSI, *region);
    }
    if (!text::isValidUTF8(detection) || !text::isValidUTF8(visibleANSI))
        throw PaneCaptureError::invalidBundle("fixture replacement is not valid UTF-8");

    // One replacement is enough, even if it equals the captured text: what counts is that it was
    // given, not that it differs.
    const PaneFixtureSanitization sanitization = replacementDetection || replacementVisibleANSI
                                                     ? PaneFixtureSanitization::explicitReplacement
                                                     : PaneFixtureSanitization::none;
    std::string artifact = artifactSHA256(detection, visibleANSI, annotations, bundle.metadata, region, sanitization);
    // The name must be built before the digest string is moved into the metadata below.
    const std::string name = fixtureDirectoryName(annotations.name, artifact);

    const PaneFixtureMetadata metadata(fixtureSchemaVersion, std::move(artifact), sanitization, region,
                                       SHA256Digest::hex(detection), SHA256Digest::hex(visibleANSI), bundle.metadata,
                                       annotations);
    // The final line feed belongs to the file's bytes, so the comparison with an existing fixture
    // includes it.
    std::string metadataBytes = canonicalJSON(metadata.encode(), true);
    metadataBytes += '\n';

    std::filesystem::create_directories(outputDirectory);
    const std::filesystem::path location = outputDirectory / name;

    if (entryExists(location)) {
        // Same inputs, same name: an identical fixture is the result, anything else is refused
        // and left as it is.
        const bool identical = readFixtureScreen(location / detectionFileName) == detection &&
                               readFixtureScreen(location / visibleFileName) == visibleANSI &&
                               readFixtureMetadata(location / metadataFileName) == metadataBytes;
        if (identical)
            return location;
        throw PaneCaptureError::fixtureAlreadyExists(location.string());
    }

    // The texts are moved out here, so the digests and the comparison with an existing fixture
    // have to come earlier.
    const std::vector<AssembledFile> files{
        {std::string(detectionFileName), std::move(detection)},
        {std::string(visibleFileName), std::move(visibleANSI)},
        {std::string(metadataFileName), std::move(metadataBytes)},
    };
    // Shared reference material: ordinary modes. A fixture that appears at the name after the
    // check above is never replaced; the move fails instead.
    const DirectoryAssemblyOptions options{
        .existing = DirectoryAssemblyOptions::Existing::refuse, .directoryMode = 0755, .fileMode = 0644};
    return assembleDirectory(location, files, options, *m_mover);
}

PaneFixtureMetadata PaneFixtureExtractor::verifyFixture(const std::filesystem::path &fixtureDirectory) const
{
    const std::string detection = readFixtureScreen(fixtureDirectory / detectionFileName);
    const std::string visibleANSI = readFixtureScreen(fixtureDirectory / visibleFileName);
    const std::string metadataBytes = readFixtureMetadata(fixtureDirectory / metadataFileName);

    PaneFixtureMetadata metadata = PaneFixtureMetadata::decode(JSONValue::parse(metadataBytes));

    // Decoding accepts any integer as the version, so the check has to be made here.
    if (metadata.schemaVersion() != fixtureSchemaVersion)
        throw PaneCaptureError::invalidBundle("unsupported fixture schema");
    if (SHA256Digest::hex(detection) != metadata.fixtureDetectionSHA256() ||
        SHA256Digest::hex(visibleANSI) != metadata.fixtureVisibleANSISHA256())
        throw PaneCaptureError::invalidBundle("fixture SHA-256 mismatch");

    // The digest is rebuilt from decoded values, not from the bytes of metadata.json. Changed
    // whitespace there passes, while a changed annotation, region or capture value does not.
    const std::string artifact = artifactSHA256(detection, visibleANSI, metadata.annotations(),
                                                metadata.sourceCapture(), metadata.region(), metadata.sanitization());
    if (artifact != metadata.artifactSHA256())
        throw PaneCaptureError::invalidBundle("artifact SHA-256 mismatch");

    // Only the end of the name is compared. The readable part in front may differ, since the
    // annotations' name is already covered by the digest.
    const std::string suffix = '-' + artifact.substr(0, digestPrefixLength) + ".fixture";
    if (!endsWith(lastComponent(fixtureDirectory), suffix))
        throw PaneCaptureError::invalidBundle("fixture directory is not content-addressed");

    return metadata;
}

} // namespace velquin
