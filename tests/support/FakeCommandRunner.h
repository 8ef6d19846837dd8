#pragma once

#include "HerdrClient/Sessions/CommandFailure.h"
#include "HerdrClient/Sessions/CommandRunning.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velquin::test {

// A CommandRunning that starts nothing: it records each call and answers as scripted (by default
// an empty output with status 0). Safe to call from several threads.
class FakeCommandRunner final : public CommandRunning {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        std::chrono::milliseconds timeLimit;
        friend bool operator==(const Call &, const Call &) = default;
    };
    // Gives the output of a call, or throws.
    using Response = std::function<CommandOutput(const Call &)>;

    // Every later call returns this output.
    void respond(CommandOutput output);
    // Every later call throws this failure.
    void fail(CommandFailure failure);
    void respondWith(Response response);

    CommandOutput run(const std::string &executable, const std::vector<std::string> &arguments,
                      std::chrono::milliseconds timeLimit) override;

    std::vector<Call> calls() const;

private:
    mutable std::mutex m_mutex;
    Response m_response;
    std::vector<Call> m_calls;
};

// An output of `status` with the given streams.
CommandOutput commandOutput(int status, std::string standardOutput, std::string standardError = {});

} // namespace velquin::test
