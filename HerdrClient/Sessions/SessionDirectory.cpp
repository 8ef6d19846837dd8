/*
 * Lists herdr sessions by running its command-line tool, directly or through ssh, and decoding the
 * JSON it prints. Both listing calls check what they need before starting a program, then hand the
 * finished output to one shared decoder. Whether a target is passed decides the decoder's rules:
 * local entries may have their socket path worked out from the name, remote ones may not. A
 * listing that fails or can't be read as a whole throws, while a single unusable entry is just
 * left out.
 */
#include "HerdrClient/Sessions/SessionDirectory.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/SSHMultiplexing.h"
#include "HerdrClient/Sessions/SSHTarget.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <utility>

namespace velquin {

namespace {

std::string describe(SessionDirectory::Failure::Kind kind, const std::string &text)
{
    switch (kind) {
    case SessionDirectory::Failure::Kind::executableNotFound:
        return "Couldn't find the " + text + " command. Check that it's installed.";
    case SessionDirectory::Failure::Kind::invalidSSHTarget: return "Invalid SSH target: " + text;
    case SessionDirectory::Failure::Kind::commandFailed: return text;
    case SessionDirectory::Failure::Kind::malformedOutput: return "Unexpected session list output: " + text;
    }
    return text;
}

// One entry of herdr's listing; every member optional, a null member absent.
struct ListingEntry {
    std::optional<std::string> name;
    std::optional<bool> running;
    std::optional<std::string> sessionDir;
    std::optional<std::string> socketPath;
    std::optional<bool> isDefault;
};

struct Listing {
    std::optional<std::vector<ListingEntry>> sessions;
};

// Strict about types: a member of another JSON type than listed fails the whole listing.
Listing decodeListing(const std::string &bytes)
{
    const JSONValue document = JSONValue::parse(bytes);
    const JSONRecordReader top(document, "SessionList");
    Listing listing;
    if (const JSONValue::Array *sessions = top.optionalArray("sessions")) {
        // Created before the loop so that an empty array still counts as present: decode reads it
        // as no sessions, but treats a missing or null array as malformed output.
        listing.sessions.emplace();
        for (const JSONValue &element : *sessions) {
            const JSONRecordReader entry(element, "SessionList.Entry");
            listing.sessions->push_back(ListingEntry{
                entry.optionalString("name"), entry.optionalBool("running"), entry.optionalString("session_dir"),
                entry.optionalString("socket_path"), entry.optionalBool("default")});
        }
    }
    return listing;
}

// A local name becomes a folder name under herdr's sessions folder; one that could leave it
// ("..", "a/b") or that no file name can hold is not a session we can reach.
bool isUsableLocalName(const std::string &name)
{
    // Only the whole names "." and ".." are refused, so "a..b" passes. Empty names are dropped by
    // decode before this check.
    return name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

// The base class is initialised first, so the sentence is built from the text before the text is
// moved into its member.
SessionDirectory::Failure::Failure(Kind kind, std::string text, std::int32_t status)
    : VelquinError(describe(kind, text)), kind(kind), text(std::move(text)), status(status)
{
}

SessionDirectory::Failure SessionDirectory::Failure::executableNotFound(std::string name)
{
    return Failure(Kind::executableNotFound, std::move(name), 0);
}

SessionDirectory::Failure SessionDirectory::Failure::invalidSSHTarget(std::string target)
{
    return Failure(Kind::invalidSSHTarget, std::move(target), 0);
}

SessionDirectory::Failure SessionDirectory::Failure::commandFailed(std::int32_t status, std::string message)
{
    return Failure(Kind::commandFailed, std::move(message), status);
}

SessionDirectory::Failure SessionDirectory::Failure::malformedOutput(std::string detail)
{
    return Failure(Kind::malformedOutput, std::move(detail), 0);
}

bool operator==(const SessionDirectory::Failure &lhs, const SessionDirectory::Failure &rhs)
{
    // The sentence needs no comparison, because it is derived from kind and text alone.
    return lhs.kind == rhs.kind && lhs.text == rhs.text && lhs.status == rhs.status;
}

SessionDirectory::SessionDirectory(std::shared_ptr<CommandRunning> runner, std::optional<std::string> herdrPath,
                                   std::optional<std::string> sshPath, std::optional<std::string> privateFolder)
    : m_runner(std::move(runner)), m_herdrPath(std::move(herdrPath)), m_sshPath(std::move(sshPath)),
      m_privateFolder(std::move(privateFolder))
{
}

std::vector<SessionDescriptor> SessionDirectory::localSessions() const
{
    if (!m_herdrPath)
        throw Failure::executableNotFound("herdr");
    const std::vector<std::string> arguments{"session", "list", "--json"};
    const CommandOutput output = m_runner->run(*m_herdrPath, arguments, CommandRunning::herdrTimeLimit);
    return decode(output, std::nullopt);
}

std::optional<std::string>
SessionDirectory::environmentSocketPath(const std::map<std::string, std::string, std::less<>> &environment)
{
    // A variable set to the empty string counts as not set.
    const auto named = [&](const char *key) {
        const auto found = environment.find(key);
        return found != environment.end() && !found->second.empty();
    };
    if (!named("HERDR_SOCKET_PATH") && !named("HERDR_SESSION"))
        return std::nullopt;
    try {
        return SocketPath::resolve(std::nullopt, environment);
    } catch (const SocketPathError &) {
        // A session name or path that can't be resolved gives the same answer as an environment
        // that names nothing, so callers need no error handling for it.
        return std::nullopt;
    }
}

std::vector<SessionDescriptor> SessionDirectory::remoteSessions(const std::string &target) const
{
    // The target is checked before anything else, so a bad one is reported as such even when ssh
    // is missing, and it never reaches a command line.
    if (!SSHTarget::isValid(target))
        throw Failure::invalidSSHTarget(target);
    if (!m_sshPath)
        throw Failure::executableNotFound("ssh");
    // Done at each call and only after both checks, so a refused request prepares no folder.
    const std::string folder = m_privateFolder ? *m_privateFolder : RuntimeFolder::ensureForProcess();
    const CommandOutput output = m_runner->run(*m_sshPath, sshArguments(target, folder), CommandRunning::sshTimeLimit);
    return decode(output, target);
}

std::vector<std::string> SessionDirectory::sshArguments(const std::string &target, const std::string &privateFolder)
{
    std::vector<std::string> arguments = SSHMultiplexing::discoveryArguments(target, privateFolder);
    // BatchMode makes ssh fail instead of asking for a password, which nobody could answer here,
    // and ConnectTimeout limits the connection attempt to 10 seconds. These come before the target
    // because ssh takes the words after it as the remote command.
    for (const char *argument : {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"})
        arguments.emplace_back(argument);
    arguments.push_back(target);
    // ssh hands the remote login shell one command line; the script holds no single quote, so
    // quoting it whole keeps it one word in sh, bash, zsh, fish and csh alike.
    arguments.push_back("sh -c '" + std::string(remoteFinderScript) + "'");
    return arguments;
}

std::vector<SessionDescriptor> SessionDirectory::decode(const CommandOutput &output,
                                                        const std::optional<std::string> &target)
{
    // The exit status is judged before the output is parsed, so a failed command is reported with
    // its own message rather than as bad JSON. Without a message, status 3 becomes "exited with
    // status 3".
    if (!output.isSuccess()) {
        std::string message = output.errorMessage();
        if (message.empty())
            message = "exited with status " + std::to_string(output.status);
        throw Failure::commandFailed(output.status, std::move(message));
    }
    Listing listing;
    try {
        listing = decodeListing(output.standardOutput);
    } catch (const JSONError &) {
        // The raw output becomes the detail, since it often shows what was printed in place of
        // JSON. It may hold any bytes, so it is turned into valid UTF-8 first.
        throw Failure::malformedOutput(text::trimmedFully(text::validUTF8(output.standardOutput)));
    }
    if (!listing.sessions)
        throw Failure::malformedOutput("no \"sessions\" array in output");

    // Descriptors keep the order of the listing, and entries that repeat a name are all kept.
    std::vector<SessionDescriptor> descriptors;
    for (ListingEntry &entry : *listing.sessions) {
        if (!entry.name || entry.name->empty())
            continue;
        std::string name = std::move(*entry.name);
        // Applies to local entries even when they report a socket path. Remote names are exempt
        // because no path is built from them here.
        if (!target && !isUsableLocalName(name))
            continue;
        // An explicit flag wins over the name: an entry called "default" with the flag false is
        // not the default. Without the flag the name decides.
        const bool isDefault = entry.isDefault ? *entry.isDefault : name == SessionDescriptor::defaultSessionName;
        // An entry that doesn't say whether it runs is taken as running.
        const bool isRunning = entry.running.value_or(true);
        // A reported path is used as it stands. The name is moved away in this branch, which is
        // why it must end with continue.
        if (entry.socketPath && !entry.socketPath->empty()) {
            SessionDescriptor::Kind kind = target ? SessionDescriptor::Kind::remote(*target, std::move(name))
                                                  : SessionDescriptor::Kind::local(std::move(name));
            descriptors.push_back(
                SessionDescriptor{std::move(kind), std::move(*entry.socketPath), isDefault, isRunning});
            continue;
        }
        // A remote session is known only through the socket path its own herdr reports.
        if (target)
            continue;
        std::string socketPath;
        // The name "default" leads to the default path even when the flag says false. Any other
        // name gets its own folder: {"name":"work"} yields
        // ~/.config/herdr/sessions/work/herdr.sock with the tilde expanded, not default and
        // running.
        if (isDefault || name == SessionDescriptor::defaultSessionName)
            socketPath = SocketPath::defaultPath();
        else
            socketPath = SocketPath::expandTilde("~/.config/herdr/sessions/" + name + "/herdr.sock");
        // The name may be moved only now, after the path has been built from it.
        descriptors.push_back(SessionDescriptor{SessionDescriptor::Kind::local(std::move(name)), std::move(socketPath),
                                                isDefault, isRunning});
    }
    return descriptors;
}

} // namespace velquin
