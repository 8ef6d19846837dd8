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

class QLocalServer;
class QLocalSocket;

namespace velquin {

// The automation driver's way in: a Unix socket carrying one JSON object per line,
// {"action":"…","argument":"…"}. Each line is handed to the handler on the main thread, one at a
// time in arrival order (also across connections), and once the handler returns the connection is
// answered {"ok":true}. A line longer than maxLineLength is answered
// {"ok":false,"error":"line too long"} and its connection closed. Only processes of our own user
// are served.
class UITestChannel final : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxLineLength = 65536;

    using Handler = std::function<void(const std::string &action, const std::string &argument)>;

    // Listens at `path`; a socket left there by an earlier run is replaced, anything else there is
    // refused. The folder's safety is the caller's to check. Gives nothing and sets `error` when
    // it cannot listen.
    static std::unique_ptr<UITestChannel> listen(const std::filesystem::path &path, Handler handler,
                                                 std::string &error);
    // Stops listening and removes the socket file.
    ~UITestChannel() override;

    const std::filesystem::path &path() const { return m_path; }

    // The action and argument of one line; a line that is not a JSON object, a missing member or a
    // member that is not a string counts as "".
    struct Command {
        std::string action;
        std::string argument;
    };
    static Command parse(const QByteArray &line);

private:
    UITestChannel(std::filesystem::path path, Handler handler);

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
    void read(QLocalSocket *socket);
    void forget(QLocalSocket *socket);
    void drain();
    static void reply(const QPointer<QLocalSocket> &socket, const QByteArray &line);

    std::filesystem::path m_path;
    Handler m_handler;
    QLocalServer *m_server = nullptr;
    std::unordered_map<QLocalSocket *, Connection> m_connections;
    std::deque<Pending> m_pending;
    bool m_draining = false;
};

} // namespace velquin
