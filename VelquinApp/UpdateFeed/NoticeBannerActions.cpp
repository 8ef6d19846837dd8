/*
 * Turns update advice into the banner's texts and decides whether its link may be opened.
 */
#include "VelquinApp/UpdateFeed/NoticeBannerActions.h"

#include <QUrl>

namespace velquin::NoticeBannerActions {

bool updateLinkOpens(const std::string &link)
{
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

UpdateBanner updateBanner(const UpdateAdvice::Guidance &advice, bool commandCopied)
{
    UpdateBanner banner;
    banner.headline = advice.headline;
    banner.secondLine = commandCopied ? copiedDetail : advice.detail;
    banner.commandButton = advice.commandActionTitle;
    banner.linkButton = advice.primaryLinkActionTitle;
    // An unacceptable link keeps its button title and is merely disabled.
    banner.linkEnabled = updateLinkOpens(advice.primaryLink);
    banner.reminder = advice.accessibilityReminder;
    return banner;
}

} // namespace velquin::NoticeBannerActions
