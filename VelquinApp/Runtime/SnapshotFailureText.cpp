#include "VelquinApp/Runtime/SnapshotFailureText.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketError.h"

namespace velquin {

std::optional<std::string> snapshotFailureText(const std::exception &error)
{
    if (const auto *socket = dynamic_cast<const SocketError *>(&error)) {
        switch (socket->kind) {
        case SocketError::Kind::foreignOwner:
        case SocketError::Kind::pathTooLong:
        case SocketError::Kind::lineTooLong: return socket->userMessage();
        case SocketError::Kind::connectFailed:
        case SocketError::Kind::writeFailed:
        case SocketError::Kind::timedOut:
        case SocketError::Kind::closed: return std::nullopt;
        }
        return std::nullopt;
    }
    if (const auto *herdr = dynamic_cast<const HerdrError *>(&error)) {
        if (herdr->kind == HerdrError::Kind::malformedResponse)
            return herdr->userMessage();
        return std::nullopt;
    }
    // Only a reply that did not parse carries a sentence; a snapshot that parsed but does not decode
    // stays with the unreachable text.
    if (const auto *json = dynamic_cast<const JSONError *>(&error); json && !json->sentence.empty())
        return json->sentence;
    return std::nullopt;
}

} // namespace velquin
