// Change notices of one event-loop turn fold into one later call that never runs inside the notice.
#include "HerdrClient/Support/Async/ChangeCoalescer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>

namespace velquin {
namespace {

void nextTurn() { QCoreApplication::processEvents(); }

TEST(ChangeCoalescer, ManyNoticesInOneTurnGiveOneLaterCall)
{
    QObject context;
    int calls = 0;
    ChangeCoalescer coalescer(&context, [&] { ++calls; });
    for (int notice = 0; notice < 10; ++notice)
        coalescer.schedule();
    EXPECT_EQ(calls, 0) << "never inside the notice";
    EXPECT_TRUE(coalescer.isScheduled());
    nextTurn();
    EXPECT_EQ(calls, 1);
    nextTurn();
    EXPECT_EQ(calls, 1);
}

TEST(ChangeCoalescer, ANoticeRaisedByTheWorkBelongsToTheNextTurn)
{
    QObject context;
    int calls = 0;
    // The pointer is declared before the object exists so that the callback can capture it by
    // reference and call schedule on the very coalescer that is running it.
    std::unique_ptr<ChangeCoalescer> coalescer;
    coalescer = std::make_unique<ChangeCoalescer>(&context, [&] {
        if (++calls == 1)
            coalescer->schedule();
    });
    coalescer->schedule();
    // One turn must yield one call: were the nested notice served at once, calls would already be
    // 2 here.
    nextTurn();
    EXPECT_EQ(calls, 1);
    nextTurn();
    EXPECT_EQ(calls, 2);
}

TEST(ChangeCoalescer, ACallStillQueuedGoesWithItsContext)
{
    int calls = 0;
    {
        QObject context;
        // Both locals die at the end of this block with the call still queued, while calls lives
        // outside it and can be read afterwards.
        ChangeCoalescer coalescer(&context, [&] { ++calls; });
        coalescer.schedule();
    }
    nextTurn();
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace velquin
