#pragma once

#include "EventHub.h"
#include "PaneBook.h"
#include "RequestLog.h"
#include "TmuxRunner.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquin::tmuxherdr {

struct ServerOptions {
    std::string socketPath;
    std::optional<std::string> readyFile;
    std::string shell = "/bin/sh";
    std::string tmuxPath = "tmux";
    std::string herdrLinkPath;  // the `herdr` name of this program, for HERDR_BIN_PATH
    std::string requestLogPath; // empty: no request log
    std::chrono::milliseconds screenPollInterval{75};
};

// A herdr server on a Unix socket whose panes are panes of a private tmux server. One request
// line per connection, one reply line; events.subscribe keeps its connection for event lines.
//
// Methods: ping, session.snapshot, pane.get, pane.read (sources visible, recent,
// recent_unwrapped, detection; "format" "ansi" keeps colours unless "strip_ansi"), pane.send_text,
// pane.send_keys (an unknown key name refuses the whole request with "invalid_key"),
// tab.create, tab.close, pane.focus, tab.focus, workspace.focus, events.subscribe.
// tab.create also takes "command" (the program and its arguments, instead of the shell) and "env"
// (more variables, PATH too, laid over the server's own) for tests; pane.terminal_title {pane_id}
// gives the title the pane's program last set, for tests that watch an agent's own state there.
// The pane report commands of the `herdr` name arrive as pane.report_agent {pane_id, source, agent,
// state}, pane.report_metadata {pane_id, source, tokens, clear_tokens} and pane.release_agent
// {pane_id, source, agent}.
// Events: pane_created, pane_agent_detected, pane_agent_status_changed, pane_closed (tab.close)
// and pane_exited (the pane's program ended).
class TmuxHerdrServer {
public:
    static constexpr std::size_t maxLineLength = 1024 * 1024;

    TmuxHerdrServer(ServerOptions options, std::string tmuxServerName);
    ~TmuxHerdrServer();
    TmuxHerdrServer(const TmuxHerdrServer &) = delete;
    TmuxHerdrServer &operator=(const TmuxHerdrServer &) = delete;

    // Starts the tmux server, listens and starts watching screens. Throws std::runtime_error.
    void start();
    // Closes every connection, ends the tmux server and removes the socket.
    void stop();

    // One request's answer: a result, or herdr's error code and message.
    struct Reply {
        JSONValue result;
        std::optional<ReportError> error;
    };
    Reply handle(const std::string &method, const JSONValue &params);

private:
    struct Connection;

    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    void serveSubscriber(Connection &connection, const JSONValue &params, const JSONValue &id, std::uint64_t logged);
    void watchScreens();
    void pushAll(const std::vector<BookEvent> &events);

    Reply read(const JSONValue &params);
    Reply terminalTitle(const JSONValue &params);
    Reply sendText(const JSONValue &params);
    Reply sendKeys(const JSONValue &params);
    Reply createTab(const JSONValue &params);
    Reply closeTab(const JSONValue &params);
    Reply focus(const std::string &method, const JSONValue &params);
    Reply reportAgent(const JSONValue &params);
    Reply reportMetadata(const JSONValue &params);
    Reply releaseAgent(const JSONValue &params);

    std::optional<std::string> capture(const std::string &tmuxPaneID, const std::vector<std::string> &flags) const;

    ServerOptions m_options;
    TmuxRunner m_tmux;
    PaneBook m_book;
    EventHub m_events;
    RequestLog m_requestLog;

    int m_listener = -1;
    int m_stopWake = -1;
    std::atomic<bool> m_stopping{false};
    bool m_tmuxStarted = false;
    std::string m_tmuxSocketPath; // tmux leaves its socket file behind when killed
    std::thread m_acceptThread;
    std::thread m_watchThread;
    std::mutex m_mutex;
    std::condition_variable m_stopChanged;
    std::vector<std::shared_ptr<Connection>> m_connections;
};

} // namespace velquin::tmuxherdr
