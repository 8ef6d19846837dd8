/*
 * Holds the update state and serves what views derive from it. The constructor settles the feed
 * address and the clock once; after that, setState is the path by which the state changes and
 * observers are told. Advice is computed afresh from the current state on each call, so it cannot
 * lag behind it.
 */
#include "VelquinApp/UpdateFeed/UpdateChecker.h"

#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/UpdateFeed/FeedDownload.h"

#include <QUrl>

#include <algorithm>

namespace velquin {

namespace {

// An unset, empty, malformed or scheme-less value gives nullopt, and the constructor then falls
// back to the default feed. The scheme itself is not restricted here; the download judges that.
std::optional<std::string> overriddenFeed(const SocketPath::Environment &environment)
{
    const auto found = environment.find("VELQUIN_APPCAST_URL");
    if (found == environment.end() || found->second.empty())
        return std::nullopt;
    const QUrl url(QString::fromStdString(found->second), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return found->second;
}

} // namespace

UpdateChecker::UpdateChecker(Settings *settings, std::optional<AppVersion> currentVersion, InstallOrigin origin,
                             AppVersion systemVersion, const SocketPath::Environment &environment, bool updatesEnabled,
                             std::shared_ptr<const Clock> clock, QObject *parent)
    : UpdateChecking(parent), m_settings(settings), m_currentVersion(std::move(currentVersion)), m_origin(origin),
      m_systemVersion(std::move(systemVersion)), m_updatesEnabled(updatesEnabled), m_clock(std::move(clock))
{
    if (std::optional<std::string> feed = overriddenFeed(environment)) {
        m_feedURL = std::move(*feed);
        m_feedOverridden = true;
    } else {
        m_feedURL = defaultFeedURL;
    }
    // skipPendingUpdate reads the clock without a check, so a null one is replaced here.
    if (!m_clock)
        m_clock = std::make_shared<SystemClock>();
}

// Default options leave fromEnvironmentOverride false, so a file: URL, defaultFeedURL included,
// needs the other overload.
Task<std::string> UpdateChecker::networkFetch(std::string url)
{
    return FeedDownload::fetch(std::move(url), FeedFetchOptions());
}

Task<std::string> UpdateChecker::networkFetch(std::string url, FeedFetchOptions options)
{
    return FeedDownload::fetch(std::move(url), std::move(options));
}

void UpdateChecker::setState(UpdateState state)
{
    // An equal state emits nothing. Otherwise the new state is stored before the signal, so a slot
    // calling state() or advice() sees the new one.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

std::optional<UpdateAdvice::Guidance> UpdateChecker::advice() const
{
    if (const UpdateManifest *manifest = m_state.manifest())
        return UpdateAdvice::guidance(m_origin, *manifest, m_currentVersion);
    return std::nullopt;
}

void UpdateChecker::skipPendingUpdate()
{
    const UpdateManifest *manifest = m_state.manifest();
    if (!manifest)
        return;
    // The version is saved before setState replaces the state the manifest came from. Without
    // settings the skip is not remembered, but the state still moves to up to date.
    if (m_settings)
        m_settings->setSkippedUpdateVersion(manifest->version);
    setState(UpdateState::upToDate(m_clock->now()));
}

} // namespace velquin
