#pragma once

#include "HerdrClient/Capture/DirectoryAssembly.h"
#include "HerdrClient/Capture/PaneCaptureMetadata.h"
#include "HerdrClient/Capture/PaneFixtureAnnotations.h"
#include "HerdrClient/Capture/PaneFixtureMetadata.h"
#include "HerdrClient/Capture/PaneFixtureRegion.h"
#include "HerdrClient/Capture/PaneFixtureSanitization.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Cuts content-addressed fixtures from capture bundles and checks fixture directories.
//
// A fixture directory is "<safe name>-<first 12 hex digits of the artifact digest>.fixture" and
// holds "detection.txt", "visible.ansi" and "metadata.json". The artifact digest is the SHA-256 of
// the tag "velquin-fixture-v1\0" followed by six length-prefixed parts (8-byte big-endian length,
// then the bytes): the detection bytes, the visible bytes, the compact canonical JSON of the
// annotations, of the source capture's metadata and of the region (or "null"), and the
// sanitization's raw value. Fixtures are meant to be shared: ordinary modes (0755, 0644).
class PaneFixtureExtractor {
public:
    PaneFixtureExtractor();
    // Tests inject a mover to reach the moment between the existence check and the move.
    explicit PaneFixtureExtractor(std::shared_ptr<DirectoryMover> mover);

    // Loads and verifies the bundle, takes a replacement in place of each captured text when one
    // is given, cuts both texts to the region when one is given, and writes the fixture into
    // `outputDirectory` (created with its missing ancestors). Returns the fixture directory's path.
    // An identical fixture already there is returned untouched; any other entry at that name fails
    // with PaneCaptureError::fixtureAlreadyExists and is left as it is. A fixture that appears at
    // the name meanwhile is never replaced: the move fails with EEXIST.
    // Errors: the bundle reader's errors; PaneCaptureError::invalidBundle with "start marker not
    // found: <marker>", "end marker not found: <marker>" or "fixture replacement is not valid
    // UTF-8" (nothing written); std::filesystem::filesystem_error for reads, directory creation
    // and the move; FileError for file writes; JSONError for encoding.
    std::filesystem::path extract(const std::filesystem::path &captureDirectory,
                                  const PaneFixtureAnnotations &annotations,
                                  const std::filesystem::path &outputDirectory,
                                  const std::optional<std::string> &replacementDetection,
                                  const std::optional<std::string> &replacementVisibleANSI,
                                  const std::optional<PaneFixtureRegion> &region) const;

    // Reads the three files and checks, in order: schema version 1 ("unsupported fixture
    // schema"), the two text digests ("fixture SHA-256 mismatch"), the artifact digest recomputed
    // from the decoded values ("artifact SHA-256 mismatch"), and the directory name's digest part
    // ("fixture directory is not content-addressed"), each a PaneCaptureError::invalidBundle.
    // Unreadable files: std::filesystem::filesystem_error; undecodable metadata: JSONError.
    // Writes nothing.
    PaneFixtureMetadata verifyFixture(const std::filesystem::path &fixtureDirectory) const;

private:
    static std::string canonicalJSON(const JSONValue &value, bool prettyPrinted);
    static std::string artifactSHA256(std::string_view detection, std::string_view visibleANSI,
                                      const PaneFixtureAnnotations &annotations,
                                      const PaneCaptureMetadata &sourceCapture,
                                      const std::optional<PaneFixtureRegion> &region,
                                      PaneFixtureSanitization sanitization);
    static std::string extractRegion(std::string_view text, const PaneFixtureRegion &region);
    static std::string fixtureDirectoryName(std::string_view name, std::string_view artifactSHA256);

    std::shared_ptr<DirectoryMover> m_mover;
};

} // namespace velquin
