#pragma once

#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Support/VelquinError.h"

#include <string>
#include <string_view>

namespace velquin {

// The error of the capture and fixture tooling. It has no user-facing sentence: callers read the
// case and its payload. what() is a debugging rendering of both.
class PaneCaptureError : public VelquinError {
public:
    enum class Kind {
        bundleAlreadyExists,  // path: the bundle directory (written without overwrite)
        paneNotFound,         // paneID: not among the snapshot's panes
        unreadablePane,       // paneID, source: a pane.read reply without a decodable "read"
        invalidBundle,        // reason: one of the three texts below
        fixtureAlreadyExists, // path: the fixture directory
    };

    // The reasons of invalidBundle.
    static constexpr std::string_view byteCountMismatch = "byte count mismatch";
    static constexpr std::string_view sha256Mismatch = "SHA-256 mismatch";
    static constexpr std::string_view notValidUTF8 = "capture is not valid UTF-8";

    static PaneCaptureError bundleAlreadyExists(std::string path);
    static PaneCaptureError paneNotFound(std::string paneID);
    static PaneCaptureError unreadablePane(std::string paneID, ReadSource source);
    static PaneCaptureError invalidBundle(std::string reason);
    static PaneCaptureError fixtureAlreadyExists(std::string path);

    // Same case with equal payloads (members a case does not use stay empty).
    friend bool operator==(const PaneCaptureError &lhs, const PaneCaptureError &rhs);

    Kind kind;
    std::string path;                        // bundleAlreadyExists, fixtureAlreadyExists
    std::string paneID;                      // paneNotFound, unreadablePane
    ReadSource source = ReadSource::visible; // unreadablePane
    std::string reason;                      // invalidBundle

private:
    PaneCaptureError(Kind kind, std::string path, std::string paneID, ReadSource source, std::string reason);
};

std::string_view rawValue(PaneCaptureError::Kind kind);

} // namespace velquin
