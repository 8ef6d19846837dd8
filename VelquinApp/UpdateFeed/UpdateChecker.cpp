#include "VelquinApp/UpdateFeed/UpdateChecker.h"

#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/UpdateFeed/FeedDownload.h"

#include <QUrl>

#include <algorithm>
#include <system_error>

namespace velquin {

namespace InstallOrigins {

std::vector<std::filesystem::path> defaultHomebrewPrefixes(const SocketPath::Environment &environment)
{
    std::vector<std::filesystem::path> prefixes{"/opt/homebrew", "/usr/local"};
    const auto custom = environment.find("HOMEBREW_PREFIX");
    if (custom != environment.end() && !custom->second.empty() &&
        std::find(prefixes.begin(), prefixes.end(), std::filesystem::path(custom->second)) == prefixes.end())
        prefixes.insert(prefixes.begin(), custom->second);
    return prefixes;
}

InstallOrigin resolve(bool developmentBuild, const SocketPath::Environment &environment)
{
    if (developmentBuild)
        return InstallOrigin::development;
    for (const std::filesystem::path &prefix : defaultHomebrewPrefixes(environment)) {
        std::error_code error;
        if (std::filesystem::is_directory(prefix / "Caskroom/velquin", error))
            return InstallOrigin::homebrew;
    }
    return InstallOrigin::manual;
}

} // namespace InstallOrigins

namespace UpdateAdvice {

Guidance guidance(InstallOrigin origin, const UpdateManifest &manifest, const std::optional<AppVersion> &currentVersion)
{
    const std::string leadIn = currentVersion ? "You're on " + currentVersion->rawValue() + ". " : std::string();
    Guidance advice;
    advice.headline = "Velquin " + manifest.version + " is available";
    advice.releaseNotesURL = manifest.releaseNotesURL;
    advice.accessibilityReminder =
        "This version needs no extra desktop permissions. If you use the screen-saver extra, check after "
        "upgrading that your screen saver still starts Velquin's screen save.";
    if (origin == InstallOrigin::homebrew) {
        advice.detail = leadIn + "Upgrade with Homebrew to keep the cask in sync.";
        advice.command = "brew upgrade --cask Dolvenby/tap/velquin";
        advice.commandActionTitle = "Copy upgrade command";
        advice.primaryLink = manifest.releaseNotesURL;
        advice.primaryLinkActionTitle = "Release notes";
    } else {
        advice.detail = leadIn + "Download the archive and replace your Velquin installation.";
        advice.primaryLink = manifest.downloadURL;
        const QString fileName = QUrl(QString::fromStdString(manifest.downloadURL)).fileName();
        advice.primaryLinkActionTitle = "Download " + fileName.toStdString();
    }
    return advice;
}

} // namespace UpdateAdvice

namespace {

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
    if (!m_clock)
        m_clock = std::make_shared<SystemClock>();
}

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
    if (m_settings)
        m_settings->setSkippedUpdateVersion(manifest->version);
    setState(UpdateState::upToDate(m_clock->now()));
}

} // namespace velquin
