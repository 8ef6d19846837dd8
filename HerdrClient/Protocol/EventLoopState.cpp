/*
 * Lets one thread end another's event loop: flag and connection pointer change under one mutex, so
 * a stop either finds the adopted connection or makes the next adopt() fail.
 */
#include "HerdrClient/Protocol/EventLoopState.h"

#include "HerdrClient/Protocol/SocketConnection.h"

namespace velquin {

void EventLoopState::stop()
{
    {
        const std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_connection)
            m_connection->shutdown();
    }
    // Outside the lock, since stop callbacks run inside this call.
    m_stopSource.request_stop();
}

bool EventLoopState::isStopped() const
{
    const std::lock_guard lock(m_lock);
    return m_stopped;
}

bool EventLoopState::adopt(SocketConnection &connection)
{
    const std::lock_guard lock(m_lock);
    if (m_stopped)
        return false;
    m_connection = &connection;
    return true;
}

void EventLoopState::release()
{
    const std::lock_guard lock(m_lock);
    m_connection = nullptr;
}

} // namespace velquin
