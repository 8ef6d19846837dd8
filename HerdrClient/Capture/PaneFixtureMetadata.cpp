/*
 * Holds the record stored as a fixture's metadata.json and maps it to and from JSON. Nested
 * records are decoded by their own types, and the local helpers add the outer key to any JSONError
 * so that the message shows where in the document the failure lies. Digests and the schema version
 * are only carried here; PaneFixtureExtractor checks them.
 */
#include "HerdrClient/Capture/PaneFixtureMetadata.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

#include <utility>

namespace velquin {

namespace {

constexpr std::string_view record = "PaneFixtureMetadata";

// Works for any type with a static decode taking a JSONValue. The lookup stays outside the try
// block, so the error for a missing key is not given the context a second time.
template <typename Record>
Record requiredRecord(const JSONRecordReader &reader, std::string_view key)
{
    const JSONValue &value = reader.requiredValue(key);
    try {
        return Record::decode(value);
    } catch (const JSONError &error) {
        // No return follows, so both helpers depend on rethrowWithContext always throwing.
        rethrowWithContext(error, std::string(record) + '.' + std::string(key));
    }
}

// Separate from requiredRecord because the enum has no static decode member; a free function does
// the work.
PaneFixtureSanitization requiredSanitization(const JSONRecordReader &reader, std::string_view key)
{
    const JSONValue &value = reader.requiredValue(key);
    try {
        return decodePaneFixtureSanitization(value);
    } catch (const JSONError &error) {
        rethrowWithContext(error, std::string(record) + '.' + std::string(key));
    }
}

} // namespace

PaneFixtureMetadata::PaneFixtureMetadata(std::int64_t schemaVersion, std::string artifactSHA256,
                                         PaneFixtureSanitization sanitization, std::optional<PaneFixtureRegion> region,
                                         std::string fixtureDetectionSHA256, std::string fixtureVisibleANSISHA256,
                                         PaneCaptureMetadata sourceCapture, PaneFixtureAnnotations annotations)
    : m_schemaVersion(schemaVersion), m_artifactSHA256(std::move(artifactSHA256)), m_sanitization(sanitization),
      m_region(std::move(region)), m_fixtureDetectionSHA256(std::move(fixtureDetectionSHA256)),
      m_fixtureVisibleANSISHA256(std::move(fixtureVisibleANSISHA256)), m_sourceCapture(std::move(sourceCapture)),
      m_annotations(std::move(annotations))
{
}

PaneFixtureMetadata PaneFixtureMetadata::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, record);
    // These are function arguments, whose evaluation order C++ leaves open. With several bad keys,
    // which one is reported is not fixed.
    return PaneFixtureMetadata(
        reader.requiredInt("schema_version"), reader.requiredString("artifact_sha256"),
        requiredSanitization(reader, "sanitization"), optionalRecord<PaneFixtureRegion>(reader, record, "region"),
        reader.requiredString("fixture_detection_sha256"), reader.requiredString("fixture_visible_ansi_sha256"),
        requiredRecord<PaneCaptureMetadata>(reader, "source_capture"),
        requiredRecord<PaneFixtureAnnotations>(reader, "annotations"));
}

JSONValue PaneFixtureMetadata::encode() const
{
    JSONValue::Object object{
        {"schema_version", JSONValue(m_schemaVersion)},
        {"artifact_sha256", JSONValue(m_artifactSHA256)},
        {"sanitization", velquin::encode(m_sanitization)},
        {"fixture_detection_sha256", JSONValue(m_fixtureDetectionSHA256)},
        {"fixture_visible_ansi_sha256", JSONValue(m_fixtureVisibleANSISHA256)},
        {"source_capture", m_sourceCapture.encode()},
        {"annotations", m_annotations.encode()},
    };
    putIfPresent(object, "region", m_region);
    return JSONValue(std::move(object));
}

} // namespace velquin
