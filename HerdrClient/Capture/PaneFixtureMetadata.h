#pragma once

#include "HerdrClient/Capture/PaneCaptureMetadata.h"
#include "HerdrClient/Capture/PaneFixtureAnnotations.h"
#include "HerdrClient/Capture/PaneFixtureRegion.h"
#include "HerdrClient/Capture/PaneFixtureSanitization.h"
#include "HerdrClient/Protocol/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

class PaneFixtureExtractor;

// A fixture's "metadata.json". Only extraction builds one; decoding reads one back.
class PaneFixtureMetadata {
public:
    std::int64_t schemaVersion() const { return m_schemaVersion; }
    const std::string &artifactSHA256() const { return m_artifactSHA256; }
    PaneFixtureSanitization sanitization() const { return m_sanitization; }
    // Absent when the whole captured texts were kept.
    const std::optional<PaneFixtureRegion> &region() const { return m_region; }
    // Digests of the fixture's own texts, after any cut or replacement.
    const std::string &fixtureDetectionSHA256() const { return m_fixtureDetectionSHA256; }
    const std::string &fixtureVisibleANSISHA256() const { return m_fixtureVisibleANSISHA256; }
    // The capture's metadata, unchanged: it still describes the whole captured texts.
    const PaneCaptureMetadata &sourceCapture() const { return m_sourceCapture; }
    const PaneFixtureAnnotations &annotations() const { return m_annotations; }

    friend bool operator==(const PaneFixtureMetadata &, const PaneFixtureMetadata &) = default;

    // Every key but "region" is required ("region" missing or null reads as absent); unknown keys
    // are ignored at every level; a "sanitization" other than the two raw values fails. The
    // schema version is not checked here. Throws JSONError.
    static PaneFixtureMetadata decode(const JSONValue &value);
    // "region" left out when absent.
    JSONValue encode() const;

private:
    friend class PaneFixtureExtractor;

    PaneFixtureMetadata(std::int64_t schemaVersion, std::string artifactSHA256, PaneFixtureSanitization sanitization,
                        std::optional<PaneFixtureRegion> region, std::string fixtureDetectionSHA256,
                        std::string fixtureVisibleANSISHA256, PaneCaptureMetadata sourceCapture,
                        PaneFixtureAnnotations annotations);

    std::int64_t m_schemaVersion;
    std::string m_artifactSHA256;
    PaneFixtureSanitization m_sanitization;
    std::optional<PaneFixtureRegion> m_region;
    std::string m_fixtureDetectionSHA256;
    std::string m_fixtureVisibleANSISHA256;
    PaneCaptureMetadata m_sourceCapture;
    PaneFixtureAnnotations m_annotations;
};

} // namespace velquin
