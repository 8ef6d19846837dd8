#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <chrono>
#include <string>

namespace velquin {

// A child process that could not do its job: it never started, or it outlived its time limit and
// was ended. A child that ran and exited non-zero is not a failure at this level.
class CommandFailure : public VelquinError {
public:
    enum class Kind {
        launchFailed, // the child could not be started (executable, message)
        timedOut,     // the child ran past its limit; its process group was ended (executable, timeLimit)
    };

    // `executable` exactly as the caller passed it; `message` the system's description of the error.
    static CommandFailure launchFailed(std::string executable, std::string message);
    static CommandFailure timedOut(std::string executable, std::chrono::milliseconds timeLimit);

    // The user-facing sentence (also what()):
    //   launchFailed: "Couldn't run <executable>: <message>"
    //   timedOut:     "Couldn't run <executable>: timed out after <N> s"
    std::string description() const { return what(); }

    friend bool operator==(const CommandFailure &lhs, const CommandFailure &rhs);

    Kind kind;
    std::string executable;
    std::string message;                    // launchFailed only
    std::chrono::milliseconds timeLimit{0}; // timedOut only

private:
    CommandFailure(Kind kind, std::string executable, std::string message, std::chrono::milliseconds timeLimit);
};

} // namespace velquin
