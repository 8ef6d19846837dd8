#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace velquin {

// The automation driver's way in: a Unix socket carrying one JSON object per line,
// {"action":"…","argument":"…"}. Each line is handed to the handler on the main thread, one at a
// time in arrival order (also across connections), and once the handler returns the connection is
// answered {"ok":true}, or {"ok":false,"error":"…"} with the sentence of a command that could not
// act. A line longer than maxLineLength is answered
// {"ok":false,"error":"line too long"} and its connection closed. Only processes of our own user
// are served, at most maxConnections at once: one more is answered
// {"ok":false,"error":"too many connections"} and closed, so a runaway driver cannot use up the
// app's descriptors. A client whose connection would leave the process fewer than
// reservedDescriptors free descriptors (counted, whoever holds them), or that waits while the
// process has none, is answered {"ok":false,"error":"out of file descriptors"} and closed, so the
// app keeps descriptors for its own work; the socket keeps listening and serves again once
// descriptors are free.
class UITestChannel final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxLineLength = 65536;
    static constexpr std::size_t maxConnections = 16;
    // What the app opens on its own at once beyond what it holds: a child's pipes while herdr runs,
    // herdr requests in flight, a wake-up descriptor for each worker thread that starts (GLib and Qt
    // abort when they cannot make one), files being written.
    static constexpr int reservedDescriptors = 16;

    // Gives the sentence saying why the command could not act; none when it did.
    using Handler = std::function<std::optional<std::string>(const std::string &action, const std::string &argument)>;

    // Listens at `path`; a socket left there by an earlier run is replaced, anything else there is
    // refused. The folder's safety is the caller's to check. Gives nothing and sets `error` when
    // it cannot listen.
    static std::unique_ptr<UITestChannel> listen(const std::filesystem::path &path, Handler handler,
                                                 std::string &error);
    // Stops listening and removes the socket file, when it is still ours.
    ~UITestChannel() override;

    const std::filesystem::path &path() const { return m_path; }
    // Clients being served now.
    std::size_t connectionCount() const { return m_connections.size(); }

    // The action and argument of one line; a line that is not a JSON object, a missing member or a
    // member that is not a string counts as "".
    struct Command {
        std::string action;
        std::string argument;
    };
    static Command parse(const QByteArray &line);

private:
    UITestChannel(std::filesystem::path path, Handler handler, int listener);

    struct Connection {
        QByteArray buffer;
        // An over-long line was seen: nothing more is read from it.
        bool closing = false;
    };
    struct Pending {
        QPointer<QLocalSocket> socket;
        // None for an over-long line.
        std::optional<QByteArray> line;
    };

    void accept();
    // Answers a client that is not taken and closes it.
    static void refuse(int descriptor, const QByteArray &line);
    // Out of descriptors with no spare one: waits in the backlog until a retry or a closed
    // connection frees one.
    void pauseAccepting();
    void resumeAccepting();
    void read(QLocalSocket *socket);
    void forget(QLocalSocket *socket);
    void drain();
    static void reply(const QPointer<QLocalSocket> &socket, const QByteArray &line);

    std::filesystem::path m_path;
    Handler m_handler;
    int m_listener = -1;
    // Identifies our socket file, so that the destructor removes no other.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    // Held so that, out of descriptors, one can be freed to answer a waiting client.
    int m_spare = -1;
    QSocketNotifier *m_acceptNotifier = nullptr;
    QTimer *m_acceptRetry = nullptr;
    bool m_outOfDescriptorsNoted = false;
    std::unordered_map<QLocalSocket *, Connection> m_connections;
    std::deque<Pending> m_pending;
    bool m_draining = false;
};

} // namespace velquin
