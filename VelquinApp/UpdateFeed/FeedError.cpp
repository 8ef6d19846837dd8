/*
 * Builds the two exceptions a feed download ends in, each through named factories, since the
 * constructors are private. A factory picks the kind and composes the text that goes to the
 * VelquinError base, while the object keeps the kind and the status or detail for callers to
 * branch on.
 */
#include "VelquinApp/UpdateFeed/FeedError.h"

#include <utility>

namespace velquin {

FeedError::FeedError(Kind kind, int status, std::string description)
    : VelquinError(description), kind(kind), status(status)
{
}

FeedError FeedError::badStatus(int status)
{
    return FeedError(Kind::badStatus, status, "badStatus(" + std::to_string(status) + ")");
}

// The status is a fixed 0 because operator== compares it too, so two of these are always equal.
FeedError FeedError::tooLarge() { return FeedError(Kind::tooLarge, 0, "tooLarge"); }

FeedError FeedError::notHTTP() { return FeedError(Kind::notHTTP, 0, "notHTTP"); }

FeedTransferError::FeedTransferError(Kind kind, std::string detail, std::string description)
    : VelquinError(description), kind(kind), detail(std::move(detail))
{
}

FeedTransferError FeedTransferError::refusedAddress(std::string address)
{
    // Built before the address is moved into the constructor's argument; afterwards the string
    // could be empty.
    std::string description = "update feed: the address \"" + address + "\" is not one the download may use";
    return FeedTransferError(Kind::refusedAddress, std::move(address), std::move(description));
}

FeedTransferError FeedTransferError::transport(std::string message)
{
    std::string description = "update feed: " + message;
    return FeedTransferError(Kind::transport, std::move(message), std::move(description));
}

FeedTransferError FeedTransferError::fileRead(std::string message)
{
    std::string description = "update feed: " + message;
    return FeedTransferError(Kind::fileRead, std::move(message), std::move(description));
}

} // namespace velquin
