#include "HerdrClient/Support/Async/ChangeCoalescer.h"

#include <QMetaObject>

#include <utility>

namespace velquin {

ChangeCoalescer::ChangeCoalescer(QObject *context, std::function<void()> work)
    : m_context(context), m_work(std::move(work))
{
}

void ChangeCoalescer::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            // Cleared first: the work may raise new changes, which belong to the next turn.
            m_scheduled = false;
            m_work();
        },
        Qt::QueuedConnection);
}

} // namespace velquin
