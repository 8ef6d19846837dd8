#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/UpdateFeed/AppVersion.h"
#include "VelquinApp/UpdateFeed/FeedError.h"
#include "VelquinApp/UpdateFeed/FeedFetchOptions.h"
#include "VelquinApp/UpdateFeed/InstallOrigin.h"
#include "VelquinApp/UpdateFeed/UpdateChecking.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

class Settings;

// The update state. Checks are switched off in this build: checkNow() fetches nothing and the state
// stays idle unless something sets it; the advice and skip operations serve the views built on them.
// Main thread only.
class UpdateChecker final : public UpdateChecking {
    Q_OBJECT
public:
    // The feed when nothing overrides it: points at nothing.
    static constexpr const char *defaultFeedURL = "file:///dev/null";

    using FeedError = velquin::FeedError;

    // The feed download (FeedDownload::fetch); nothing calls it while checks are switched off. A
    // file: URL is read only with options.fromEnvironmentOverride, which a check sets from
    // feedOverridden().
    [[nodiscard]] static Task<std::string> networkFetch(std::string url);
    [[nodiscard]] static Task<std::string> networkFetch(std::string url, FeedFetchOptions options);

    UpdateChecker(Settings *settings, std::optional<AppVersion> currentVersion, InstallOrigin origin,
                  AppVersion systemVersion, const SocketPath::Environment &environment, bool updatesEnabled,
                  std::shared_ptr<const Clock> clock, QObject *parent = nullptr);

    UpdateState state() const override { return m_state; }
    void setState(UpdateState state);
    std::optional<UpdateAdvice::Guidance> advice() const override;
    void skipPendingUpdate() override;
    // Performs no check.
    void checkNow() {}

    const std::optional<std::string> &lastFailure() const { return m_lastFailure; }
    const std::optional<AppVersion> &currentVersion() const { return m_currentVersion; }
    InstallOrigin origin() const { return m_origin; }
    const AppVersion &systemVersion() const { return m_systemVersion; }
    const std::string &feedURL() const { return m_feedURL; }
    bool feedOverridden() const { return m_feedOverridden; }
    bool updatesEnabled() const { return m_updatesEnabled; }
    // No background check ever runs; shut-down clears the slot all the same.
    void cancelLoop() {}

private:
    Settings *m_settings;
    std::optional<AppVersion> m_currentVersion;
    InstallOrigin m_origin;
    AppVersion m_systemVersion;
    std::string m_feedURL;
    bool m_feedOverridden = false;
    bool m_updatesEnabled;
    std::shared_ptr<const Clock> m_clock;
    UpdateState m_state = UpdateState::idle();
    std::optional<std::string> m_lastFailure;
};

} // namespace velquin
