/*
 * Hands an address to the desktop after checking that it is strictly valid and has a scheme.
 */
#include "Platform/Desktop/DesktopURLOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace velquin {

bool DesktopURLOpener::openURL(const std::string &address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace velquin
