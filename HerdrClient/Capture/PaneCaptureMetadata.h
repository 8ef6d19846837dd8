#pragma once

#include "HerdrClient/Protocol/AgentStatus.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/PaneInfo.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// What "metadata.json" of a capture bundle says: which pane was recorded, in which agent state, at
// which pane revisions, and the byte count and SHA-256 of each recorded text. Fixtures embed it.
// Build it with designated initializers in declaration order, or with fromPanes.
struct PaneCaptureMetadata {
    std::string paneID;                                   // "pane_id"
    std::string terminalID;                               // "terminal_id"
    std::optional<std::string> agent;                     // "agent"
    AgentStatus agentStatusBefore = AgentStatus::unknown; // "agent_status_before"
    AgentStatus agentStatusAfter = AgentStatus::unknown;  // "agent_status_after"
    std::uint64_t paneRevisionBefore = 0;                 // "pane_revision_before"
    std::uint64_t paneRevisionAfter = 0;                  // "pane_revision_after"
    std::optional<std::string> herdrVersion;              // "herdr_version"
    std::optional<std::int64_t> herdrProtocol;            // "herdr_protocol"
    std::string capturedAt;                               // "captured_at", stored as the caller gave it
    std::int64_t detectionByteCount = 0;                  // "detection_byte_count"
    std::int64_t visibleANSIByteCount = 0;                // "visible_ansi_byte_count"
    std::string detectionSHA256;                          // "detection_sha256", 64 lowercase hex digits
    std::string visibleANSISHA256;                        // "visible_ansi_sha256"

    // Pane id, terminal id and agent from paneBefore; status and revision from each pane.
    static PaneCaptureMetadata fromPanes(const PaneInfo &paneBefore, const PaneInfo &paneAfter,
                                         std::optional<std::string> herdrVersion,
                                         std::optional<std::int64_t> herdrProtocol, std::string capturedAt,
                                         std::int64_t detectionByteCount, std::int64_t visibleANSIByteCount,
                                         std::string detectionSHA256, std::string visibleANSISHA256);

    // herdr reported the same pane revision before and after the reads.
    bool hasConsistentRevision() const { return paneRevisionBefore == paneRevisionAfter; }

    friend bool operator==(const PaneCaptureMetadata &, const PaneCaptureMetadata &) = default;

    // The eleven other keys are required; "agent", "herdr_version" and "herdr_protocol" may be
    // missing or null; unknown keys are ignored; statuses read leniently. Throws JSONError.
    static PaneCaptureMetadata decode(const JSONValue &value);
    // Absent optionals are left out.
    JSONValue encode() const;
};

} // namespace velquin
