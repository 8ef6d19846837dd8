#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// The feed answered, but not with a body to use. No message text of its own: what() is the plain
// form, e.g. `badStatus(302)`.
class FeedError : public VelquinError {
public:
    enum class Kind {
        badStatus, // an HTTP answer whose status was not 200, or a redirect not followed (status)
        tooLarge,  // the body, or the overriding file, is larger than the download takes
        notHTTP,   // the answer carried no HTTP status
    };

    static FeedError badStatus(int status);
    static FeedError tooLarge();
    static FeedError notHTTP();

    friend bool operator==(const FeedError &lhs, const FeedError &rhs)
    {
        return lhs.kind == rhs.kind && lhs.status == rhs.status;
    }

    Kind kind;
    int status = 0; // badStatus

private:
    FeedError(Kind kind, int status, std::string description);
};

// The feed could not be fetched at all: the address was refused before anything was sent, the
// network layer failed, or the overriding file could not be read. `detail` is the address refused
// or the underlying message.
class FeedTransferError : public VelquinError {
public:
    enum class Kind {
        refusedAddress, // not an address the download may use; nothing was sent or opened
        transport,      // the network layer's message, or the time limit
        fileRead,       // the overriding file is missing, unreadable or not a regular file
    };

    static FeedTransferError refusedAddress(std::string address);
    static FeedTransferError transport(std::string message);
    static FeedTransferError fileRead(std::string message);

    Kind kind;
    std::string detail;

private:
    FeedTransferError(Kind kind, std::string detail, std::string description);
};

} // namespace velquin
