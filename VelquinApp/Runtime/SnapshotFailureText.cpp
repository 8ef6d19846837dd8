#include "VelquinApp/Runtime/SnapshotFailureText.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/RequestExchange.h"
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
            // Something that is no socket at the path: say what is there.
            if (socket->pathHoldsNoSocket())
                return socket->userMessage();
            return std::nullopt;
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
    // A reply that did not parse carries its sentence; one that parsed but is no snapshot came whole
    // from herdr all the same.
    if (const auto *json = dynamic_cast<const JSONError *>(&error)) {
        if (!json->sentence.empty())
            return json->sentence;
        switch (json->kind) {
        case JSONError::Kind::keyNotFound:
        case JSONError::Kind::typeMismatch:
        case JSONError::Kind::dataCorrupted: return std::string(unexpectedReplyText) + ".";
        case JSONError::Kind::invalidJSON:
        case JSONError::Kind::encoding: return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace velquin
