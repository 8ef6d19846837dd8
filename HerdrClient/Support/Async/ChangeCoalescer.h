#pragma once

#include <QObject>

#include <functional>

namespace velquin {

// Folds every change notice of one event-loop turn into one call of `work`, made later from the
// event loop and never inline, so a notice never re-enters whoever raised it. Owned by `context`
// (a member of it): a call still queued when the context goes is dropped with it.
class ChangeCoalescer final {
public:
    ChangeCoalescer(QObject *context, std::function<void()> work);
    ChangeCoalescer(const ChangeCoalescer &) = delete;
    ChangeCoalescer &operator=(const ChangeCoalescer &) = delete;

    // Queues the call unless one is already queued.
    void schedule();
    bool isScheduled() const { return m_scheduled; }

private:
    QObject *m_context;
    std::function<void()> m_work;
    bool m_scheduled = false;
};

} // namespace velquin
