#pragma once

#include "HerdrClient/Capture/PaneCaptureBundle.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Async/Task.h"

#include <memory>
#include <string>

namespace velquin {

// Records one herdr pane: a snapshot, the detection and visible (ANSI) reads at the same time, a
// second snapshot. It only reads; nothing is sent to the pane, nothing is written to disk.
class PaneCapturer {
public:
    explicit PaneCapturer(std::shared_ptr<RequestSending> client);

    // Fails with the request's own error, a JSONError for a snapshot that does not decode,
    // PaneCaptureError::paneNotFound (first or second snapshot) or unreadablePane.
    [[nodiscard]] Task<PaneCaptureBundle> capture(std::string paneID, std::string capturedAt) const;

private:
    std::shared_ptr<RequestSending> m_client;
};

} // namespace velquin
