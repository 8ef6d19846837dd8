#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A request that reached herdr but did not succeed. what() is a debugging rendering of the case and
// its payload; userMessage() the sentence a person is shown.
class HerdrError : public VelquinError {
public:
    enum class Kind {
        api,               // the reply carried a non-null "error" (code, message)
        noResponse,        // the server closed the connection before any reply line (method)
        malformedResponse, // the reply line is not valid UTF-8 (method)
    };

    static HerdrError api(std::string code, std::string message);
    static HerdrError noResponse(std::string method);
    static HerdrError malformedResponse(std::string method);

    // For a request that types keys or text and got no usable answer, the sentence says the input
    // may or may not have arrived: herdr may have acted on it before the answer was lost.
    std::string userMessage() const override;

    // Same case with equal payloads.
    friend bool operator==(const HerdrError &lhs, const HerdrError &rhs);

    Kind kind;
    std::string code;    // api only
    std::string message; // api only
    std::string method;  // noResponse and malformedResponse

private:
    HerdrError(Kind kind, std::string code, std::string message, std::string method);
};

// How a sentence about a request without a usable answer ends: "." for requests that type nothing;
// for those that type keys or text, that the input may or may not have arrived.
std::string unconfirmedInputEnding(const std::string &method);

} // namespace velquin
