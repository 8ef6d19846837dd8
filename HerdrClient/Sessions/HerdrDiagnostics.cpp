/*
 * Asks the herdr command line for its status, its integrations and its reasons for recognising an
 * agent. Each query builds an argument list, runs it through runHerdr, which turns a missing path
 * or a non-zero exit into a Failure, and then decodes standard output. The two JSON queries report
 * text that does not parse as malformedOutput, while the integration list is read line by line and
 * skips what it cannot use. Calls block until the command has ended.
 */
#include "HerdrClient/Sessions/HerdrDiagnostics.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

// What message holds depends on the kind: herdr's error text, the unparsable output or the refused
// argument. It is ignored for executableNotFound.
std::string failureSentence(HerdrDiagnostics::Failure::Kind kind, const std::string &message)
{
    switch (kind) {
    case HerdrDiagnostics::Failure::Kind::commandFailed: return message;
    case HerdrDiagnostics::Failure::Kind::malformedOutput: return "Unexpected herdr diagnostics output: " + message;
    case HerdrDiagnostics::Failure::Kind::executableNotFound:
        return "Couldn't find the herdr command. Check that it is installed.";
    case HerdrDiagnostics::Failure::Kind::invalidArgument: return "Invalid herdr argument: " + message;
    }
    return message;
}

// herdr would read a value starting with "-" as an option of its own.
void requireArgument(const std::string &value)
{
    // Only the first character counts: "-x" is refused, "a-b" passes, and so does an empty value.
    if (!value.empty() && value.front() == '-')
        throw HerdrDiagnostics::Failure::invalidArgument(value);
}

// The "--session" pair leads, and is left out for herdr's default session.
std::vector<std::string> withSession(const std::optional<std::string> &sessionName, std::vector<std::string> command)
{
    // The match is exact, so "Default" would be passed on as a session name.
    if (!sessionName || sessionName->empty() || *sessionName == "default")
        return command;
    requireArgument(*sessionName);
    std::vector<std::string> arguments{"--session", *sessionName};
    // For session "work", {"status", "--json"} becomes --session work status --json.
    arguments.insert(arguments.end(), std::make_move_iterator(command.begin()), std::make_move_iterator(command.end()));
    return arguments;
}

std::string trimmedOutput(const CommandOutput &output)
{
    return text::trimmedFully(text::validUTF8(output.standardOutput));
}

// Record needs a static decode taking a CommandOutput. Only JSONError is translated; other
// exceptions pass through. The output is kept in the failure so the user can see what herdr
// printed instead.
template <typename Record>
Record decodedOrMalformed(const CommandOutput &output)
{
    try {
        return Record::decode(output);
    } catch (const JSONError &) {
        throw HerdrDiagnostics::Failure::malformedOutput(trimmedOutput(output));
    }
}

// substr clamps to the text's length, so a text shorter than the prefix compares unequal.
bool beginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

} // namespace

// The base is built first, so the sentence reads message before the member initialiser moves it
// away.
HerdrDiagnostics::Failure::Failure(Kind kind, std::int32_t status, std::string message)
    : VelquinError(failureSentence(kind, message)), kind(kind), status(status), message(std::move(message))
{
}

// The one factory that takes an exit status; the others store 0.
HerdrDiagnostics::Failure HerdrDiagnostics::Failure::commandFailed(std::int32_t status, std::string message)
{
    return Failure(Kind::commandFailed, status, std::move(message));
}

HerdrDiagnostics::Failure HerdrDiagnostics::Failure::malformedOutput(std::string output)
{
    return Failure(Kind::malformedOutput, 0, std::move(output));
}

HerdrDiagnostics::Failure HerdrDiagnostics::Failure::executableNotFound()
{
    return Failure(Kind::executableNotFound, 0, std::string());
}

HerdrDiagnostics::Failure HerdrDiagnostics::Failure::invalidArgument(std::string argument)
{
    return Failure(Kind::invalidArgument, 0, std::move(argument));
}

bool operator==(const HerdrDiagnostics::Failure &lhs, const HerdrDiagnostics::Failure &rhs)
{
    return lhs.kind == rhs.kind && lhs.status == rhs.status && lhs.message == rhs.message;
}

// An absent path is accepted here and reported by the first query that reaches runHerdr.
HerdrDiagnostics::HerdrDiagnostics(std::shared_ptr<CommandRunning> runner, std::optional<std::string> herdrPath,
                                   std::chrono::milliseconds timeLimit)
    : m_runner(std::move(runner)), m_herdrPath(std::move(herdrPath)), m_timeLimit(timeLimit)
{
}

// Returns only outputs with status 0. A CommandFailure from the runner, such as a time-out, is not
// caught and reaches the caller as it is, so callers have two failure types to handle.
CommandOutput HerdrDiagnostics::runHerdr(const std::vector<std::string> &arguments) const
{
    if (!m_herdrPath)
        throw Failure::executableNotFound();
    CommandOutput output = m_runner->run(*m_herdrPath, arguments, m_timeLimit);
    if (!output.isSuccess()) {
        std::string message = output.errorMessage();
        // A command that fails silently still gets a message: status 3 with blank standard error
        // reads "herdr exited with status 3".
        if (message.empty())
            message = "herdr exited with status " + std::to_string(output.status);
        throw Failure::commandFailed(output.status, std::move(message));
    }
    return output;
}

HerdrStatusReport HerdrDiagnostics::status(const std::optional<std::string> &sessionName) const
{
    const CommandOutput output = runHerdr(withSession(sessionName, {"status", "--json"}));
    return decodedOrMalformed<HerdrStatusReport>(output);
}

// Output without one usable line gives an empty list, not a failure.
std::vector<HerdrIntegrationReport> HerdrDiagnostics::integrations() const
{
    const CommandOutput output = runHerdr({"integration", "status"});
    std::vector<HerdrIntegrationReport> reports;
    for (const std::string &line : text::splitAtLineBreaks(text::validUTF8(output.standardOutput))) {
        if (std::optional<HerdrIntegrationReport> report = decodeIntegrationLine(line))
            reports.push_back(*std::move(report));
    }
    // Stable, so several lines for the same agent keep the order in which herdr printed them.
    std::stable_sort(
        reports.begin(), reports.end(),
        [](const HerdrIntegrationReport &lhs, const HerdrIntegrationReport &rhs) { return lhs.agent < rhs.agent; });
    return reports;
}

HerdrAgentExplanation HerdrDiagnostics::explain(const std::string &paneID,
                                                const std::optional<std::string> &sessionName) const
{
    // Checked before runHerdr, so a pane ID starting with "-" is reported as invalidArgument even
    // when herdr's path is absent too.
    requireArgument(paneID);
    const CommandOutput output = runHerdr(withSession(sessionName, {"agent", "explain", paneID, "--json"}));
    return decodedOrMalformed<HerdrAgentExplanation>(output);
}

// Splits at the first colon, so "x: current: y" gives agent "x" and detail "current: y". A line
// without a colon, or with nothing but white space before it, gives nothing.
std::optional<HerdrIntegrationReport> HerdrDiagnostics::decodeIntegrationLine(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (line.empty() || colon == std::string_view::npos)
        return std::nullopt;
    HerdrIntegrationReport report;
    report.agent = text::trimmed(line.substr(0, colon));
    report.detail = text::trimmed(line.substr(colon + 1));
    if (report.agent.empty())
        return std::nullopt;
    // Matches the start of the trimmed detail, case-sensitively, so text after the keyword does
    // not matter: "outdated (v1)" is outdated. An empty or unfamiliar detail is kept as unknown,
    // with its text still in the report.
    if (beginsWith(report.detail, "current"))
        report.state = HerdrIntegrationReport::State::current;
    else if (beginsWith(report.detail, "outdated"))
        report.state = HerdrIntegrationReport::State::outdated;
    else if (beginsWith(report.detail, "not installed"))
        report.state = HerdrIntegrationReport::State::notInstalled;
    else
        report.state = HerdrIntegrationReport::State::unknown;
    return report;
}

} // namespace velquin
