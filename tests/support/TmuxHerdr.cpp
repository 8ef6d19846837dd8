/*
 * Runs a tmux-herdr process for a test and talks to it over its Unix socket in JSON lines. The
 * constructor makes a temp folder, spawns the program and polls for its ready file; stop() undoes
 * this and also serves as cleanup when starting fails. The pane helpers all go through request(),
 * which opens a fresh connection per call, so they share no stream state. A Subscriber instead
 * keeps one connection open and buffers what arrives between its calls.
 */
#include "support/TmuxHerdr.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char **environ;

namespace velquin::test {

namespace {

using namespace std::chrono_literals;

// The caller owns the returned descriptor and must close it. Every failure throws, so the result
// is never negative.
int connectTo(const std::string &socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // Reads wait with poll; a send must not hang on a stuck server either.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), std::min(socketPath.size() + 1, sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // close() may overwrite errno, so the reason is kept first.
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot connect to " + socketPath + ": " + std::strerror(error));
    }
    return fd;
}

// Takes one line out of `buffer`, reading more from `fd` while `deadline` allows.
std::optional<std::string> readLine(int fd, std::string &buffer, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // The buffer is searched before the clock is looked at, so a line that has already arrived
        // is returned even after the deadline. One read may bring several lines: with "a\nb"
        // buffered this returns "a" and leaves "b" for the next call.
        if (const auto newline = buffer.find('\n'); newline != std::string::npos) {
            std::string line = buffer.substr(0, newline);
            buffer.erase(0, newline + 1);
            return line;
        }
        // Worked out anew on each round, so interrupted waits and partial reads do not stretch the
        // total. The cast drops fractions, so less than a whole millisecond left counts as none.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[8192];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the server closed the stream. An unfinished line stays in `buffer`, where the
        // caller can still get at it.
        if (got <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace

std::string exchangeLine(const std::string &socketPath, const std::string &line)
{
    const int fd = connectTo(socketPath);
    // Closes the connection on every way out, the throw below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // A server that refuses an oversized line answers before it has read all of it.
    for (std::string_view rest = line; !rest.empty();) {
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A failed send only ends the loop, because the server's answer may already be waiting to
        // be read.
        if (sent <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string buffer;
    std::optional<std::string> reply = readLine(fd, buffer, std::chrono::steady_clock::now() + 10s);
    // Text without a closing newline still counts as the reply, whether the stream ended or the
    // ten seconds ran out. Only complete silence throws.
    if (!reply && !buffer.empty())
        return buffer;
    if (!reply)
        throw std::runtime_error("no reply from tmux-herdr");
    return *reply;
}

// The base class is built first, so `code` is still whole when the text is put together and is
// moved into the member only afterwards. Code "gone" with message "no pane" reads "gone: no pane".
TmuxHerdr::ReplyError::ReplyError(std::string code, std::string message)
    : std::runtime_error(code + ": " + message), code(std::move(code))
{
}

bool TmuxHerdr::tmuxAvailable()
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // With "/bin:/usr/bin" (13 characters) the first folder spans 0 to 4 and the second 5 to 13;
    // then `start` becomes 14 and the loop ends. The std::min turns a missing colon into the end
    // of the string. Empty entries are skipped.
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (end > start && ::access((folders.substr(start, end - start) + "/tmux").c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

TmuxHerdr::TmuxHerdr(std::map<std::string, std::string> environment, std::chrono::milliseconds readyLimit)
{
    char folder[] = "/tmp/vq-tmux-XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    m_folder = folder;
    m_socketPath = m_folder + "/h.sock";
    m_requestLogPath = m_folder + "/requests.log";
    // The program is told to use this path, and its appearance is what the wait below takes as the
    // sign of readiness.
    const std::string readyFile = m_folder + "/ready";

    // Ends with this process even when a test run is killed (the parent-death signal belongs to
    // the thread that starts it, so tests start it from their main thread).
    std::vector<std::string> argv{
        VELQUIN_TMUX_HERDR_PATH,    "--socket",      m_socketPath,    "--ready-file", readyFile, "--parent-pid",
        std::to_string(::getpid()), "--request-log", m_requestLogPath};
    // These pointers lead into the strings of `argv`, which must not be changed or resized before
    // the spawn. The same holds for `variables` and its pointers below. Both lists need the
    // closing null pointer.
    std::vector<char *> pointers;
    for (std::string &argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    std::vector<std::string> variables;
    // Inherited variables that the caller overrides are left out, so that no name appears twice
    // with two values. For "HOME=/root" the name compared is "HOME".
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (!environment.contains(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto &[name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char *> variablePointers;
    for (std::string &variable : variables)
        variablePointers.push_back(variable.data());
    variablePointers.push_back(nullptr);

    // Standard input and output go to /dev/null, while standard error stays that of the test
    // program, so the server's complaints show up in the test output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned =
        ::posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, pointers.data(), variablePointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno. The folder is removed here
    // because the destructor does not run for an object whose constructor throws.
    if (spawned != 0) {
        std::filesystem::remove_all(m_folder);
        throw std::runtime_error(std::string("cannot start tmux-herdr: ") + std::strerror(spawned));
    }

    bool exited = false;
    // Stops waiting early when the program dies, instead of using up the whole limit. Note that
    // `ready` is then true as well, which is why `exited` is tested separately below.
    const bool ready = waitUntil(
        [&] {
            int status = 0;
            exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            return exited || ::access(readyFile.c_str(), F_OK) == 0;
        },
        readyLimit);
    // waitpid has already reaped the process, and its number may be given to another one. Clearing
    // it keeps stop() from signalling a stranger.
    if (exited)
        m_pid = -1;
    if (!ready || exited) {
        // Called by hand, since the destructor will not run after the throw.
        stop();
        throw std::runtime_error(exited ? "tmux-herdr ended before it was ready" : "tmux-herdr was not ready in time");
    }
}

TmuxHerdr::~TmuxHerdr() { stop(); }

// The process is gone before its folder is removed, so it cannot write there any more. Each half
// clears its own marker, m_pid or m_folder, which makes a second call do nothing. Afterwards
// folder() is empty, while socketPath() still gives the old path.
void TmuxHerdr::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // Polling with WNOHANG both notices the end and reaps the process. Only when five seconds
        // pass without it does SIGKILL follow, and then a blocking wait.
        const bool ended = waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 5s);
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (!m_folder.empty()) {
        // The form with an error code is used because this runs in the destructor, where an
        // exception would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }
}

bool TmuxHerdr::waitUntil(const std::function<bool()> &reached, std::chrono::milliseconds limit)
{
    // The condition is checked before the deadline, so it is tried at least once even with a limit
    // of zero. A slow check is not cut short and can overrun the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (reached())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

std::string TmuxHerdr::exchange(const std::string &line) const { return exchangeLine(m_socketPath, line + '\n'); }

JSONValue TmuxHerdr::request(const std::string &method, JSONValue params) const
{
    // A fixed id is enough, as each connection carries a single request and a single reply.
    const std::string line =
        JSONValue::object({{"id", "1"}, {"method", method}, {"params", std::move(params)}}).serialized() + '\n';
    const JSONValue reply = JSONValue::parse(exchangeLine(m_socketPath, line));
    // An "error" member that is null counts as success.
    if (const JSONValue *error = reply.member("error"); error && !error->isNull()) {
        const JSONValue *code = error->member("code");
        const JSONValue *message = error->member("message");
        // An error without a readable code becomes "unknown", and one without a readable message
        // shows the whole error object, so the failure text still says something.
        throw ReplyError(code && code->stringValue() ? *code->stringValue() : "unknown",
                         message && message->stringValue() ? *message->stringValue() : error->serialized());
    }
    const JSONValue *result = reply.member("result");
    return result ? *result : JSONValue();
}

TmuxHerdr::Pane TmuxHerdr::createPane(std::vector<std::string> command, std::map<std::string, std::string> environment,
                                      const std::string &label, const std::optional<std::string> &cwd,
                                      std::optional<std::pair<int, int>> size) const
{
    // Options the caller leaves out are not sent at all, rather than sent empty. A size of {80,
    // 24} goes out as "cols" 80 and "rows" 24.
    JSONValue::Object params{{"label", label}};
    if (cwd)
        params.emplace("cwd", *cwd);
    if (size)
        params.emplace("size", JSONValue::object({{"cols", size->first}, {"rows", size->second}}));
    if (!command.empty()) {
        JSONValue::Array parts(command.begin(), command.end());
        params.emplace("command", JSONValue(std::move(parts)));
    }
    if (!environment.empty()) {
        JSONValue::Object variables;
        for (auto &[name, value] : environment)
            variables.emplace(name, value);
        params.emplace("env", JSONValue(std::move(variables)));
    }
    const JSONValue created = request("tab.create", JSONValue(std::move(params)));
    const JSONValue *tab = created.member("tab");
    const JSONValue *pane = created.member("root_pane");
    const JSONValue *tabID = tab ? tab->member("tab_id") : nullptr;
    const JSONValue *paneID = pane ? pane->member("pane_id") : nullptr;
    // Both ids must be there as strings, since the other helpers address the pane by them. The
    // server's answer goes into the message to show what came instead.
    if (!tabID || !tabID->stringValue() || !paneID || !paneID->stringValue())
        throw std::runtime_error("tab.create gave no tab or pane: " + created.serialized());
    return {*tabID->stringValue(), *paneID->stringValue()};
}

void TmuxHerdr::sendText(const std::string &paneID, const std::string &text) const
{
    request("pane.send_text", JSONValue::object({{"pane_id", paneID}, {"text", text}}));
}

void TmuxHerdr::sendKeys(const std::string &paneID, std::vector<std::string> keys) const
{
    JSONValue::Array names(keys.begin(), keys.end());
    request("pane.send_keys", JSONValue::object({{"keys", JSONValue(std::move(names))}, {"pane_id", paneID}}));
}

std::vector<TmuxHerdr::LoggedRequest> TmuxHerdr::requestLog() const
{
    std::vector<LoggedRequest> entries;
    std::ifstream file(m_requestLogPath, std::ios::binary);
    // Reads the file from its beginning on each call, so the result is the full list and not just
    // what is new. A log that cannot be opened gives an empty list.
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    // A line still being written has no newline yet; it is left for the next read.
    for (std::size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
        const JSONValue line = JSONValue::parse(std::string_view(content).substr(start, end - start));
        start = end + 1;
        // Members missing from the line keep their defaults: seq 0, an empty method and no
        // closedStream.
        LoggedRequest entry;
        if (const JSONValue *seq = line.member("seq"); seq && seq->intValue())
            entry.seq = static_cast<std::uint64_t>(*seq->intValue());
        if (const JSONValue *method = line.member("method"); method && method->stringValue())
            entry.method = *method->stringValue();
        if (const JSONValue *params = line.member("params"))
            entry.params = *params;
        if (const JSONValue *closed = line.member("closed"); closed && closed->intValue())
            entry.closedStream = static_cast<std::uint64_t>(*closed->intValue());
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string TmuxHerdr::screen(const std::string &paneID) const
{
    // A refused request throws ReplyError; a reply that lacks the text gives an empty string,
    // which looks the same as a blank screen.
    const JSONValue read =
        request("pane.read", JSONValue::object({{"format", "text"}, {"pane_id", paneID}, {"source", "visible"}}));
    const JSONValue *inner = read.member("read");
    const JSONValue *text = inner ? inner->member("text") : nullptr;
    return text && text->stringValue() ? *text->stringValue() : std::string();
}

std::string TmuxHerdr::terminalTitle(const std::string &paneID) const
{
    const JSONValue shown = request("pane.terminal_title", JSONValue::object({{"pane_id", paneID}}));
    const JSONValue *title = shown.member("title");
    return title && title->stringValue() ? *title->stringValue() : std::string();
}

std::string TmuxHerdr::screenWithEscapes(const std::string &paneID) const
{
    const JSONValue read =
        request("pane.read", JSONValue::object({{"format", "ansi"}, {"pane_id", paneID}, {"source", "visible"}}));
    const JSONValue *inner = read.member("read");
    const JSONValue *text = inner ? inner->member("text") : nullptr;
    return text && text->stringValue() ? *text->stringValue() : std::string();
}

std::optional<JSONValue> TmuxHerdr::snapshotPane(const std::string &paneID) const
{
    const JSONValue result = request("session.snapshot", JSONValue::object({}));
    const JSONValue *snapshot = result.member("snapshot");
    const JSONValue *panes = snapshot ? snapshot->member("panes") : nullptr;
    // A snapshot without a pane list and a list without this pane give the same answer: nothing.
    if (!panes || !panes->arrayValue())
        return std::nullopt;
    for (const JSONValue &pane : *panes->arrayValue())
        if (const JSONValue *id = pane.member("pane_id"); id && id->stringValue() && *id->stringValue() == paneID)
            return pane;
    return std::nullopt;
}

bool TmuxHerdr::waitForScreen(const std::string &paneID, const std::string &text, std::chrono::milliseconds limit) const
{
    return waitUntil(
        [&] {
            try {
                return screen(paneID).find(text) != std::string::npos;
            } catch (const std::exception &) {
                // A failed request counts as "not yet", so waiting may begin before the pane can
                // be read. A pane that never turns up therefore ends in false, not in an
                // exception. One attempt can itself wait ten seconds for a reply and so outlast
                // `limit`.
                return false;
            }
        },
        limit);
}

TmuxHerdr::Subscriber::Subscriber(const std::string &socketPath, JSONValue subscriptions) : m_fd(connectTo(socketPath))
{
    const std::string line =
        JSONValue::object({{"id", "sub"},
                           {"method", "events.subscribe"},
                           {"params", JSONValue::object({{"subscriptions", std::move(subscriptions)}})}})
            .serialized() +
        '\n';
    // The line is sent in one go, and a partial send counts as failure. The descriptor is closed
    // by hand before the throw, as the destructor will not run.
    if (::send(m_fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(m_fd);
        throw std::runtime_error("cannot send the subscription");
    }
    // Reads into the member buffer, so events that arrive together with the reply are kept for
    // next().
    const std::optional<std::string> reply = readLine(m_fd, m_buffer, std::chrono::steady_clock::now() + 10s);
    if (!reply || !JSONValue::parse(*reply).member("result")) {
        ::close(m_fd);
        throw std::runtime_error("subscription refused: " + reply.value_or("no reply"));
    }
}

TmuxHerdr::Subscriber::~Subscriber() { ::close(m_fd); }

std::optional<JSONValue> TmuxHerdr::Subscriber::next(std::chrono::milliseconds limit)
{
    // When time runs out in the middle of a line, the part received stays in m_buffer and a later
    // call completes it.
    const std::optional<std::string> line = readLine(m_fd, m_buffer, std::chrono::steady_clock::now() + limit);
    if (!line)
        return std::nullopt;
    return JSONValue::parse(*line);
}

std::string printable(const std::string &bytes)
{
    std::string shown;
    // The bytes are taken as unsigned, so that 0x80 and above do not turn negative and print as
    // long hex numbers. An escape byte followed by "[A" comes out as "\x1b[A".
    for (const unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

} // namespace velquin::test
