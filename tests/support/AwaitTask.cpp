#include "support/AwaitTask.h"

#include <QCoreApplication>

namespace velquin::test {

void processPendingEvents()
{
    // Queued calls can queue more calls; a few rounds settle every chain the tests build.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace velquin::test
