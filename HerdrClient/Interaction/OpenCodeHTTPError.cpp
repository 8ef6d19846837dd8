/*
 * Builds the HTTP client's errors: each factory composes the sentence to show and keeps the raw
 * message, segment or URL in detail, so callers can branch on kind without parsing text.
 */
#include "HerdrClient/Interaction/OpenCodeHTTPError.h"

#include <utility>

namespace velquin {

OpenCodeHTTPError::OpenCodeHTTPError(Kind kind, std::string detail, std::string description)
    : VelquinError(description), kind(kind), detail(std::move(detail))
{
}

OpenCodeHTTPError OpenCodeHTTPError::transport(std::string message)
{
    // The sentence is built before message is moved into detail; inside the one call, the move
    // could come first and leave it blank.
    std::string description = "The OpenCode server could not be reached: " + message;
    return OpenCodeHTTPError(Kind::transport, std::move(message), std::move(description));
}

OpenCodeHTTPError OpenCodeHTTPError::unsafePathSegment(std::string segment)
{
    std::string description = "The OpenCode request path segment \"" + segment + "\" is not allowed.";
    return OpenCodeHTTPError(Kind::unsafePathSegment, std::move(segment), std::move(description));
}

OpenCodeHTTPError OpenCodeHTTPError::notLoopback(std::string url)
{
    std::string description =
        "The OpenCode server address \"" + url + "\" is not plain HTTP on this computer's loopback. Nothing was sent.";
    return OpenCodeHTTPError(Kind::notLoopback, std::move(url), std::move(description));
}

} // namespace velquin
