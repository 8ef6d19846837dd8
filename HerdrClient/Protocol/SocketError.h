#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <cstddef>
#include <string>

namespace velquin {

// A failure of one socket connection. what() is the user-facing sentence for the cases that have
// one (timedOut, foreignOwner, lineTooLong) and a debugging rendering of the case and its payload otherwise;
// userMessage() is a sentence for every case.
class SocketError : public VelquinError {
public:
    enum class Kind {
        connectFailed, // creating or connecting the socket failed, or the path holds no socket (path, errorNumber)
        writeFailed,   // a send failed or made no progress (errorNumber)
        pathTooLong,   // the Unix socket path is longer than 103 bytes (path)
        timedOut,      // a send or receive ran into the socket's timeout
        closed,        // the descriptor is closed or a receive failed
        foreignOwner,  // the Unix socket file, or the process serving it, belongs to another user (path)
        lineTooLong,   // a line grew past the connection's limit (byteLimit); the rest was not read
    };

    static SocketError connectFailed(std::string path, int errorNumber);
    static SocketError writeFailed(int errorNumber);
    static SocketError pathTooLong(std::string path);
    static SocketError timedOut();
    static SocketError closed();
    static SocketError foreignOwner(std::string path);
    static SocketError lineTooLong(std::size_t byteLimit);

    std::string userMessage() const override;
    // connectFailed before connecting, for a folder (EISDIR) or a file that is no socket (ENOTSOCK)
    // at the path: the sentence says what is there rather than that a connect failed.
    bool pathHoldsNoSocket() const;

    // Same case with equal payloads.
    friend bool operator==(const SocketError &lhs, const SocketError &rhs);

    Kind kind;
    // The Unix socket path or the loopback endpoint's text; empty for cases without a path.
    std::string path;
    // errno; 0 for cases without one.
    int errorNumber;
    // lineTooLong only: the most bytes a line may have.
    std::size_t byteLimit = 0;

private:
    SocketError(Kind kind, std::string path, int errorNumber, std::size_t byteLimit = 0);
};

} // namespace velquin
