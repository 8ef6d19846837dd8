#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A request that reached herdr but did not succeed. Carries no user-facing sentence; callers read
// the case and its payload. what() is a debugging rendering of both.
class HerdrError : public VelquinError {
public:
    enum class Kind {
        api,        // the reply carried a non-null "error" (code, message)
        noResponse, // the server closed the connection before any reply line (method)
    };

    static HerdrError api(std::string code, std::string message);
    static HerdrError noResponse(std::string method);

    // Same case with equal payloads.
    friend bool operator==(const HerdrError &lhs, const HerdrError &rhs);

    Kind kind;
    std::string code;    // api only
    std::string message; // api only
    std::string method;  // noResponse only

private:
    HerdrError(Kind kind, std::string code, std::string message, std::string method);
};

} // namespace velquin
