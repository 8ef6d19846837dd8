/*
 * Runs coroutine tasks, stoppable sleeps, detached tasks and a cross-thread queue on a Qt event
 * loop. Where a test still holds the task, test::awaitTask runs it and hands back its result or
 * its exception; where the task was dropped or detached, the test turns the event loop itself.
 * TimerSleeper waits in real time, FakeSleeper in virtual time that moves on advance(). The
 * coroutines take sleepers as plain pointers, so a sleeper has to outlive the tasks that sleep on
 * it.
 */
#include "HerdrClient/Support/Async/AsyncQueue.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "support/AwaitTask.h"
#include "support/FakeSleeper.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace velquin {
namespace {

// The shared pointer is copied into the coroutine's frame, so the target stays valid whatever the
// caller does with the Task. It reads 0 until the sleep is over, then 1 for a full sleep or -1 for
// a stopped one.
Task<> setAfterSleep(Sleeper *sleeper, std::shared_ptr<int> target)
{
    std::stop_source never;
    const bool slept = co_await sleeper->sleep(10ms, never.get_token());
    *target = slept ? 1 : -1;
}

TEST(AsyncKit, DroppedTaskStillRunsToCompletion)
{
    TimerSleeper sleeper;
    auto target = std::make_shared<int>(0);
    (void)setAfterSleep(&sleeper, target); // the Task is destroyed here, suspended
    // Still 0, because the sleep needs the event loop, which has not run yet.
    EXPECT_EQ(*target, 0);
    QEventLoop loop;
    QTimer::singleShot(5s, &loop, &QEventLoop::quit);
    while (*target == 0 && loop.processEvents(QEventLoop::WaitForMoreEvents)) {
    }
    EXPECT_EQ(*target, 1);
}

int blockingWork(int input)
{
    QThread::msleep(20);
    return input * 2;
}

Task<bool> resumesOnMainThread(QThreadPool *pool)
{
    QFuture<int> future = QtConcurrent::run(pool, &blockingWork, 21);
    // The work ends on a pool thread, but the code after the await must be back on the main
    // thread; the result checks this together with 21 * 2 = 42.
    const int result = co_await future;
    co_return result == 42 && QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST(AsyncKit, ConcurrentRunResumesOnMainThread)
{
    QThreadPool pool;
    EXPECT_TRUE(test::awaitTask(resumesOnMainThread(&pool)));
}

// The token is taken by value and so lives in the frame across the suspension. The result is false
// when a stop ended the sleep.
Task<bool> sleepFor(Sleeper *sleeper, std::chrono::nanoseconds duration, std::stop_token stop)
{
    const bool slept = co_await sleeper->sleep(duration, stop);
    co_return slept;
}

TEST(AsyncKit, StopEndsARealSleepAtOnce)
{
    TimerSleeper sleeper;
    std::stop_source stop;
    // Stopped from another thread, as a stream owner would.
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    // The watchdog (far below the hour) proves the stop ended the sleep.
    const bool slept = test::awaitTask(sleepFor(&sleeper, 1h, stop.get_token()), 10s);
    // A std::thread that is still joinable when destroyed ends the program, so it is joined before
    // leaving the test.
    stopper.join();
    EXPECT_FALSE(slept);
}

TEST(AsyncKit, SleepWithStoppedTokenReturnsAtOnce)
{
    TimerSleeper sleeper;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(test::awaitTask(sleepFor(&sleeper, 1h, stop.get_token()), 10s));
}

TEST(AsyncKit, RealSleepCompletes)
{
    TimerSleeper sleeper;
    std::stop_source stop;
    EXPECT_TRUE(test::awaitTask(sleepFor(&sleeper, 5ms, stop.get_token())));
}

Task<int> throwsAfterSuspending(Sleeper *sleeper)
{
    std::stop_source never;
    co_await sleeper->sleep(1ms, never.get_token());
    throw std::runtime_error("boom after suspension");
}

Task<int> throwsAtOnce()
{
    throw std::runtime_error("boom at once");
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of being kept in the Task for whoever awaits it.
    co_return 0;
}

Task<std::string> awaitsAThrowingTask(Task<int> inner)
{
    try {
        co_await inner;
    } catch (const std::runtime_error &error) {
        co_return std::string(error.what());
    }
    co_return "no exception";
}

TEST(AsyncKit, ExceptionReachesTheAwaiter)
{
    TimerSleeper sleeper;
    EXPECT_EQ(test::awaitTask(awaitsAThrowingTask(throwsAfterSuspending(&sleeper))), "boom after suspension");
    EXPECT_EQ(test::awaitTask(awaitsAThrowingTask(throwsAtOnce())), "boom at once");
    // Without a coroutine in between, awaitTask itself passes the exception on to the test.
    EXPECT_THROW(test::awaitTask(throwsAfterSuspending(&sleeper)), std::runtime_error);
}

// Nobody advances the fake clock, so the sleep cannot end by itself and the limit of 50 real
// milliseconds has to.
TEST(AsyncKit, AwaitTaskWatchdogEndsAHungTask)
{
    test::FakeClock clock;
    test::FakeSleeper sleeper(clock);
    std::stop_source stop;
    EXPECT_THROW(test::awaitTask(sleepFor(&sleeper, 1s, stop.get_token()), 50ms), test::TaskTimedOut);
    stop.request_stop(); // lets the abandoned frame finish
    test::processPendingEvents();
}

// A Qt message handler is a plain function without state of its own, so it finds the test's list
// through this pointer; while it is null, messages are ignored.
QStringList *g_messages = nullptr;
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_messages)
        g_messages->append(message);
}

TEST(AsyncKit, DetachLogsALostException)
{
    QStringList messages;
    g_messages = &messages;
    const auto previous = qInstallMessageHandler(collectMessages);
    TimerSleeper sleeper;
    // The sleeper is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures stay in the lambda object.
    auto failing = [](Sleeper *s) -> Task<> {
        std::stop_source never;
        co_await s->sleep(1ms, never.get_token());
        throw std::runtime_error("lost");
    };
    detach(failing(&sleeper), "refresh");
    QEventLoop loop;
    QTimer::singleShot(5s, &loop, &QEventLoop::quit);
    while (messages.isEmpty() && loop.processEvents(QEventLoop::WaitForMoreEvents)) {
    }
    // Put back before `messages` goes out of scope, so that no later message is written to a dead
    // list.
    qInstallMessageHandler(previous);
    g_messages = nullptr;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), QStringLiteral("refresh failed: lost"));
}

Task<std::vector<int>> drain(AsyncQueue<int> *queue)
{
    std::vector<int> seen;
    for (;;) {
        std::optional<int> element = co_await queue->next();
        // An empty optional means that the queue has ended, not that it is empty for the moment;
        // next() waits in that case.
        if (!element)
            break;
        seen.push_back(*element);
    }
    co_return seen;
}

TEST(AsyncQueue, DeliversElementsFromAnotherThreadInOrderThenEnds)
{
    AsyncQueue<int> queue;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            queue.push(i);
        queue.finish();
    });
    const auto seen = test::awaitTask(drain(&queue));
    producer.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(AsyncQueue, ElementsAfterFinishAreDropped)
{
    AsyncQueue<int> queue;
    queue.push(1);
    queue.finish();
    queue.push(2);
    // What was pushed before finish() is still delivered, so finishing does not discard waiting
    // elements.
    EXPECT_EQ(test::awaitTask(drain(&queue)), std::vector<int>{1});
}

TEST(AsyncQueue, DestroyingTheQueueEndsAWaitingConsumer)
{
    auto queue = std::make_unique<AsyncQueue<int>>();
    auto consumer = drain(queue.get());
    // Lets the consumer reach its wait in next() before the queue is destroyed under it.
    test::processPendingEvents();
    queue.reset();
    EXPECT_TRUE(test::awaitTask(std::move(consumer)).empty());
}

TEST(FakeSleeper, WakesEachSleeperAtItsOwnTimeInVirtualTime)
{
    test::FakeClock clock;
    test::FakeSleeper sleeper(clock);
    const TimePoint start = clock.now();
    std::stop_source stop;
    auto wakes = std::make_shared<std::vector<TimePoint>>();
    auto loop = [](Sleeper *s, test::FakeClock *c, std::stop_token token,
                   std::shared_ptr<std::vector<TimePoint>> out) -> Task<> {
        for (int i = 0; i < 3; ++i) {
            // The sleeps last 1, 2 and 4 seconds, so the wakes are due at 1, 3 and 7 seconds after
            // the start.
            const bool slept = co_await s->sleep(std::chrono::seconds(1 << i), token);
            if (!slept)
                co_return;
            out->push_back(c->now());
        }
    };
    auto task = loop(&sleeper, &clock, stop.get_token(), wakes);
    // A single advance has to stop at each due time on its way. If it jumped straight to 10
    // seconds, the first wake would read 10 and the later sleeps would start from there.
    sleeper.advance(10s);
    ASSERT_EQ(wakes->size(), 3u);
    EXPECT_EQ((*wakes)[0] - start, 1s);
    EXPECT_EQ((*wakes)[1] - start, 3s);
    EXPECT_EQ((*wakes)[2] - start, 7s);
    EXPECT_EQ(clock.now() - start, 10s);
    EXPECT_EQ(sleeper.requestedDurations(), (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s}));
    test::awaitTask(std::move(task));
}

TEST(FakeSleeper, StopEndsAVirtualSleepWithoutTimePassing)
{
    test::FakeClock clock;
    test::FakeSleeper sleeper(clock);
    std::stop_source stop;
    auto task = sleepFor(&sleeper, 30s, stop.get_token());
    // The sleep is registered before anything awaits the task, so the coroutine runs up to its
    // first suspension when called.
    EXPECT_EQ(sleeper.pendingCount(), 1u);
    stop.request_stop();
    EXPECT_FALSE(test::awaitTask(std::move(task)));
    EXPECT_EQ(sleeper.pendingCount(), 0u);
}

} // namespace
} // namespace velquin
