// The jump desk on its own, over a context that has no sessions.
#include "VelquinApp/ViewModel/JumpDesk.h"

#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace velquin;
using namespace std::chrono_literals;

namespace {

class NoSessionsContext final : public JumpDesk::Context {
public:
    SessionRuntime *runtime(const std::string &) const override
    {
        ++lookups;
        return nullptr;
    }
    std::optional<AgentRef> selected() const override { return std::nullopt; }
    const VadozPresentation &presentation() const override { return m_presentation; }
    Settings *settings() const override { return nullptr; }
    AgentNotificationControlling *notificationController() const override { return nullptr; }
    void markCardEngaged() override {}
    void jumpDeskChanged() override { ++reports; }

    mutable int lookups = 0;
    int reports = 0;

private:
    VadozPresentation m_presentation = VadozPresentation::compact();
};

JumpDesk::Dependencies dependencies(std::shared_ptr<Sleeper> sleeper)
{
    return JumpDesk::Dependencies{
        .makeTerminalPresenter = [](TerminalActivator::Selection) { return std::shared_ptr<TerminalPresenting>(); },
        .clipboard = nullptr,
        .sleeper = std::move(sleeper),
        .notificationJumpAttempts = 4,
        .notificationJumpPause = 250ms,
    };
}

// A desk that goes while a notification waits for its session takes the wait with it: the pause
// ends at once and nothing reaches the context afterwards, however far time moves.
TEST(JumpDeskTest, GoingAwayEndsItsNotificationWaitsWithoutAnotherLookOrNotice)
{
    test::FakeClock clock;
    auto sleeper = std::make_shared<test::FakeSleeper>(clock);
    NoSessionsContext context;
    auto desk = std::make_unique<JumpDesk>(context, dependencies(sleeper));

    desk->handleNotificationJump(AgentRef{"remote:gone", "p1"});
    ASSERT_TRUE(desk->hasPendingNotificationJump(AgentRef{"remote:gone", "p1"}));
    ASSERT_EQ(sleeper->pendingCount(), 1U);
    const int lookupsBefore = context.lookups;

    desk.reset();
    test::processPendingEvents();
    EXPECT_EQ(sleeper->pendingCount(), 0U);
    sleeper->advance(10s);

    EXPECT_EQ(context.lookups, lookupsBefore);
    EXPECT_EQ(context.reports, 0);
}

} // namespace
