/*
 * Turns the failure cases of a socket connection into exceptions and into text. The static
 * factories fill in the payload that belongs to their case and leave the rest empty or zero. The
 * private constructor then renders the text for what() once, through describe. userMessage builds
 * its sentence on demand from the stored fields and falls back to what() where that text is
 * already a sentence.
 */
#include "HerdrClient/Protocol/SocketError.h"

#include <cerrno>
#include <cstring>

namespace velquin {

namespace {

std::string errnoText(int errorNumber) { return std::to_string(errorNumber) + " (" + std::strerror(errorNumber) + ")"; }

// "8 MB" for whole mebibytes, the byte count otherwise.
std::string sizeText(std::size_t bytes)
{
    // 8388608 bytes gives "8 MB", while 1572864 (one and a half mebibytes) leaves a remainder and
    // gives "1572864 bytes".
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MB";
    return std::to_string(bytes) + " bytes";
}

std::string describe(SocketError::Kind kind, const std::string &path, int errorNumber, std::size_t byteLimit)
{
    switch (kind) {
    case SocketError::Kind::connectFailed:
        return "SocketError.connectFailed(path: \"" + path + "\", errno: " + errnoText(errorNumber) + ")";
    case SocketError::Kind::writeFailed: return "SocketError.writeFailed(errno: " + errnoText(errorNumber) + ")";
    case SocketError::Kind::pathTooLong: return "SocketError.pathTooLong(path: \"" + path + "\")";
    case SocketError::Kind::timedOut: return "herdr did not answer in time.";
    case SocketError::Kind::closed: return "SocketError.closed";
    case SocketError::Kind::foreignOwner:
        return "The herdr socket at " + path + " belongs to another user, so Velquin did not connect to it.";
    case SocketError::Kind::lineTooLong:
        return "herdr sent a reply larger than " + sizeText(byteLimit) + ", so Velquin did not read it.";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "SocketError";
}

// The system's wording of the error, lower-cased at the start to sit inside a sentence.
std::string reasonText(int errorNumber)
{
    std::string text = errorNumber != 0 ? std::strerror(errorNumber) : "unknown error";
    // A second capital marks an abbreviation, which keeps its case: "Connection refused" becomes
    // "connection refused", but a text starting with "RPC" stays as it is.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

// The base class is initialised before the members, so describe still reads the full path before
// std::move empties the parameter.
SocketError::SocketError(Kind kind, std::string path, int errorNumber, std::size_t byteLimit)
    : VelquinError(describe(kind, path, errorNumber, byteLimit)), kind(kind), path(std::move(path)),
      errorNumber(errorNumber), byteLimit(byteLimit)
{
}

SocketError SocketError::connectFailed(std::string path, int errorNumber)
{
    return SocketError(Kind::connectFailed, std::move(path), errorNumber);
}

SocketError SocketError::writeFailed(int errorNumber) { return SocketError(Kind::writeFailed, {}, errorNumber); }

SocketError SocketError::pathTooLong(std::string path) { return SocketError(Kind::pathTooLong, std::move(path), 0); }

SocketError SocketError::timedOut() { return SocketError(Kind::timedOut, {}, 0); }

SocketError SocketError::closed() { return SocketError(Kind::closed, {}, 0); }

SocketError SocketError::foreignOwner(std::string path) { return SocketError(Kind::foreignOwner, std::move(path), 0); }

SocketError SocketError::lineTooLong(std::size_t byteLimit) { return SocketError(Kind::lineTooLong, {}, 0, byteLimit); }

bool SocketError::pathHoldsNoSocket() const
{
    // The kind has to be tested too, because errorNumber alone does not tell a refused path from a
    // failed send.
    return kind == Kind::connectFailed && (errorNumber == EISDIR || errorNumber == ENOTSOCK);
}

std::string SocketError::userMessage() const
{
    switch (kind) {
    case Kind::connectFailed:
        // Must come before the general sentence, which would otherwise report these two errno
        // values as a failed connect.
        if (pathHoldsNoSocket())
            return "The herdr socket path " + path + (errorNumber == EISDIR ? " is a folder" : " is a file") +
                   ", not a socket.";
        return "Couldn't connect to herdr at " + path + ": " + reasonText(errorNumber) + ".";
    case Kind::writeFailed: return "Couldn't send the request to herdr: " + reasonText(errorNumber) + ".";
    case Kind::pathTooLong: return "The herdr socket path " + path + " is too long to connect to.";
    case Kind::closed: return "The connection to herdr broke off before herdr answered.";
    // For these three cases describe already wrote a sentence fit for the user, so the wording
    // lives in one place.
    case Kind::timedOut:
    case Kind::foreignOwner:
    case Kind::lineTooLong: return what();
    }
    return what();
}

bool operator==(const SocketError &lhs, const SocketError &rhs)
{
    // The text of what() needs no comparison, as it is derived from these four fields.
    return lhs.kind == rhs.kind && lhs.path == rhs.path && lhs.errorNumber == rhs.errorNumber &&
           lhs.byteLimit == rhs.byteLimit;
}

} // namespace velquin
