#pragma once

#include "support/FileContent.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin::test {

// The tmux-herdr program (a herdr server whose panes are real terminal programs in a private tmux
// server), run for one test: started in a private temp folder, ready when the constructor returns,
// stopped (its tmux server with it) and the folder removed when the object goes. It also stops
// when the thread that made the object ends (tmux-herdr's --parent-pid), so a killed test run
// leaves nothing running.
class TmuxHerdr {
public:
    // An error reply of the server.
    struct ReplyError : std::runtime_error {
        ReplyError(std::string code, std::string message);
        std::string code;
    };

    struct Pane {
        std::string tabID;
        std::string paneID;
    };

    // An events.subscribe connection, subscribed once the constructor returns.
    class Subscriber {
    public:
        Subscriber(const std::string &socketPath, JSONValue subscriptions); // throws std::runtime_error
        ~Subscriber();
        Subscriber(const Subscriber &) = delete;
        Subscriber &operator=(const Subscriber &) = delete;
        // The next event line, parsed; nothing when none came within `limit` or the server closed.
        std::optional<JSONValue> next(std::chrono::milliseconds limit = std::chrono::seconds(5));

    private:
        int m_fd = -1;
        std::string m_buffer;
    };

    // Whether a tmux program is on PATH; tests skip without one.
    static bool tmuxAvailable();

    // Throws std::runtime_error when the program does not come up within `readyLimit`. The
    // program, its tmux server and so every pane get this process's environment with
    // `environment` laid over it.
    explicit TmuxHerdr(std::map<std::string, std::string> environment = {},
                       std::chrono::milliseconds readyLimit = std::chrono::seconds(10));
    ~TmuxHerdr();
    TmuxHerdr(const TmuxHerdr &) = delete;
    TmuxHerdr &operator=(const TmuxHerdr &) = delete;

    const std::string &socketPath() const { return m_socketPath; }
    // A private folder for the test's own files; removed with the object.
    const std::string &folder() const { return m_folder; }

    // Sends `line` (a newline is added) on a connection of its own and returns the reply line.
    std::string exchange(const std::string &line) const;
    // One request over a connection of its own; the reply's result, or ReplyError.
    JSONValue request(const std::string &method, JSONValue params) const;

    // A new tab labelled `label` whose pane runs `command` (the shell when empty) with
    // `environment` added to the herdr pane variables, in `cwd` when given, on a terminal of `size`
    // (columns, rows) when given.
    Pane createPane(std::vector<std::string> command = {}, std::map<std::string, std::string> environment = {},
                    const std::string &label = "test", const std::optional<std::string> &cwd = std::nullopt,
                    std::optional<std::pair<int, int>> size = std::nullopt) const;
    // The pane's visible screen with its colours and attributes as terminal escapes.
    std::string screenWithEscapes(const std::string &paneID) const;
    void sendText(const std::string &paneID, const std::string &text) const;
    void sendKeys(const std::string &paneID, std::vector<std::string> keys) const;
    // The pane's plain visible screen.
    std::string screen(const std::string &paneID) const;
    // The title the pane's program last set (test-only; herdr's pane record is not changed by it).
    std::string terminalTitle(const std::string &paneID) const;
    // The pane's record in the session snapshot; nothing when it is not there.
    std::optional<JSONValue> snapshotPane(const std::string &paneID) const;

    // Polls the screen until it contains `text`; returns whether it did within `limit`.
    bool waitForScreen(const std::string &paneID, const std::string &text,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Polls `reached` every 20 ms until it holds or `limit` passes.
    static bool waitUntil(const std::function<bool()> &reached,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

    // One line of the server's request log, in arrival order: a request (`method` and `params`), or
    // the end of an event stream by its client (`closedStream`: the seq of its events.subscribe).
    struct LoggedRequest {
        std::uint64_t seq = 0;
        std::string method;
        JSONValue params;
        std::optional<std::uint64_t> closedStream;
    };
    // Every request the server has received so far, this class's own included.
    std::vector<LoggedRequest> requestLog() const;

    // Ends the program (SIGTERM, then SIGKILL after a few seconds) and waits for it; idempotent.
    void stop();

private:
    std::string m_folder;
    std::string m_socketPath;
    std::string m_requestLogPath;
    pid_t m_pid = -1;
};

// Sends `line` (with its newline) to the herdr socket at `socketPath` on a connection of its own
// and returns the reply line. Throws std::runtime_error.
std::string exchangeLine(const std::string &socketPath, const std::string &line);

// Bytes as printable ASCII, everything else as \xNN, for failure messages about raw key bytes.
std::string printable(const std::string &bytes);

} // namespace velquin::test
