/*
 * Builds the capture tooling's error values and their debugging text. Each named factory supplies
 * only the payload its case uses and goes through the one private constructor, where describe
 * composes the base class message. The same payload is kept in the members, so callers can compare
 * or branch on it without parsing text.
 */
#include "HerdrClient/Capture/PaneCaptureError.h"

namespace velquin {

namespace {

// Payloads are inserted as they are, without quotes or escapes: paneNotFound("p1") renders as
// "PaneCaptureError.paneNotFound(paneID: p1)".
std::string describe(PaneCaptureError::Kind kind, const std::string &path, const std::string &paneID, ReadSource source,
                     const std::string &reason)
{
    std::string text = "PaneCaptureError." + std::string(rawValue(kind));
    // Without a default label, compilers can warn when a newly added case is not handled here. The
    // return after the switch serves values outside the enumerators.
    switch (kind) {
    case PaneCaptureError::Kind::bundleAlreadyExists:
    case PaneCaptureError::Kind::fixtureAlreadyExists: return text + "(path: " + path + ")";
    case PaneCaptureError::Kind::paneNotFound: return text + "(paneID: " + paneID + ")";
    case PaneCaptureError::Kind::unreadablePane:
        return text + "(paneID: " + paneID + ", source: " + std::string(rawValue(source)) + ")";
    case PaneCaptureError::Kind::invalidBundle: return text + "(reason: " + reason + ")";
    }
    return text;
}

} // namespace

// The base class is initialized before the members, so describe reads the arguments before the
// moves empty them. Inside this list the bare names mean the parameters, not the members of the
// same name.
PaneCaptureError::PaneCaptureError(Kind kind, std::string path, std::string paneID, ReadSource source,
                                   std::string reason)
    : VelquinError(describe(kind, path, paneID, source, reason)), kind(kind), path(std::move(path)),
      paneID(std::move(paneID)), source(source), reason(std::move(reason))
{
}

PaneCaptureError PaneCaptureError::bundleAlreadyExists(std::string path)
{
    // ReadSource::visible is a filler equal to the member's default. The factories without a
    // source all pass the same one, since operator== compares the source for every case.
    return PaneCaptureError(Kind::bundleAlreadyExists, std::move(path), {}, ReadSource::visible, {});
}

PaneCaptureError PaneCaptureError::paneNotFound(std::string paneID)
{
    return PaneCaptureError(Kind::paneNotFound, {}, std::move(paneID), ReadSource::visible, {});
}

PaneCaptureError PaneCaptureError::unreadablePane(std::string paneID, ReadSource source)
{
    return PaneCaptureError(Kind::unreadablePane, {}, std::move(paneID), source, {});
}

PaneCaptureError PaneCaptureError::invalidBundle(std::string reason)
{
    return PaneCaptureError(Kind::invalidBundle, {}, {}, ReadSource::visible, std::move(reason));
}

PaneCaptureError PaneCaptureError::fixtureAlreadyExists(std::string path)
{
    return PaneCaptureError(Kind::fixtureAlreadyExists, std::move(path), {}, ReadSource::visible, {});
}

bool operator==(const PaneCaptureError &lhs, const PaneCaptureError &rhs)
{
    return lhs.kind == rhs.kind && lhs.path == rhs.path && lhs.paneID == rhs.paneID && lhs.source == rhs.source &&
           lhs.reason == rhs.reason;
}

// The views point at string literals, so they stay valid for the whole run of the program.
std::string_view rawValue(PaneCaptureError::Kind kind)
{
    switch (kind) {
    case PaneCaptureError::Kind::bundleAlreadyExists: return "bundleAlreadyExists";
    case PaneCaptureError::Kind::paneNotFound: return "paneNotFound";
    case PaneCaptureError::Kind::unreadablePane: return "unreadablePane";
    case PaneCaptureError::Kind::invalidBundle: return "invalidBundle";
    case PaneCaptureError::Kind::fixtureAlreadyExists: return "fixtureAlreadyExists";
    }
    return "unknown";
}

} // namespace velquin
