/*
 * Drives an agent notification controller and a desktop notification server that talk over a
 * session bus set up for the test, following one alert from posting through a click to closing.
 * The controller hands its posts to a scheduler on one bus connection; the server on a second
 * connection records them and sends the click back. Replies cross the bus asynchronously, so each
 * step waits through `eventually` before the next one relies on it.
 */
#include "VelquinApp/Alerts/AgentNotificationController.h"

#include "Platform/Desktop/FreedesktopNotificationScheduler.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/AwaitTask.h"
#include "support/PrivateSessionBus.h"
#include "support/TestNotificationServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <vector>

namespace velquin {
namespace {

// Runs the event loop until `reached` holds; the bound only keeps a broken build from hanging.
bool eventually(const std::function<bool()> &reached)
{
    QDeadlineTimer bound(std::chrono::seconds(10));
    // The condition is looked at before the bound, so one that already holds returns at once and
    // one met in the last pass still counts.
    while (!reached()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

TEST(AgentNotificationsOverDBus, APostShowsOnceAClickJumpsAndStopClosesIt)
{
    test::PrivateSessionBus bus;
    test::TestNotificationServer server(bus.connect(QStringLiteral("server")));
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    // The bus is declared first and so is destroyed after the server and scheduler that use its
    // connections.
    auto scheduler = std::make_shared<FreedesktopNotificationScheduler>(bus.connect(QStringLiteral("client")));
    {
        AgentNotificationController controller(&settings, scheduler);
        controller.start();
        std::vector<AgentRef> jumps;
        controller.setActionHandler([&](const AgentRef &jumped) { jumps.push_back(jumped); });

        InteractionAttentionDisplayModel::Input input;
        input.paneID = "p1";
        input.sessionID = "local";
        input.agentName = "claude";
        input.workspaceLabel = "velquin";
        const InteractionAttentionDisplayModel item(input);
        controller.post(item, AgentNotificationKind::blocked);
        controller.post(item, AgentNotificationKind::blocked);
        ASSERT_TRUE(eventually([&] { return server.notifications().size() == 1; }));
        // The wait above ends at the first notification; this gives a wrongly sent second one time
        // to arrive before the count.
        test::processPendingEvents();
        EXPECT_EQ(server.shown().size(), 1u);
        EXPECT_EQ(controller.authorization(), AgentNotificationAuthorization::authorized);

        server.emitActionInvoked(server.notifications()[0].id, QStringLiteral("velquin.jump"));
        ASSERT_TRUE(eventually([&] { return !jumps.empty(); }));
        EXPECT_EQ(jumps, (std::vector<AgentRef>{{"local", "p1"}}));

        controller.stop();
        ASSERT_TRUE(eventually([&] { return server.shown().empty(); }));
    }
    // Pending events run once more after the release, while the bus still exists.
    scheduler.reset();
    test::processPendingEvents();
}

} // namespace
} // namespace velquin
