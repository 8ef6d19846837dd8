/*
 * Composes the texts, link and optional shell command shown for a new release, choosing between a
 * Homebrew upgrade and a direct download by install origin.
 */
#include "VelquinApp/UpdateFeed/UpdateAdvice.h"

#include <QUrl>

namespace velquin {

namespace UpdateAdvice {

Guidance guidance(InstallOrigin origin, const UpdateManifest &manifest, const std::optional<AppVersion> &currentVersion)
{
    // Ends in a space so that it joins the sentence after it: "You're on 1.4. Download the
    // archive...". With no known version it is empty and the detail starts at that sentence.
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
        // Manual and development installs both come here. The command and its title stay unset,
        // which leaves the banner without a command button.
        advice.detail = leadIn + "Download the archive and replace your Velquin installation.";
        advice.primaryLink = manifest.downloadURL;
        // The last path segment names the button: a link ending in /velquin-1.5.zip gives
        // "Download velquin-1.5.zip".
        const QString fileName = QUrl(QString::fromStdString(manifest.downloadURL)).fileName();
        advice.primaryLinkActionTitle = "Download " + fileName.toStdString();
    }
    return advice;
}

} // namespace UpdateAdvice

} // namespace velquin
