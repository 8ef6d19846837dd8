/*
 * Builds the native path's errors in two wordings: a compact form fixed at construction for
 * what(), and a full sentence that userMessage() composes on demand from kind, paneID and status.
 * Each factory fills only the fields its kind uses; the others keep their defaults, so equality
 * can compare all three.
 */
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"

#include <utility>

namespace velquin {

namespace {

// Puts a backslash before quotes and backslashes, so the pane ID's end stays clear in the text:
// a"b becomes "a\"b". Other characters, line breaks included, pass unchanged.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

OpenCodeNativeProviderError::OpenCodeNativeProviderError(Kind kind, std::string description)
    : VelquinError(description), kind(kind)
{
}

OpenCodeNativeProviderError OpenCodeNativeProviderError::descriptorMissing(std::string paneID)
{
    // The description reads paneID first; only afterwards is it moved into the error.
    OpenCodeNativeProviderError error(Kind::descriptorMissing, "descriptorMissing(paneID: " + quoted(paneID) + ")");
    error.paneID = std::move(paneID);
    return error;
}

OpenCodeNativeProviderError OpenCodeNativeProviderError::noPendingPermission(std::string paneID)
{
    OpenCodeNativeProviderError error(Kind::noPendingPermission, "noPendingPermission(paneID: " + quoted(paneID) + ")");
    error.paneID = std::move(paneID);
    return error;
}

OpenCodeNativeProviderError OpenCodeNativeProviderError::rejectedStatus(int status)
{
    OpenCodeNativeProviderError error(Kind::rejectedStatus, "rejectedStatus(" + std::to_string(status) + ")");
    error.status = status;
    return error;
}

OpenCodeNativeProviderError OpenCodeNativeProviderError::invalidResponse()
{
    return OpenCodeNativeProviderError(Kind::invalidResponse, "invalidResponse");
}

std::string OpenCodeNativeProviderError::userMessage() const
{
    switch (kind) {
    case Kind::descriptorMissing:
        return "OpenCode's own answer channel isn't known for pane " + paneID + ". Nothing was sent.";
    case Kind::noPendingPermission:
        return "OpenCode lists no permission request waiting in pane " + paneID + ". Nothing was sent.";
    case Kind::rejectedStatus: return "OpenCode refused the answer (HTTP " + std::to_string(status) + ").";
    case Kind::invalidResponse: return "OpenCode did not answer in a form Velquin can read.";
    }
    // Reached only if kind holds a value outside the enumerators, since every case above returns.
    return what();
}

} // namespace velquin
