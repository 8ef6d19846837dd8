#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A failure of the OpenCode HTTP client before any HTTP answer: the exchange itself failed (no
// server listening, the time limit, a reset connection), a request path would have carried a
// segment that cannot stand as one path component, or the endpoint is not on this computer.
class OpenCodeHTTPError : public VelquinError {
public:
    enum class Kind {
        transport,         // the network layer's message
        unsafePathSegment, // "." or ".." taken from a token or from the server (segment)
        notLoopback,       // the endpoint is not plain HTTP on a loopback host (the URL)
    };

    static OpenCodeHTTPError transport(std::string message);
    static OpenCodeHTTPError unsafePathSegment(std::string segment);
    static OpenCodeHTTPError notLoopback(std::string url);

    Kind kind;
    std::string detail;

private:
    OpenCodeHTTPError(Kind kind, std::string detail, std::string description);
};

} // namespace velquin
