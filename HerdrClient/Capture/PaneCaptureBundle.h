#pragma once

#include "HerdrClient/Capture/PaneCaptureMetadata.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"

#include <filesystem>
#include <string>

namespace velquin {

// One recording of a pane's screen: herdr's detection read and its visible read with the ANSI
// escapes, exactly as herdr returned them (UTF-8), with their metadata.
struct PaneCaptureBundle {
    PaneCaptureMetadata metadata;
    std::string detectionText;
    std::string visibleANSIText;

    friend bool operator==(const PaneCaptureBundle &, const PaneCaptureBundle &) = default;

    // Builds the metadata from the recorded texts: herdr version and protocol from the snapshot,
    // byte counts and SHA-256 digests over the texts' bytes.
    static PaneCaptureBundle fromRecording(const PaneInfo &paneBefore, const PaneInfo &paneAfter,
                                           const Snapshot &snapshot, std::string capturedAt, std::string detectionText,
                                           std::string visibleANSIText);

    // Reads "detection.txt", "visible.ansi" and "metadata.json" from the bundle directory and
    // verifies them, the first failure ending it:
    //  - a file that cannot be read: std::filesystem::filesystem_error (path, errno);
    //  - metadata that does not decode: JSONError, unchanged;
    //  - PaneCaptureError::invalidBundle with "byte count mismatch", then "SHA-256 mismatch"
    //    (exact lowercase text comparison), then "capture is not valid UTF-8".
    static PaneCaptureBundle load(const std::filesystem::path &directory);
};

} // namespace velquin
