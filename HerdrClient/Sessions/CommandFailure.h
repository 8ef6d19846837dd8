#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace velquin {

// A child process that could not do its job: it never started, or it outlived its time limit or
// printed more than we hold, and was ended. A child that ran and exited non-zero is not a failure
// at this level.
class CommandFailure : public VelquinError {
public:
    enum class Kind {
        launchFailed,   // the child could not be started (executable, message)
        timedOut,       // the child ran past its limit; its process group was ended (executable, timeLimit)
        outputTooLarge, // a stream passed its cap; its process group was ended (executable, outputLimit)
    };

    // `executable` exactly as the caller passed it; `message` the system's description of the error.
    static CommandFailure launchFailed(std::string executable, std::string message);
    static CommandFailure timedOut(std::string executable, std::chrono::milliseconds timeLimit);
    static CommandFailure outputTooLarge(std::string executable, std::size_t outputLimit);

    // The user-facing sentence (also what()):
    //   launchFailed:   "Couldn't run <executable>: <message>"
    //   timedOut:       "Couldn't run <executable>: timed out after <N> s"
    //   outputTooLarge: "Couldn't run <executable>: printed more than <N> MiB of output and was stopped"
    std::string description() const { return what(); }

    friend bool operator==(const CommandFailure &lhs, const CommandFailure &rhs);

    Kind kind;
    std::string executable;
    std::string message;                    // launchFailed only
    std::chrono::milliseconds timeLimit{0}; // timedOut only
    std::size_t outputLimit = 0;            // outputTooLarge only, in bytes, per stream

private:
    CommandFailure(Kind kind, std::string executable, std::string message, std::chrono::milliseconds timeLimit,
                   std::size_t outputLimit);
};

} // namespace velquin
