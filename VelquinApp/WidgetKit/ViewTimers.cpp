#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QTimer>

namespace velquin {

QtViewTimers::~QtViewTimers()
{
    for (auto &[id, timer] : m_timers)
        delete timer;
}

ViewTimers::CallID QtViewTimers::after(std::chrono::milliseconds delay, std::function<void()> call)
{
    const CallID id = m_next++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(delay);
    connect(timer, &QTimer::timeout, this, [this, id, call = std::move(call)] {
        // The call may schedule or cancel others; drop our entry first.
        if (auto found = m_timers.find(id); found != m_timers.end()) {
            found->second->deleteLater();
            m_timers.erase(found);
        }
        call();
    });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

void QtViewTimers::cancel(CallID call)
{
    if (auto found = m_timers.find(call); found != m_timers.end()) {
        found->second->stop();
        found->second->deleteLater();
        m_timers.erase(found);
    }
}

} // namespace velquin
