/*
 * Builds the three kinds of command failure and the sentence each one shows. Each factory fills
 * the fields its kind uses and leaves the rest empty or zero, then the private constructor
 * composes the sentence once. Changing a public field afterwards therefore does not change the
 * text.
 */
#include "HerdrClient/Sessions/CommandFailure.h"

#include <utility>

namespace velquin {

namespace {

// Whole seconds as "20"; a fraction as "0.25" (tests use short limits).
std::string secondsText(std::chrono::milliseconds limit)
{
    // A negative limit reads as 0.
    const long long milliseconds = limit.count() < 0 ? 0 : limit.count();
    std::string text = std::to_string(milliseconds / 1000);
    if (const long long fraction = milliseconds % 1000; fraction != 0) {
        // Adding 1000 keeps the leading zeros: for 20050 ms the fraction 50 becomes "1050", then
        // "050", then "05" after trimming, giving "20.05".
        std::string digits = std::to_string(1000 + fraction).substr(1);
        // Stops before the text runs empty, since a non-zero fraction has at least one digit other
        // than 0.
        while (digits.back() == '0')
            digits.pop_back();
        text += "." + digits;
    }
    return text;
}

// Whole mebibytes as "16 MiB"; anything else in bytes.
std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t mebibyte = 1024 * 1024;
    // Zero is divisible too, so it is excluded and reads "0 bytes". 16777216 gives "16 MiB", while
    // 1572864 stays in bytes.
    if (bytes != 0 && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::string sentence(CommandFailure::Kind kind, const std::string &executable, const std::string &message,
                     std::chrono::milliseconds timeLimit, std::size_t outputLimit)
{
    switch (kind) {
    case CommandFailure::Kind::timedOut:
        return "Couldn't run " + executable + ": timed out after " + secondsText(timeLimit) + " s";
    case CommandFailure::Kind::outputTooLarge:
        return "Couldn't run " + executable + ": printed more than " + sizeText(outputLimit) +
               " of output and was stopped";
    // Leaves the switch for the return below, which is the only form that uses message.
    case CommandFailure::Kind::launchFailed: break;
    }
    return "Couldn't run " + executable + ": " + message;
}

} // namespace

// The base is initialised before the members, so the sentence reads executable and message before
// they are moved from.
CommandFailure::CommandFailure(Kind kind, std::string executable, std::string message,
                               std::chrono::milliseconds timeLimit, std::size_t outputLimit)
    : VelquinError(sentence(kind, executable, message, timeLimit, outputLimit)), kind(kind),
      executable(std::move(executable)), message(std::move(message)), timeLimit(timeLimit), outputLimit(outputLimit)
{
}

CommandFailure CommandFailure::launchFailed(std::string executable, std::string message)
{
    return CommandFailure(Kind::launchFailed, std::move(executable), std::move(message), std::chrono::milliseconds(0),
                          0);
}

CommandFailure CommandFailure::timedOut(std::string executable, std::chrono::milliseconds timeLimit)
{
    return CommandFailure(Kind::timedOut, std::move(executable), std::string(), timeLimit, 0);
}

CommandFailure CommandFailure::outputTooLarge(std::string executable, std::size_t outputLimit)
{
    return CommandFailure(Kind::outputTooLarge, std::move(executable), std::string(), std::chrono::milliseconds(0),
                          outputLimit);
}

// Leaves out what(), which is derived from these same fields.
bool operator==(const CommandFailure &lhs, const CommandFailure &rhs)
{
    return lhs.kind == rhs.kind && lhs.executable == rhs.executable && lhs.message == rhs.message &&
           lhs.timeLimit == rhs.timeLimit && lhs.outputLimit == rhs.outputLimit;
}

} // namespace velquin
