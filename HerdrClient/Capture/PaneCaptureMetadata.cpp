/*
 * Converts capture metadata between pane observations, the struct and a JSON object. encode and
 * decode mirror each other and share their key names, so a key changed in one must change in the
 * other, and files already written keep the old name. Counts and digests are only carried here;
 * PaneCaptureBundle::load is what compares them with the texts.
 */
#include "HerdrClient/Capture/PaneCaptureMetadata.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RecordFieldCoding.h"

namespace velquin {

namespace {
// Given to both the reader and requiredUnsignedInt, so the two use one name for this record.
constexpr std::string_view recordName = "PaneCaptureMetadata";
}

// Callers must pass two observations of the same pane, because the ids are not compared here. A
// changed revision is recorded rather than rejected: 7 before and 9 after are both stored, and
// hasConsistentRevision() then returns false.
PaneCaptureMetadata PaneCaptureMetadata::fromPanes(const PaneInfo &paneBefore, const PaneInfo &paneAfter,
                                                   std::optional<std::string> herdrVersion,
                                                   std::optional<std::int64_t> herdrProtocol, std::string capturedAt,
                                                   std::int64_t detectionByteCount, std::int64_t visibleANSIByteCount,
                                                   std::string detectionSHA256, std::string visibleANSISHA256)
{
    return PaneCaptureMetadata{
        .paneID = paneBefore.paneID,
        .terminalID = paneBefore.terminalID,
        .agent = paneBefore.agent,
        .agentStatusBefore = paneBefore.agentStatus,
        .agentStatusAfter = paneAfter.agentStatus,
        .paneRevisionBefore = paneBefore.revision,
        .paneRevisionAfter = paneAfter.revision,
        .herdrVersion = std::move(herdrVersion),
        .herdrProtocol = herdrProtocol,
        .capturedAt = std::move(capturedAt),
        .detectionByteCount = detectionByteCount,
        .visibleANSIByteCount = visibleANSIByteCount,
        .detectionSHA256 = std::move(detectionSHA256),
        .visibleANSISHA256 = std::move(visibleANSISHA256),
    };
}

PaneCaptureMetadata PaneCaptureMetadata::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, recordName);
    // Braced initializers are evaluated in the order written, so when several fields are bad, the
    // first one listed here decides which error is thrown.
    return PaneCaptureMetadata{
        .paneID = reader.requiredString("pane_id"),
        .terminalID = reader.requiredString("terminal_id"),
        .agent = reader.optionalString("agent"),
        .agentStatusBefore = requiredAgentStatus(reader, "agent_status_before"),
        .agentStatusAfter = requiredAgentStatus(reader, "agent_status_after"),
        .paneRevisionBefore = requiredUnsignedInt(reader, recordName, "pane_revision_before"),
        .paneRevisionAfter = requiredUnsignedInt(reader, recordName, "pane_revision_after"),
        .herdrVersion = reader.optionalString("herdr_version"),
        .herdrProtocol = reader.optionalInt("herdr_protocol"),
        .capturedAt = reader.requiredString("captured_at"),
        .detectionByteCount = reader.requiredInt("detection_byte_count"),
        .visibleANSIByteCount = reader.requiredInt("visible_ansi_byte_count"),
        .detectionSHA256 = reader.requiredString("detection_sha256"),
        .visibleANSISHA256 = reader.requiredString("visible_ansi_sha256"),
    };
}

// These eleven keys are written even when their value is zero or an empty string, because decode
// fails if one is missing.
JSONValue PaneCaptureMetadata::encode() const
{
    JSONValue::Object object{
        {"pane_id", paneID},
        {"terminal_id", terminalID},
        {"agent_status_before", encodeField(agentStatusBefore)},
        {"agent_status_after", encodeField(agentStatusAfter)},
        {"pane_revision_before", encodeField(paneRevisionBefore)},
        {"pane_revision_after", encodeField(paneRevisionAfter)},
        {"captured_at", capturedAt},
        {"detection_byte_count", encodeField(detectionByteCount)},
        {"visible_ansi_byte_count", encodeField(visibleANSIByteCount)},
        {"detection_sha256", detectionSHA256},
        {"visible_ansi_sha256", visibleANSISHA256},
    };
    // decode reads a missing key as an empty optional, so absent values survive a round trip.
    // Adding these last does not change the file's layout: the object is ordered by key, so
    // "agent" still comes before "pane_id".
    putIfPresent(object, "agent", agent);
    putIfPresent(object, "herdr_version", herdrVersion);
    putIfPresent(object, "herdr_protocol", herdrProtocol);
    return JSONValue(std::move(object));
}

} // namespace velquin
