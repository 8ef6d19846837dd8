/*
 * Gives an AppDelegate under test its desktop services in memory, so a start-up needs no
 * notification service, sound device or autostart entry. The scheduler and the login item record
 * what they were asked, one in counters and a stored handler, the other in a list of values, and
 * tests read those public fields directly. The chime and the do-not-disturb probe only give
 * constant answers.
 */
#pragma once

// Quiet stand-ins for the desktop services an AppDelegate under test is given.
#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/AgentNotificationScheduling.h"
#include "Platform/Desktop/ChimePlayback.h"
#include "Platform/Desktop/DoNotDisturbProbing.h"
#include "Platform/Desktop/LoginItemControlling.h"

#include <string>
#include <vector>

namespace velquin::appdelegatetest {

class QuietScheduler final : public AgentNotificationScheduling {
public:
    const ResponseHandler &responseHandler() const override { return handler; }
    void setResponseHandler(ResponseHandler value) override { handler = std::move(value); }
    void registerCategories() override { ++registrations; }
    Task<AgentNotificationAuthorization> authorizationStatus() override { co_return status; }
    // Grants without touching status, so authorizationStatus goes on answering what the test put
    // there and a caller that asks again is counted again.
    Task<bool> requestAuthorization() override
    {
        ++authorizationRequests;
        co_return true;
    }
    Task<> add(AgentNotificationRequest) override { co_return; }
    Task<std::vector<ScheduledAgentNotification>> deliveredNotifications() override { co_return {}; }
    Task<std::vector<ScheduledAgentNotification>> pendingNotifications() override { co_return {}; }
    void removeDelivered(const std::vector<std::string> &) override {}
    void removePending(const std::vector<std::string> &) override {}
    void removeAll() override {}

    ResponseHandler handler;
    int registrations = 0;
    AgentNotificationAuthorization status = AgentNotificationAuthorization::authorized;
    int authorizationRequests = 0;
};

class SilentChime final : public ChimePlayback {
public:
    bool hasSound() const override { return true; }
    void play(double) override {}
};

class NeverDisturbed final : public DoNotDisturbProbing {
public:
    bool doNotDisturbEnabled() const override { return false; }
};

class RecordingLoginItem final : public LoginItemControlling {
public:
    void setEnabled(bool enabled) override { calls.push_back(enabled); }
    // The last value set wins: after true, false it answers false. The empty check comes first
    // because back() on an empty vector is undefined, and it makes a login item nobody set read as
    // off.
    bool isEnabled() const override { return !calls.empty() && calls.back(); }
    std::vector<bool> calls;
};

} // namespace velquin::appdelegatetest
