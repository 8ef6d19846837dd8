#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Async/Task.h"

#include <string>

namespace velquin {

// The one way the rest of the system sends a herdr request.
class RequestSending {
public:
    virtual ~RequestSending() = default;

    // Resolves with the reply's result, or fails with SocketError, HerdrError or JSONError.
    // Every request of the system carries the id "1".
    [[nodiscard]] virtual Task<JSONValue> request(std::string method, JSONValue params, std::string id = "1") = 0;
};

} // namespace velquin
