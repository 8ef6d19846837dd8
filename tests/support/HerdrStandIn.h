#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

namespace velquin::test {

// An in-process herdr server for tests. It listens on a Unix socket in a private folder under /tmp
// and on 127.0.0.1 (a free port) at once, and serves every connection on a thread of its own, so any
// number of requests and subscriptions run in parallel and the test's thread never waits on it
// unless it calls one of the wait helpers.
//
// Wire: each connection carries one request line {"id","method","params"} and gets one reply line,
// {"id":<the request's id>,"result":...} or {"id":...,"error":{"code":...,"message":...}}, after which
// the stand-in shuts its sending side and closes once the peer has closed. An events.subscribe
// connection stays open after its reply and receives event lines {"data":{...},"event":"name"}.
// Request lines longer than maxLineLength, or nested deeper than JSONValue::maxDepth, are refused
// with an error reply ("line_too_long", "invalid_request").
//
// Built-in answers (all overridable per method through setHandler / setErrorReply):
//   ping               -> {"protocol":16,"version":"0.7.4"}
//   session.snapshot   -> {"snapshot":<the scripted snapshot>}; by default the empty snapshot
//                         {"agents":[],"panes":[],"tabs":[],"workspaces":[]}
//   pane.get           -> {"pane":<first pane of the snapshot with that "pane_id">}
//                         or error "pane_not_found" ("pane not found: <id>")
//   pane.read          -> {"read":{"format","pane_id","source","text"}}: the text scripted for the
//                         pane, "source" and "format" ("text" when not given); without one for that
//                         format, the same source in another format (the reply names the format used);
//                         without any for that source, the empty text. "lines" (when given) keeps the
//                         last that many lines. A pane that is neither in the snapshot nor has a text
//                         gives error "pane_not_found".
//   pane.send_text     -> {"ok":true}; needs string "pane_id" and "text"
//   pane.send_keys     -> {"ok":true}; needs string "pane_id" and an array of strings "keys"
//   pane.focus         -> {"ok":true}; needs string "pane_id"
//   tab.focus          -> {"ok":true}; needs string "tab_id"
//   workspace.focus    -> {"ok":true}; needs string "workspace_id"
//   tab.create         -> {"root_pane":{"pane_id":"standin-pane-N"},"tab":{"tab_id":"standin-tab-N"}}
//                         (N counts from 1; "label" and "workspace_id" are echoed into "tab" when given)
//   tab.close          -> {"ok":true}; needs string "tab_id"
//   events.subscribe   -> {"subscribed":<number of subscriptions>}; needs "subscriptions", an array
//                         of objects with string "type" and optional string "pane_id"
//   anything else      -> error "unknown_method" ("unknown method: <method>")
// Missing or mistyped parameters give error "invalid_params". The send, focus, create and close
// methods change nothing in the snapshot; they are only recorded (see receivedRequests).
//
// Events: herdr subscribes by type with dots ("pane.agent_status_changed") and names its events
// with underscores ("pane_agent_status_changed"). An event reaches a subscriber when one of its
// subscriptions has a type that, with every "." read as "_", equals the event name and, when that
// subscription has a "pane_id", the event's pane id (data "pane_id", else data "pane"."pane_id")
// equals it. Events pushed while nobody matching is subscribed are dropped, as herdr does.
//
// Everything here is thread-safe. Handlers run on the connection's thread, without the stand-in's
// lock held; they must not call stop(), restart() or dropAllConnections().
class HerdrStandIn {
public:
    static constexpr std::size_t maxLineLength = 1024 * 1024;

    enum class Transport { unixSocket, loopbackTCP };

    // What a handler answers. Implicitly built from a JSONValue, which becomes the result.
    class Reply {
    public:
        enum class Kind { result, error, rawResult, line, bytes, none };

        Reply(JSONValue result) : m_kind(Kind::result), m_value(std::move(result)) {}

        static Reply result(JSONValue value) { return Reply(std::move(value)); }
        // {"id":...,"error":{"code":code,"message":message}}
        static Reply error(std::string code, std::string message);
        // {"id":...,"error":<value as given>}: a bare string, an object without "code", null, ...
        static Reply errorValue(JSONValue error);
        // {"id":...,"result":<jsonText written verbatim, never parsed>}: deep nesting, odd numbers.
        static Reply rawResult(std::string jsonText);
        // The exact line (a newline is appended): wrong ids, arrays, numbers, text that is not JSON.
        static Reply line(std::string text);
        // The exact bytes, nothing appended; the connection is closed right after.
        static Reply bytes(std::string bytes);
        // Close the connection without writing anything.
        static Reply none();

        Kind kind() const { return m_kind; }
        const JSONValue &value() const { return m_value; }
        const std::string &text() const { return m_text; }

    private:
        Reply(Kind kind, JSONValue value, std::string text)
            : m_kind(kind), m_value(std::move(value)), m_text(std::move(text))
        {
        }
        Kind m_kind;
        JSONValue m_value;
        std::string m_text;
    };

    // Receives the request's "params" (JSON null when the request has none).
    using Handler = std::function<Reply(const JSONValue &params)>;

    // One parsed request line, in arrival order.
    struct ReceivedRequest {
        JSONValue id;
        std::string method;
        JSONValue params;
        Transport transport;
    };

    // Starts listening at once on <mkdtemp /tmp/vq-XXXXXX>/h.sock and on 127.0.0.1:<free port>.
    // Throws std::runtime_error when either cannot be set up.
    HerdrStandIn();
    // Drops every connection, joins every thread, removes the socket and its folder.
    ~HerdrStandIn();
    HerdrStandIn(const HerdrStandIn &) = delete;
    HerdrStandIn &operator=(const HerdrStandIn &) = delete;

    std::string socketPath() const;
    std::uint16_t tcpPort() const;

    // --- scripting -------------------------------------------------------------------------
    void setSnapshot(JSONValue snapshot);
    JSONValue snapshot() const;
    void setPaneText(std::string paneID, std::string source, std::string text, std::string format = "text");
    // Replaces the built-in answer of one method; an error reply set for it still wins. A handler
    // for events.subscribe whose reply is a result, raw result or line keeps the connection as a
    // subscriber with the subscriptions of its params; any other reply ends it.
    void setHandler(std::string method, Handler handler);
    void clearHandler(const std::string &method);
    // Every request of that method (events.subscribe included) is answered with this error.
    void setErrorReply(std::string method, std::string code, std::string message);
    void clearErrorReply(const std::string &method);
    // Queues the event line for every live subscriber with a matching subscription and returns how
    // many that were. The line follows the subscriber's reply and earlier pushes, in order.
    std::size_t pushEvent(std::string event, JSONValue data);
    // Answers every later events.subscribe with {"id":<id>,"error":error} and closes the connection.
    void rejectSubscriptions(JSONValue error);
    void acceptSubscriptions();

    // --- records -------------------------------------------------------------------------
    // Every line received on any connection, exact bytes without the newline, in arrival order. A
    // trailing piece without a newline counts as a line when the peer closes after it.
    std::vector<std::string> receivedLines() const;
    std::vector<ReceivedRequest> receivedRequests() const;
    std::vector<ReceivedRequest> receivedRequests(std::string_view method) const;
    std::size_t acceptedConnections() const;
    std::size_t acceptedConnections(Transport transport) const;
    std::size_t subscriberCount() const;
    // Connections accepted and not yet closed.
    std::size_t openConnections() const;
    // CPU time spent so far by the stand-in's own threads, ended ones included, so a benchmark can
    // tell the app's share of the process's CPU time from ours. Not while stop() or restart() runs.
    std::chrono::nanoseconds threadCPUTime() const;

    // Each blocks the caller until the count is reached (at least `count`) or `limit` passes;
    // returns whether it was reached. They never sleep blindly: a condition variable wakes them.
    bool waitForSubscribers(std::size_t count, std::chrono::milliseconds limit);
    bool waitForNoSubscribers(std::chrono::milliseconds limit);
    bool waitForAcceptedConnections(std::size_t count, std::chrono::milliseconds limit);
    bool waitForReceivedLines(std::size_t count, std::chrono::milliseconds limit);
    // Until at most `count` connections are open.
    bool waitForOpenConnectionsAtMost(std::size_t count, std::chrono::milliseconds limit);

    // --- faults (each stays on until switched off; they apply to every reply, the reply to
    // events.subscribe included, but never to pushed event lines) -------------------------
    // Read the request, then close without writing.
    void closeWithoutReply(bool on);
    // Read the request and write nothing until the peer closes, or dropAllConnections() or stop()
    // closes the connection.
    void neverReply(bool on);
    // The same for requests of that one method only.
    void neverReply(std::string method, bool on);
    // Write the reply without its newline, then close.
    void replyWithoutNewline(bool on);
    // Write each reply in three pieces with short pauses between them.
    void splitReplies(bool on);
    // Write each reply one byte at a time, `interval` apart (zero switches it off): a server that
    // is never silent for long yet never finishes.
    void dripReplies(std::chrono::milliseconds interval);
    // The next reply (one only) goes out in the same write as `extraLine` + "\n" after it.
    void mergeNextReplyWithExtraLine(std::string extraLine);
    // Wait this long before each reply (a drop or stop ends the wait and the connection).
    void setReplyDelay(std::chrono::milliseconds delay);
    // Queues the exact bytes for every live subscriber, whatever its subscriptions.
    void sendRawToSubscribers(std::string bytes);
    // Queues `count` bytes of "x" without a newline for every live subscriber.
    void sendOversizeToSubscribers(std::size_t count);
    // Answers `method` with `count` bytes of "x" without a newline, then closes.
    void setOversizeReply(std::string method, std::size_t count);
    // Answers `method` with {"id":<id>,"result":<`depth` nested arrays>}.
    void setDeeplyNestedReply(std::string method, std::size_t depth);
    // `depth` nested arrays: "[[...]]".
    static std::string deeplyNestedJSON(std::size_t depth);

    // Stops listening and closes every connection (queued event lines are written first, for at
    // most a second); the socket file goes away, the folder stays. Scripts and records are kept.
    void stop();
    // Listens again on the same path and the same TCP port. Throws std::runtime_error on failure.
    void restart();
    // Closes every open connection (queued event lines are written first, for at most a second)
    // and returns once their threads have ended; listening goes on.
    void dropAllConnections();

private:
    struct Connection;
    struct Subscription {
        std::string type;
        std::optional<std::string> paneID;
    };

    void startListening();
    void stopListening();
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    bool readLine(Connection &connection, std::string &buffer, std::string &line);
    void recordLine(const std::string &line);
    Reply answer(const ReceivedRequest &request, bool &subscribes, std::vector<Subscription> &subscriptions);
    Reply builtInAnswer(const ReceivedRequest &request, std::vector<Subscription> &subscriptions);
    std::string replyLine(const JSONValue &id, const Reply &reply) const;
    bool sendReply(Connection &connection, std::string bytes, bool appendNewline);
    bool sendAll(Connection &connection, std::string_view bytes);
    bool pause(Connection &connection, std::chrono::milliseconds duration);
    void subscriberLoop(Connection &connection, std::string &buffer);
    void holdSilently(Connection &connection, std::string &buffer);
    bool recordUntilWoken(Connection &connection, std::string &buffer);
    void waitForQueuedEvents(std::chrono::milliseconds limit);
    void closeConnections();
    void finish(Connection &connection);
    void reapFinished();
    void queueForSubscribers(const std::string &bytes, const std::function<bool(const Connection &)> &wanted);
    bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()> &reached);
    // Under m_mutex.
    std::size_t countOpenConnections() const;

    std::string m_folder;
    std::string m_socketPath;
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;

    // Listening (guarded by m_mutex except the descriptors, which only start/stop touch).
    int m_unixListener = -1;
    int m_tcpListener = -1;
    int m_acceptWake = -1;
    bool m_acceptStopping = false;
    std::thread m_acceptThread;
    bool m_acceptRunning = false;
    std::thread::native_handle_type m_acceptHandle{};
    bool m_listening = false;
    // CPU time of the threads that have ended their work.
    std::chrono::nanoseconds m_endedThreadsCPU{0};

    std::vector<std::shared_ptr<Connection>> m_connections;

    // Script.
    JSONValue m_snapshot;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> m_paneTexts;
    std::map<std::string, Handler, std::less<>> m_handlers;
    std::map<std::string, JSONValue, std::less<>> m_errorReplies;
    std::optional<JSONValue> m_subscriptionRejection;
    std::size_t m_createdTabs = 0;

    // Faults.
    bool m_closeWithoutReply = false;
    bool m_neverReply = false;
    std::set<std::string, std::less<>> m_neverReplyMethods;
    bool m_replyWithoutNewline = false;
    bool m_splitReplies = false;
    std::chrono::milliseconds m_dripInterval{0};
    std::optional<std::string> m_mergeExtraLine;
    std::chrono::milliseconds m_replyDelay{0};

    // Records.
    std::vector<std::string> m_receivedLines;
    std::vector<ReceivedRequest> m_receivedRequests;
    std::size_t m_acceptedUnix = 0;
    std::size_t m_acceptedTCP = 0;
};

// Readable names for parameterised tests over both transports.
inline void PrintTo(HerdrStandIn::Transport transport, std::ostream *out)
{
    *out << (transport == HerdrStandIn::Transport::unixSocket ? "unixSocket" : "loopbackTCP");
}

} // namespace velquin::test
