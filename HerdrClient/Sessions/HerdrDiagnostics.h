#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Sessions/HerdrAgentExplanation.h"
#include "HerdrClient/Sessions/HerdrIntegrationReport.h"
#include "HerdrClient/Sessions/HerdrStatusReport.h"
#include "HerdrClient/Support/VelquinError.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Asks herdr's command-line tool about its health, its agent integrations and its agent detection.
// Every command only reads. Synchronous: each call blocks its thread while herdr runs, so callers
// on the main thread run it on a pool. Holds no state; calls may overlap.
class HerdrDiagnostics {
public:
    class Failure : public VelquinError {
    public:
        enum class Kind {
            commandFailed,      // herdr exited non-zero (status, message)
            malformedOutput,    // the output is not JSON (message: the trimmed output)
            executableNotFound, // no herdr path was given
            invalidArgument,    // a session name or pane id herdr would read as an option (message: it)
        };

        static Failure commandFailed(std::int32_t status, std::string message);
        static Failure malformedOutput(std::string output);
        static Failure executableNotFound();
        static Failure invalidArgument(std::string argument);

        // The user-facing sentence (also what()):
        //   commandFailed: the message alone
        //   malformedOutput: "Unexpected herdr diagnostics output: <output>"
        //   executableNotFound: "Couldn't find the herdr command. Check that it is installed."
        //   invalidArgument: "Invalid herdr argument: <argument>"
        std::string description() const { return what(); }

        friend bool operator==(const Failure &lhs, const Failure &rhs);

        Kind kind;
        std::int32_t status = 0; // commandFailed only
        std::string message;

    private:
        Failure(Kind kind, std::int32_t status, std::string message);
    };

    // `herdrPath`: found beforehand by the caller; absent when herdr was not found.
    HerdrDiagnostics(std::shared_ptr<CommandRunning> runner, std::optional<std::string> herdrPath,
                     std::chrono::milliseconds timeLimit = CommandRunning::herdrTimeLimit);

    // Each throws Failure, or the runner's CommandFailure unchanged.
    // A session named "default", an empty one or none asks about the default session.
    HerdrStatusReport status(const std::optional<std::string> &sessionName) const;
    // Sorted by agent; lines that are not "<agent>: <detail>" are skipped.
    std::vector<HerdrIntegrationReport> integrations() const;
    HerdrAgentExplanation explain(const std::string &paneID, const std::optional<std::string> &sessionName) const;

    // One integration status line, or nothing when it has no colon or no agent before it.
    static std::optional<HerdrIntegrationReport> decodeIntegrationLine(std::string_view line);

    const std::optional<std::string> &herdrPath() const { return m_herdrPath; }

private:
    CommandOutput runHerdr(const std::vector<std::string> &arguments) const;

    std::shared_ptr<CommandRunning> m_runner;
    std::optional<std::string> m_herdrPath;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace velquin
