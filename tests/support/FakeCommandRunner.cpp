/*
 * Answers commands from a script and records what was asked. The fixed-output and fixed-failure
 * setters wrap their value in a callable and store it the same way a custom response is stored; a
 * run logs its call, then answers with the response in place at that moment.
 */
#include "support/FakeCommandRunner.h"

#include <utility>

namespace velquin::test {

void FakeCommandRunner::respond(CommandOutput output)
{
    respondWith([output = std::move(output)](const Call &) { return output; });
}

void FakeCommandRunner::fail(CommandFailure failure)
{
    respondWith([failure = std::move(failure)](const Call &) -> CommandOutput { throw failure; });
}

void FakeCommandRunner::respondWith(Response response)
{
    const std::lock_guard lock(m_mutex);
    m_response = std::move(response);
}

CommandOutput FakeCommandRunner::run(const std::string &executable, const std::vector<std::string> &arguments,
                                     std::chrono::milliseconds timeLimit)
{
    Call call{executable, arguments, timeLimit};
    Response response;
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        // Copied so the callable runs after the lock is released: one that calls back into this
        // object would otherwise lock the same mutex twice.
        response = m_response;
    }
    return response ? response(call) : CommandOutput{};
}

std::vector<FakeCommandRunner::Call> FakeCommandRunner::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

CommandOutput commandOutput(int status, std::string standardOutput, std::string standardError)
{
    return CommandOutput{status, std::move(standardOutput), std::move(standardError)};
}

} // namespace velquin::test
