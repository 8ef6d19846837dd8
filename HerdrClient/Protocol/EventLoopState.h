#pragma once

#include <mutex>
#include <stop_token>

namespace velquin {

class SocketConnection;

// What one event stream's loop and whoever stops it share. stop() only shuts the current
// connection down; the loop thread, which owns the descriptor, closes it after release(). So a
// descriptor number is never touched after its close, when another connection may already reuse it.
class EventLoopState {
public:
    // Any thread, any number of times: sets the stopped flag, shuts the current connection down
    // (a blocked read or write returns at once) and ends a back-off sleep.
    void stop();
    bool isStopped() const;

    // Loop thread. Makes `connection` the current one; false (and nothing kept) when already stopped.
    bool adopt(SocketConnection &connection);
    // Loop thread. Forgets the current connection, so its owner may close it.
    void release();

    // Stopped together with the flag; back-off sleeps wait on it.
    std::stop_token stopToken() const { return m_stopSource.get_token(); }

private:
    mutable std::mutex m_lock;
    bool m_stopped = false;
    SocketConnection *m_connection = nullptr;
    std::stop_source m_stopSource;
};

} // namespace velquin
