#include "TmuxHerdrServer.h"

#include "KeyNames.h"
#include "support/LastLines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace velquin::tmuxherdr {

namespace {

constexpr const char *sessionName = "herdr";
constexpr std::int64_t defaultRecentLines = 1000;
constexpr std::int64_t maxRecentLines = 100000;

using Reply = TmuxHerdrServer::Reply;

Reply ok() { return {JSONValue::object({{"ok", true}}), std::nullopt}; }

Reply failure(std::string code, std::string message)
{
    return {nullptr, ReportError{std::move(code), std::move(message)}};
}

Reply invalidParams(std::string message) { return failure("invalid_params", std::move(message)); }

const std::string *stringMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *member = object.member(key);
    return member ? member->stringValue() : nullptr;
}

void wake(int eventFD)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(eventFD, &one, sizeof one);
}

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
    return true;
}

// tmux prints every row of the screen; trailing empty rows are not part of the text.
std::string trimmedScreen(const std::string &captured)
{
    std::vector<std::string> lines;
    std::istringstream stream(captured);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(std::move(line));
    auto blank = [](const std::string &line) {
        return line.find_first_not_of(' ') == std::string::npos || line == "\x1b[39m" || line == "\x1b[0m";
    };
    while (!lines.empty() && blank(lines.back()))
        lines.pop_back();
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    return text;
}

std::optional<AgentStatus> reportedState(const std::string &state)
{
    for (AgentStatus status : {AgentStatus::idle, AgentStatus::working, AgentStatus::blocked, AgentStatus::done})
        if (rawValue(status) == state)
            return status;
    return std::nullopt;
}

} // namespace

struct TmuxHerdrServer::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
};

TmuxHerdrServer::TmuxHerdrServer(ServerOptions options, std::string tmuxServerName)
    : m_options(std::move(options)), m_tmux(m_options.tmuxPath, std::move(tmuxServerName))
{
}

TmuxHerdrServer::~TmuxHerdrServer() { stop(); }

void TmuxHerdrServer::start()
{
    if (!m_options.requestLogPath.empty())
        m_requestLog.open(m_options.requestLogPath);
    // A keeper window holds the session open, and ends the tmux server should this program die
    // without its clean-up.
    const TmuxOutput started =
        m_tmux.run({"new-session",
                    "-d",
                    "-s",
                    sessionName,
                    "-x",
                    "120",
                    "-y",
                    "40",
                    "-n",
                    "keeper",
                    "/bin/sh",
                    "-c",
                    "while kill -0 \"$1\" 2>/dev/null; do sleep 0.5; done; exec \"$2\" -L \"$3\" kill-server",
                    "keeper",
                    std::to_string(::getpid()),
                    m_options.tmuxPath,
                    m_tmux.serverName(),
                    ";",
                    "set",
                    "-g",
                    "status",
                    "off",
                    ";",
                    "set",
                    "-g",
                    "history-limit",
                    "10000"});
    if (!started.ok())
        throw std::runtime_error("cannot start tmux: " + started.err);
    m_tmuxStarted = true;
    const TmuxOutput socket = m_tmux.run({"display-message", "-p", "#{socket_path}"});
    if (socket.ok() && socket.out.find('/') == 0)
        m_tmuxSocketPath = socket.out.substr(0, socket.out.find('\n'));

    m_stopWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_stopWake < 0 || m_listener < 0)
        throw std::runtime_error(std::string("cannot create a socket: ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_options.socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + m_options.socketPath);
    std::memcpy(address.sun_path, m_options.socketPath.c_str(), m_options.socketPath.size() + 1);
    ::unlink(m_options.socketPath.c_str());
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, SOMAXCONN) != 0)
        throw std::runtime_error("cannot listen on " + m_options.socketPath + ": " + std::strerror(errno));
    ::chmod(m_options.socketPath.c_str(), 0600);

    m_acceptThread = std::thread([this] { acceptLoop(); });
    m_watchThread = std::thread([this] { watchScreens(); });
}

void TmuxHerdrServer::stop()
{
    if (m_stopping.exchange(true))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopChanged.notify_all();
    }
    if (m_stopWake >= 0)
        wake(m_stopWake);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_watchThread.joinable())
        m_watchThread.join();
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
        for (const auto &connection : connections)
            ::shutdown(connection->fd, SHUT_RDWR);
    }
    for (const auto &connection : connections)
        connection->thread.join();
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_options.socketPath.c_str());
    }
    if (m_stopWake >= 0)
        ::close(m_stopWake);
    m_listener = m_stopWake = -1;
    if (m_tmuxStarted)
        m_tmux.run({"kill-server"});
    if (!m_tmuxSocketPath.empty())
        ::unlink(m_tmuxSocketPath.c_str());
    m_tmuxStarted = false;
}

void TmuxHerdrServer::acceptLoop()
{
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopWake, POLLIN, 0}};
    while (!m_stopping) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (m_stopping)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::vector<std::shared_ptr<Connection>> finished;
        {
            std::lock_guard lock(m_mutex);
            auto done = std::stable_partition(m_connections.begin(), m_connections.end(),
                                              [](const auto &each) { return !each->finished; });
            finished.assign(done, m_connections.end());
            m_connections.erase(done, m_connections.end());
            connection->thread = std::thread([this, connection] { serve(connection); });
            m_connections.push_back(connection);
        }
        for (const auto &each : finished)
            each->thread.join();
    }
}

void TmuxHerdrServer::serve(std::shared_ptr<Connection> connection)
{
    std::string buffer;
    std::optional<std::string> line;
    while (!line) {
        const auto newline = buffer.find('\n');
        if (newline != std::string::npos) {
            line = buffer.substr(0, newline);
            break;
        }
        if (buffer.size() > maxLineLength)
            break;
        char chunk[8192];
        const ssize_t got = ::recv(connection->fd, chunk, sizeof chunk, 0);
        if (got > 0) {
            buffer.append(chunk, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A last line without its newline still counts.
        if (!buffer.empty())
            line = buffer;
        break;
    }

    JSONValue id = nullptr;
    Reply reply;
    bool subscribing = false;
    std::uint64_t logged = 0;
    JSONValue params = nullptr;
    if ((line && line->size() > maxLineLength) || (!line && buffer.size() > maxLineLength)) {
        reply = failure("line_too_long", "request line longer than " + std::to_string(maxLineLength) + " bytes");
    } else if (!line) {
        std::lock_guard lock(m_mutex);
        ::close(connection->fd);
        connection->fd = -1;
        connection->finished = true;
        return;
    } else {
        try {
            const JSONValue request = JSONValue::parse(*line);
            const std::string *method = stringMember(request, "method");
            if (const JSONValue *given = request.member("id"))
                id = *given;
            if (const JSONValue *given = request.member("params"))
                params = *given;
            if (method)
                logged = m_requestLog.request(*method, params);
            if (!request.objectValue() || !method)
                reply = failure("invalid_request", "a request is an object with a string \"method\"");
            else if (*method == "events.subscribe")
                subscribing = true;
            else
                reply = handle(*method, params);
        } catch (const JSONError &error) {
            reply = failure("invalid_request", std::string("not JSON: ") + error.what());
        } catch (const std::exception &error) {
            reply = failure("internal_error", error.what());
        }
    }

    if (subscribing) {
        serveSubscriber(*connection, params, id, logged);
    } else {
        JSONValue::Object envelope{{"id", id}};
        if (reply.error)
            envelope.emplace("error",
                             JSONValue::object({{"code", reply.error->code}, {"message", reply.error->message}}));
        else
            envelope.emplace("result", reply.result);
        sendAll(connection->fd, JSONValue(std::move(envelope)).serialized() + '\n');
        ::shutdown(connection->fd, SHUT_WR);
    }
    {
        std::lock_guard lock(m_mutex);
        ::close(connection->fd);
        connection->fd = -1;
    }
    connection->finished = true;
}

void TmuxHerdrServer::serveSubscriber(Connection &connection, const JSONValue &params, const JSONValue &id,
                                      std::uint64_t logged)
{
    std::vector<EventHub::Subscription> subscriptions;
    const JSONValue *list = params.member("subscriptions");
    bool valid = list && list->arrayValue();
    if (valid) {
        for (const JSONValue &entry : *list->arrayValue()) {
            const std::string *type = stringMember(entry, "type");
            const JSONValue *pane = entry.member("pane_id");
            if (!type || (pane && !pane->isNull() && !pane->stringValue())) {
                valid = false;
                break;
            }
            subscriptions.push_back(
                {*type, pane && pane->stringValue() ? std::optional(*pane->stringValue()) : std::nullopt});
        }
    }
    if (!valid) {
        const JSONValue error =
            JSONValue::object({{"code", "invalid_params"},
                               {"message", "\"subscriptions\" must be an array of {\"type\", \"pane_id\"?} objects"}});
        sendAll(connection.fd, JSONValue::object({{"error", error}, {"id", id}}).serialized() + '\n');
        return;
    }

    const std::size_t count = subscriptions.size();
    auto subscriber = m_events.subscribe(std::move(subscriptions));
    bool open = sendAll(
        connection.fd,
        JSONValue::object({{"id", id}, {"result", JSONValue::object({{"subscribed", count}})}}).serialized() + '\n');
    while (open && !m_stopping) {
        pollfd fds[2] = {{connection.fd, POLLIN, 0}, {subscriber->wakeFD(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            // The peer has nothing more to say; anything it sends, or its close, ends the stream.
            char chunk[256];
            const ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR)))
                break;
        }
        for (const std::string &line : subscriber->take())
            open = open && sendAll(connection.fd, line);
    }
    m_events.unsubscribe(subscriber);
    // Only the client's end counts: tests check that a client closes its stream itself.
    if (!m_stopping)
        m_requestLog.streamClosed(logged);
}

void TmuxHerdrServer::pushAll(const std::vector<BookEvent> &events)
{
    for (const BookEvent &event : events)
        m_events.push(event.name, event.data);
}

void TmuxHerdrServer::watchScreens()
{
    while (!m_stopping) {
        const std::uint64_t generation = m_book.generation();
        const TmuxOutput listed = m_tmux.run({"list-panes", "-a", "-F", "#{pane_id}"});
        if (listed.ok()) {
            std::vector<std::string> live;
            std::istringstream stream(listed.out);
            for (std::string id; std::getline(stream, id);)
                live.push_back(id);
            pushAll(m_book.removeMissing(live, generation));
            for (const BookPane &pane : m_book.panes()) {
                const std::optional<std::string> screen = capture(pane.tmuxPaneID, {"-e"});
                if (screen)
                    m_book.noteScreen(pane.paneID, std::hash<std::string>{}(*screen));
            }
        }
        std::unique_lock lock(m_mutex);
        m_stopChanged.wait_for(lock, m_options.screenPollInterval, [this] { return m_stopping.load(); });
    }
}

std::optional<std::string> TmuxHerdrServer::capture(const std::string &tmuxPaneID,
                                                    const std::vector<std::string> &flags) const
{
    std::vector<std::string> arguments{"capture-pane", "-p", "-t", tmuxPaneID};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    const TmuxOutput output = m_tmux.run(arguments);
    if (!output.ok())
        return std::nullopt;
    return output.out;
}

TmuxHerdrServer::Reply TmuxHerdrServer::handle(const std::string &method, const JSONValue &params)
{
    try {
        if (method == "ping")
            return {JSONValue::object({{"protocol", 16}, {"version", "tmux-herdr"}}), std::nullopt};
        if (method == "session.snapshot")
            return {JSONValue::object({{"snapshot", m_book.snapshotJSON()}}), std::nullopt};
        if (method == "pane.get") {
            const std::string *paneID = stringMember(params, "pane_id");
            if (!paneID)
                return invalidParams("\"pane_id\" must be a string");
            JSONValue pane = m_book.paneJSON(*paneID);
            if (pane.isNull())
                return failure("pane_not_found", "pane not found: " + *paneID);
            return {JSONValue::object({{"pane", std::move(pane)}}), std::nullopt};
        }
        if (method == "pane.read")
            return read(params);
        if (method == "pane.terminal_title")
            return terminalTitle(params);
        if (method == "pane.send_text")
            return sendText(params);
        if (method == "pane.send_keys")
            return sendKeys(params);
        if (method == "tab.create")
            return createTab(params);
        if (method == "tab.close")
            return closeTab(params);
        if (method == "pane.focus" || method == "tab.focus" || method == "workspace.focus")
            return focus(method, params);
        if (method == "pane.report_agent")
            return reportAgent(params);
        if (method == "pane.report_metadata")
            return reportMetadata(params);
        if (method == "pane.release_agent")
            return releaseAgent(params);
        return failure("unknown_method", "unknown method: " + method);
    } catch (const ReportError &error) {
        return {nullptr, error};
    }
}

TmuxHerdrServer::Reply TmuxHerdrServer::read(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    const std::string *source = stringMember(params, "source");
    if (!paneID || !source)
        return invalidParams("\"pane_id\" and \"source\" must be strings");
    std::optional<std::int64_t> lines;
    if (const JSONValue *value = params.member("lines"); value && !value->isNull()) {
        lines = value->intValue();
        if (!lines || *lines < 0)
            return invalidParams("\"lines\" must be a whole number, not negative");
    }
    const std::string *askedFormat = stringMember(params, "format");
    const std::optional<bool> strip =
        params.member("strip_ansi") ? params.member("strip_ansi")->boolValue() : std::nullopt;
    const std::optional<BookPane> pane = m_book.pane(*paneID);
    if (!pane)
        return failure("pane_not_found", "pane not found: " + *paneID);

    std::vector<std::string> flags;
    bool ansi = false;
    if (*source == "visible") {
        ansi = askedFormat && *askedFormat == "ansi" && !strip.value_or(false);
    } else if (*source == "detection") {
        flags.push_back("-J");
    } else if (*source == "recent" || *source == "recent_unwrapped") {
        const std::int64_t history = std::min(lines.value_or(defaultRecentLines), maxRecentLines);
        flags.insert(flags.end(), {"-S", "-" + std::to_string(history)});
        if (*source == "recent_unwrapped")
            flags.push_back("-J");
        ansi = askedFormat && *askedFormat == "ansi" && !strip.value_or(false);
    } else {
        return invalidParams("unknown source: " + *source);
    }
    if (ansi)
        flags.push_back("-e");

    const std::optional<std::string> captured = capture(pane->tmuxPaneID, flags);
    if (!captured)
        return failure("pane_not_found", "pane not found: " + *paneID);
    std::string text = trimmedScreen(*captured);
    if (lines)
        text = test::lastLines(text, *lines);
    return {JSONValue::object({{"read", JSONValue::object({{"format", ansi ? "ansi" : "text"},
                                                           {"pane_id", *paneID},
                                                           {"revision", pane->revision},
                                                           {"source", *source},
                                                           {"text", text}})}}),
            std::nullopt};
}

TmuxHerdrServer::Reply TmuxHerdrServer::terminalTitle(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    if (!paneID)
        return invalidParams("\"pane_id\" must be a string");
    const std::optional<BookPane> pane = m_book.pane(*paneID);
    if (!pane)
        return failure("pane_not_found", "pane not found: " + *paneID);
    const TmuxOutput shown = m_tmux.run({"display-message", "-p", "-t", pane->tmuxPaneID, "#{pane_title}"});
    if (!shown.ok())
        return failure("pane_not_found", "pane not found: " + *paneID);
    std::string title = shown.out;
    if (!title.empty() && title.back() == '\n')
        title.pop_back();
    return {JSONValue::object({{"title", title}}), std::nullopt};
}

TmuxHerdrServer::Reply TmuxHerdrServer::sendText(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    const std::string *text = stringMember(params, "text");
    if (!paneID || !text)
        return invalidParams("\"pane_id\" and \"text\" must be strings");
    const std::optional<BookPane> pane = m_book.pane(*paneID);
    if (!pane)
        return failure("pane_not_found", "pane not found: " + *paneID);
    if (text->empty())
        return ok();
    const TmuxOutput sent = m_tmux.run({"send-keys", "-t", pane->tmuxPaneID, "-l", "--", *text});
    if (!sent.ok())
        return failure("send_failed", "cannot send to pane " + *paneID + ": " + sent.err);
    return ok();
}

TmuxHerdrServer::Reply TmuxHerdrServer::sendKeys(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    const JSONValue *keys = params.member("keys");
    if (!paneID || !keys || !keys->arrayValue())
        return invalidParams("\"pane_id\" must be a string and \"keys\" an array of strings");
    std::vector<TmuxKey> mapped;
    for (const JSONValue &key : *keys->arrayValue()) {
        if (!key.stringValue())
            return invalidParams("\"pane_id\" must be a string and \"keys\" an array of strings");
        std::optional<TmuxKey> tmux = tmuxKey(*key.stringValue());
        if (!tmux)
            return failure("invalid_key", "unknown key: " + *key.stringValue());
        mapped.push_back(std::move(*tmux));
    }
    const std::optional<BookPane> pane = m_book.pane(*paneID);
    if (!pane)
        return failure("pane_not_found", "pane not found: " + *paneID);
    if (mapped.empty())
        return ok();
    // One tmux call for all keys keeps their order.
    std::vector<std::string> arguments;
    for (const TmuxKey &key : mapped) {
        if (!arguments.empty())
            arguments.push_back(";");
        arguments.insert(arguments.end(), {"send-keys", "-t", pane->tmuxPaneID});
        if (key.literal)
            arguments.insert(arguments.end(), {"-l", "--"});
        arguments.push_back(key.name);
    }
    const TmuxOutput sent = m_tmux.run(arguments);
    if (!sent.ok())
        return failure("send_failed", "cannot send to pane " + *paneID + ": " + sent.err);
    return ok();
}

TmuxHerdrServer::Reply TmuxHerdrServer::createTab(const JSONValue &params)
{
    const std::string *label = stringMember(params, "label");
    const std::string *cwd = stringMember(params, "cwd");
    const JSONValue *focusValue = params.member("focus");
    const bool focused = focusValue && focusValue->boolValue() ? *focusValue->boolValue() : true;
    if (const std::string *workspace = stringMember(params, "workspace_id");
        workspace && *workspace != PaneBook::workspaceID)
        return failure("workspace_not_found", "workspace not found: " + *workspace);

    // Test-only members: the program to run instead of the shell, and more environment.
    std::vector<std::string> command{m_options.shell};
    if (const JSONValue *given = params.member("command"); given && !given->isNull()) {
        command.clear();
        if (given->arrayValue())
            for (const JSONValue &part : *given->arrayValue())
                if (part.stringValue())
                    command.push_back(*part.stringValue());
        if (command.empty() || command.size() != given->arrayValue()->size())
            return invalidParams("\"command\" must be a non-empty array of strings");
    }
    std::vector<std::string> environment;
    std::optional<std::string> path;
    if (const JSONValue *given = params.member("env"); given && !given->isNull()) {
        if (!given->objectValue())
            return invalidParams("\"env\" must be an object of strings");
        for (const auto &[name, value] : *given->objectValue()) {
            if (!value.stringValue() || name.empty() || name.find('=') != std::string::npos)
                return invalidParams("\"env\" must be an object of strings");
            environment.push_back(name + "=" + *value.stringValue());
            if (name == "PATH")
                path = *value.stringValue();
        }
    }

    // Test-only: the terminal's size for this tab, so the program starts at it ("120x40" otherwise).
    std::optional<std::string> size;
    if (const JSONValue *given = params.member("size"); given && !given->isNull()) {
        const JSONValue *cols = given->member("cols");
        const JSONValue *rows = given->member("rows");
        const std::optional<std::int64_t> width = cols ? cols->intValue() : std::nullopt;
        const std::optional<std::int64_t> height = rows ? rows->intValue() : std::nullopt;
        if (!width || !height || *width < 10 || *width > 1000 || *height < 5 || *height > 1000)
            return invalidParams("\"size\" must hold \"cols\" and \"rows\" as whole numbers");
        size = std::to_string(*width) + "x" + std::to_string(*height);
    }

    const PaneBook::NewIDs ids = m_book.reserveIDs();
    // A window without a client takes the session's default size when it is made.
    if (size)
        m_tmux.run({"set-option", "-t", std::string(sessionName), "default-size", *size});
    std::vector<std::string> arguments{
        "new-window", "-d", "-t", std::string(sessionName) + ":", "-P", "-F", "#{window_id} #{pane_id}"};
    if (cwd)
        arguments.insert(arguments.end(), {"-c", *cwd});
    for (const std::string &variable : {"HERDR_PANE_ID=" + ids.paneID, "HERDR_SOCKET_PATH=" + m_options.socketPath,
                                        "HERDR_BIN_PATH=" + m_options.herdrLinkPath})
        arguments.insert(arguments.end(), {"-e", variable});
    for (const std::string &variable : environment)
        arguments.insert(arguments.end(), {"-e", variable});
    arguments.push_back("--");
    // tmux hands a lone argument to a shell; `env` keeps the program's name from being read as
    // shell text.
    if (command.size() == 1)
        arguments.insert(arguments.end(), {"/usr/bin/env", "--"});
    arguments.insert(arguments.end(), command.begin(), command.end());

    const TmuxOutput created = m_tmux.run(arguments, std::chrono::seconds(5), path);
    if (size)
        m_tmux.run({"set-option", "-t", std::string(sessionName), "default-size", "120x40"});
    std::istringstream printed(created.out);
    std::string windowID;
    std::string tmuxPaneID;
    printed >> windowID >> tmuxPaneID;
    if (!created.ok() || windowID.empty() || tmuxPaneID.empty()) {
        m_book.dropReserved(ids);
        return failure("tab_create_failed", "tmux could not create the tab: " + created.err);
    }

    const BookEvent event = m_book.addTab(ids, windowID, tmuxPaneID, label ? std::optional(*label) : std::nullopt,
                                          cwd ? std::optional(*cwd) : std::nullopt);
    if (focused) {
        m_tmux.run({"select-window", "-t", windowID});
        m_book.setFocused(ids.tabID, ids.paneID);
    }
    m_events.push(event.name, event.data);
    return {JSONValue::object({{"root_pane", m_book.paneJSON(ids.paneID)}, {"tab", m_book.tabJSON(ids.tabID)}}),
            std::nullopt};
}

TmuxHerdrServer::Reply TmuxHerdrServer::closeTab(const JSONValue &params)
{
    const std::string *tabID = stringMember(params, "tab_id");
    if (!tabID)
        return invalidParams("\"tab_id\" must be a string");
    const std::optional<BookTab> tab = m_book.tab(*tabID);
    if (!tab)
        return failure("tab_not_found", "tab not found: " + *tabID);
    m_tmux.run({"kill-window", "-t", tab->tmuxWindowID});
    pushAll(m_book.removeTab(*tabID, "pane_closed"));
    return ok();
}

TmuxHerdrServer::Reply TmuxHerdrServer::focus(const std::string &method, const JSONValue &params)
{
    if (method == "workspace.focus") {
        const std::string *workspace = stringMember(params, "workspace_id");
        if (!workspace)
            return invalidParams("\"workspace_id\" must be a string");
        if (*workspace != PaneBook::workspaceID)
            return failure("workspace_not_found", "workspace not found: " + *workspace);
        return ok();
    }
    if (method == "tab.focus") {
        const std::string *tabID = stringMember(params, "tab_id");
        if (!tabID)
            return invalidParams("\"tab_id\" must be a string");
        const std::optional<BookTab> tab = m_book.tab(*tabID);
        if (!tab)
            return failure("tab_not_found", "tab not found: " + *tabID);
        m_tmux.run({"select-window", "-t", tab->tmuxWindowID});
        for (const BookPane &pane : m_book.panes())
            if (pane.tabID == *tabID) {
                m_book.setFocused(*tabID, pane.paneID);
                break;
            }
        return ok();
    }
    const std::string *paneID = stringMember(params, "pane_id");
    if (!paneID)
        return invalidParams("\"pane_id\" must be a string");
    const std::optional<BookPane> pane = m_book.pane(*paneID);
    if (!pane)
        return failure("pane_not_found", "pane not found: " + *paneID);
    m_tmux.run({"select-pane", "-t", pane->tmuxPaneID});
    m_book.setFocused(pane->tabID, pane->paneID);
    return ok();
}

TmuxHerdrServer::Reply TmuxHerdrServer::reportAgent(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    const std::string *source = stringMember(params, "source");
    const std::string *agent = stringMember(params, "agent");
    const std::string *state = stringMember(params, "state");
    if (!paneID || !source || !agent || !state)
        return invalidParams("\"pane_id\", \"source\", \"agent\" and \"state\" must be strings");
    const std::optional<AgentStatus> status = reportedState(*state);
    if (!status)
        return invalidParams("unknown state: " + *state + " (idle, working, blocked or done)");
    pushAll(m_book.reportAgent(*paneID, *source, *agent, *status));
    return ok();
}

TmuxHerdrServer::Reply TmuxHerdrServer::reportMetadata(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    if (!paneID || !stringMember(params, "source"))
        return invalidParams("\"pane_id\" and \"source\" must be strings");
    std::map<std::string, std::string> tokens;
    if (const JSONValue *given = params.member("tokens"); given && !given->isNull()) {
        if (!given->objectValue())
            return invalidParams("\"tokens\" must be an object of strings");
        for (const auto &[key, value] : *given->objectValue()) {
            if (!value.stringValue())
                return invalidParams("\"tokens\" must be an object of strings");
            tokens[key] = *value.stringValue();
        }
    }
    std::vector<std::string> cleared;
    if (const JSONValue *given = params.member("clear_tokens"); given && !given->isNull()) {
        if (!given->arrayValue())
            return invalidParams("\"clear_tokens\" must be an array of strings");
        for (const JSONValue &key : *given->arrayValue()) {
            if (!key.stringValue())
                return invalidParams("\"clear_tokens\" must be an array of strings");
            cleared.push_back(*key.stringValue());
        }
    }
    pushAll(m_book.reportMetadata(*paneID, tokens, cleared));
    return ok();
}

TmuxHerdrServer::Reply TmuxHerdrServer::releaseAgent(const JSONValue &params)
{
    const std::string *paneID = stringMember(params, "pane_id");
    const std::string *source = stringMember(params, "source");
    const std::string *agent = stringMember(params, "agent");
    if (!paneID || !source || !agent)
        return invalidParams("\"pane_id\", \"source\" and \"agent\" must be strings");
    pushAll(m_book.releaseAgent(*paneID, *source, *agent));
    return ok();
}

} // namespace velquin::tmuxherdr
