#include "HerdrClient/Sessions/CommandFailure.h"

#include <utility>

namespace velquin {

namespace {

// Whole seconds as "20"; a fraction as "0.25" (tests use short limits).
std::string secondsText(std::chrono::milliseconds limit)
{
    const long long milliseconds = limit.count() < 0 ? 0 : limit.count();
    std::string text = std::to_string(milliseconds / 1000);
    if (const long long fraction = milliseconds % 1000; fraction != 0) {
        std::string digits = std::to_string(1000 + fraction).substr(1);
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text;
}

std::string sentence(CommandFailure::Kind kind, const std::string &executable, const std::string &message,
                     std::chrono::milliseconds timeLimit)
{
    if (kind == CommandFailure::Kind::timedOut)
        return "Couldn't run " + executable + ": timed out after " + secondsText(timeLimit) + " s";
    return "Couldn't run " + executable + ": " + message;
}

} // namespace

CommandFailure::CommandFailure(Kind kind, std::string executable, std::string message,
                               std::chrono::milliseconds timeLimit)
    : VelquinError(sentence(kind, executable, message, timeLimit)),
      kind(kind),
      executable(std::move(executable)),
      message(std::move(message)),
      timeLimit(timeLimit)
{
}

CommandFailure CommandFailure::launchFailed(std::string executable, std::string message)
{
    return CommandFailure(Kind::launchFailed, std::move(executable), std::move(message), std::chrono::milliseconds(0));
}

CommandFailure CommandFailure::timedOut(std::string executable, std::chrono::milliseconds timeLimit)
{
    return CommandFailure(Kind::timedOut, std::move(executable), std::string(), timeLimit);
}

bool operator==(const CommandFailure &lhs, const CommandFailure &rhs)
{
    return lhs.kind == rhs.kind && lhs.executable == rhs.executable && lhs.message == rhs.message &&
           lhs.timeLimit == rhs.timeLimit;
}

} // namespace velquin
