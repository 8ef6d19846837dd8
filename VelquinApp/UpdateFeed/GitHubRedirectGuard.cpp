/*
 * Decides whether the feed download may request an address, and supplies the host list it decides
 * with. A target passes the checks on form, scheme, credentials and host in turn, and its path is
 * examined last; the first failure refuses it.
 */
#include "VelquinApp/UpdateFeed/GitHubRedirectGuard.h"

#include "VelquinApp/UpdateFeed/UpdateManifestDecoding.h"

#include <QStringList>

namespace velquin {

const std::set<std::string, std::less<>> &FeedFetchOptions::allowedHosts() const
{
    return allowedHostsForTests ? *allowedHostsForTests : UpdateManifestDecoding::allowedHosts();
}

namespace {

QLatin1String latin1(std::string_view text) { return QLatin1String(text.data(), static_cast<qsizetype>(text.size())); }

bool pathIsPinned(const QUrl &url)
{
    // Decoded first, so that an encoded "." or "/" cannot climb out of the pinned folder.
    const QString path = url.path(QUrl::FullyDecoded).toLower();
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    // The leading slash makes segment 0 empty, so the first folder is segment 1. Whole segments
    // are compared, so a name such as "v1..2" is still accepted.
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    if (path.startsWith(latin1(GitHubRedirectGuard::projectReleasePath)))
        return true;
    const QString &first = segments.value(1);
    const QLatin1String assetFolder = latin1(GitHubRedirectGuard::releaseAssetFolder);
    // More than two segments means a slash must follow the folder name. Equality is tested first,
    // so at() is reached only when the name is longer than the prefix: "...-asset-2e" passes,
    // "...-assets" does not.
    return segments.size() > 2 && (first == assetFolder ||
                                   (first.startsWith(assetFolder) && first.at(assetFolder.size()) == QLatin1Char('-')));
}

} // namespace

bool GitHubRedirectGuard::allows(const QUrl &target) const
{
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty())
        return false;
    const QString scheme = target.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    const bool plainForTests = scheme == QLatin1String("http") && m_options.plainHTTPAllowed();
    if (!secure && !plainForTests)
        return false;
    if (!target.userName().isEmpty() || !target.password().isEmpty())
        return false;
    // Lower-cased because the set lookup is an exact, case-sensitive match.
    const std::string host = target.host().toLower().toStdString();
    if (!m_options.allowedHosts().contains(host))
        return false;
    return pathIsPinned(target);
}

} // namespace velquin
