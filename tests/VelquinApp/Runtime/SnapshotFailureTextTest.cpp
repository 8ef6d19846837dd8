/*
 * Checks which sentence, if any, a failed snapshot poll gives the user. A table pairs a function
 * that throws with the expected text; the loop catches each error as a plain std::exception, so
 * snapshotFailureText has to tell the kinds apart from the base reference alone. Some errors are
 * built directly, while others come from feeding bad text to interpretReply, which ties those
 * cases to what the parser really throws.
 */
#include "VelquinApp/Runtime/SnapshotFailureText.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace velquin {
namespace {

// An array of `count` zeros: one value more than the count.
std::string arrayOfZeros(std::size_t count)
{
    // Starts with one zero already in place, so count should be at least 1; 0 would also give
    // "[0]". A count of 3 gives "[0,0,0]", which is four values with the array itself, so
    // maxReplyValues zeros go one past that number.
    std::string text = "[0";
    for (std::size_t index = 1; index < count; ++index)
        text += ",0";
    return text + "]";
}

// The sentence a failed poll shows, by what failed; none means the plain "couldn't reach herdr".
TEST(SnapshotFailureText, NamesTheCauseOnlyWhereUnreachableWouldMislead)
{
    // Returns a copy of the JSONError that the reply text provokes, so that a case can throw it
    // again from its own raise.
    const auto parseFailure = [](std::string line) {
        try {
            (void)interpretReply(line, "session.snapshot");
        } catch (const JSONError &error) {
            return error;
        }
        // Reached only if the text parsed after all, which would mean the case no longer tests a
        // failure.
        throw std::logic_error("parsed");
    };
    const struct {
        const char *name;
        // Kept as a function so that the error is thrown inside the loop's try block, not while
        // the table is being built.
        std::function<void()> raise;
        // The errno decides for connectFailed: ENOENT and ECONNREFUSED expect no sentence, EISDIR
        // and ENOTSOCK expect one. The size limit arrives in bytes, and 8 * 1024 * 1024 must read
        // as 8 MB.
        std::optional<std::string> expected;
    } cases[] = {
        {"herdr not running", [] { throw SocketError::connectFailed("/s/herdr.sock", ENOENT); }, std::nullopt},
        {"refused", [] { throw SocketError::connectFailed("/s/herdr.sock", ECONNREFUSED); }, std::nullopt},
        {"silent", [] { throw SocketError::timedOut(); }, std::nullopt},
        {"broken off", [] { throw SocketError::closed(); }, std::nullopt},
        {"send failed", [] { throw SocketError::writeFailed(EPIPE); }, std::nullopt},
        {"closed without answering", [] { throw HerdrError::noResponse("session.snapshot"); }, std::nullopt},
        {"an error answer", [] { throw HerdrError::api("busy", "later"); }, std::nullopt},
        {"another user's socket", [] { throw SocketError::foreignOwner("/s/herdr.sock"); },
         "The herdr socket at /s/herdr.sock belongs to another user, so Velquin did not connect to it."},
        {"path too long", [] { throw SocketError::pathTooLong("/very/long"); },
         "The herdr socket path /very/long is too long to connect to."},
        {"a folder at the path", [] { throw SocketError::connectFailed("/s/herdr.sock", EISDIR); },
         "The herdr socket path /s/herdr.sock is a folder, not a socket."},
        {"a file at the path", [] { throw SocketError::connectFailed("/s/herdr.sock", ENOTSOCK); },
         "The herdr socket path /s/herdr.sock is a file, not a socket."},
        {"reply too large", [] { throw SocketError::lineTooLong(8 * 1024 * 1024); },
         "herdr sent a reply larger than 8 MB, so Velquin did not read it."},
        {"not UTF-8", [] { throw HerdrError::malformedResponse("session.snapshot"); },
         "herdr answered with text that is not valid UTF-8."},
        {"cut off", [&] { throw parseFailure(R"({"result":{"panes":[)"); }, "herdr sent an incomplete reply."},
        {"not JSON", [&] { throw parseFailure("<html>"); }, "herdr sent a reply Velquin could not read."},
        {"cut inside a character", [&] { throw parseFailure("{\"result\":{\"panes\":[{\"title\":\"\xE2\x9D"); },
         "herdr sent an incomplete reply."},
        {"too many values", [&] { throw parseFailure(arrayOfZeros(maxReplyValues)); },
         "herdr sent a reply that is not what Velquin expects."},
        {"not a snapshot", [] { throw JSONError(JSONError::Kind::keyNotFound, "Snapshot.panes missing"); },
         "herdr sent a reply that is not what Velquin expects."},
        {"a snapshot of the wrong type", [] { throw JSONError(JSONError::Kind::typeMismatch, "Snapshot.panes"); },
         "herdr sent a reply that is not what Velquin expects."},
        {"anything else", [] { throw std::runtime_error("bad_alloc"); }, std::nullopt},
    };
    for (const auto &testCase : cases) {
        // Puts the case's name into the failure message, since the cases share the same check.
        SCOPED_TRACE(testCase.name);
        try {
            testCase.raise();
            // ADD_FAILURE records and returns, so the remaining cases still run.
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::exception &error) {
            EXPECT_EQ(snapshotFailureText(error), testCase.expected);
        }
    }
}

} // namespace
} // namespace velquin
