#include "ReportCommand.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

namespace velquin::tmuxherdr {

namespace {

constexpr std::size_t maxReplyLength = 1024 * 1024;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sends one request line and returns the reply line.
std::string exchangeLine(const std::string &socketPath, const std::string &line)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + socketPath);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to " + socketPath + ": " + std::strerror(errno));
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw std::runtime_error(std::string("cannot send: ") + std::strerror(errno));
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string reply;
    for (;;) {
        const auto newline = reply.find('\n');
        if (newline != std::string::npos)
            return reply.substr(0, newline);
        if (reply.size() > maxReplyLength)
            throw std::runtime_error("reply too long");
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error(std::string("no reply: ") + std::strerror(errno));
        if (got == 0) {
            if (reply.empty())
                throw std::runtime_error("the server closed without a reply");
            return reply;
        }
        reply.append(chunk, static_cast<std::size_t>(got));
    }
}

JSONValue buildRequest(const std::vector<std::string> &arguments)
{
    if (arguments.size() < 3 || arguments[0] != "pane")
        throw UsageError("usage: herdr pane report-agent|report-metadata|release-agent <pane> [options]");
    const std::string &command = arguments[1];
    JSONValue::Object params{{"pane_id", arguments[2]}};
    std::map<std::string, std::string> tokens;
    JSONValue::Array cleared;
    std::optional<std::string> source;
    std::optional<std::string> agent;
    std::optional<std::string> state;
    for (std::size_t index = 3; index < arguments.size(); ++index) {
        const std::string &option = arguments[index];
        if (index + 1 >= arguments.size())
            throw UsageError("missing value after " + option);
        const std::string &value = arguments[++index];
        if (option == "--source") {
            source = value;
        } else if (option == "--agent" && command != "report-metadata") {
            agent = value;
        } else if (option == "--state" && command == "report-agent") {
            state = value;
        } else if (option == "--token" && command == "report-metadata") {
            const auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                throw UsageError("--token takes key=value, not " + value);
            tokens[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (option == "--clear-token" && command == "report-metadata") {
            cleared.push_back(value);
        } else {
            throw UsageError("unknown option for " + command + ": " + option);
        }
    }
    if (!source)
        throw UsageError(command + " needs --source");
    params.emplace("source", *source);

    std::string method;
    if (command == "report-agent") {
        if (!agent || !state)
            throw UsageError("report-agent needs --agent and --state");
        params.emplace("agent", *agent);
        params.emplace("state", *state);
        method = "pane.report_agent";
    } else if (command == "release-agent") {
        if (!agent)
            throw UsageError("release-agent needs --agent");
        params.emplace("agent", *agent);
        method = "pane.release_agent";
    } else if (command == "report-metadata") {
        JSONValue::Object tokenObject;
        for (const auto &[key, value] : tokens)
            tokenObject.emplace(key, value);
        params.emplace("tokens", JSONValue(std::move(tokenObject)));
        params.emplace("clear_tokens", JSONValue(std::move(cleared)));
        method = "pane.report_metadata";
    } else {
        throw UsageError("unknown pane command: " + command);
    }
    return JSONValue::object({{"id", "1"}, {"method", method}, {"params", JSONValue(std::move(params))}});
}

// Whether a server accepts connections at `socketPath`; nothing is asked of it, so a busy
// server still counts as running.
bool acceptsConnections(const std::string &socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// herdr's session listing, for the one session this stand-in serves: the server at
// HERDR_SOCKET_PATH, named by HERDR_SESSION when set. Running while the server accepts connections.
int listSessions()
{
    const char *socketPath = std::getenv("HERDR_SOCKET_PATH");
    if (!socketPath || !*socketPath) {
        std::cout << "{\"sessions\":[]}\n";
        return 0;
    }
    const char *sessionName = std::getenv("HERDR_SESSION");
    const bool running = acceptsConnections(socketPath);
    const JSONValue session = JSONValue::object({{"name", sessionName && *sessionName ? sessionName : "tmux-herdr"},
                                                 {"socket_path", std::string(socketPath)},
                                                 {"default", false},
                                                 {"running", running}});
    std::cout << JSONValue::object({{"sessions", JSONValue::array({session})}}).serialized() << '\n';
    return 0;
}

} // namespace

int runReportCommand(const std::vector<std::string> &arguments)
{
    if (arguments.size() >= 2 && arguments[0] == "session" && arguments[1] == "list")
        return listSessions();
    JSONValue request;
    try {
        request = buildRequest(arguments);
    } catch (const UsageError &error) {
        std::cerr << "herdr: " << error.what() << '\n';
        return 2;
    }
    const char *socketPath = std::getenv("HERDR_SOCKET_PATH");
    if (!socketPath || !*socketPath) {
        std::cerr << "herdr: HERDR_SOCKET_PATH is not set\n";
        return 1;
    }
    try {
        const JSONValue reply = JSONValue::parse(exchangeLine(std::string(socketPath), request.serialized() + "\n"));
        if (const JSONValue *error = reply.member("error"); error && !error->isNull()) {
            const JSONValue *message = error->member("message");
            std::cerr << "herdr: "
                      << (message && message->stringValue() ? *message->stringValue() : error->serialized()) << '\n';
            return 1;
        }
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "herdr: " << error.what() << '\n';
        return 1;
    }
}

} // namespace velquin::tmuxherdr
