#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/ScreenSave/ScreenSaverInstallationState.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Installs the screen-saver program for xscreensaver: copies it into a folder of the user's, writes
// its version in a file beside it, and adds it to the `programs:` list of ~/.xscreensaver; for a
// user who never changed a setting, xscreensaver has written no such file, so it is written as
// xscreensaver's settings would write it from xscreensaver's defaults, with the entry added. The
// state and the last outcome's sentence are observable; nothing is thrown. Main thread only; the
// copy and the file edits run on a pool of its own.
class ScreenSaverInstaller final : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view programName = "velquin-screensaver";
    // Beside the installed program; holds the version text of the build that was installed.
    static constexpr std::string_view versionFileName = "velquin-screensaver.version";
    // A copy of ~/.xscreensaver as it was before our first edit, beside it.
    static constexpr std::string_view backupSuffix = ".velquin-backup";
    // The largest preferences file read; xscreensaver's own stays far below.
    static constexpr std::uintmax_t largestPreferencesFile = 1024 * 1024;

    struct Services {
        // The program to install; none when none was found.
        std::optional<std::filesystem::path> source;
        // The version text of the build to install (this application's).
        std::optional<std::string> sourceVersion;
        // Where the program is installed; its version file goes beside it.
        std::filesystem::path installed;
        // ~/.xscreensaver.
        std::filesystem::path preferences;
        // xscreensaver's app-defaults files, where it looks for them; the first that exists is read.
        std::vector<std::filesystem::path> defaults;
        // Whether xscreensaver is installed (on the PATH).
        std::function<bool()> hostInstalled;
        // Ends the running copies of the installed program; returns how many were told to.
        std::function<int(const std::filesystem::path &)> reloadHosts;
        // Opens xscreensaver's settings; false when it could not.
        std::function<bool()> openSettings;
    };

    explicit ScreenSaverInstaller(Services services, QObject *parent = nullptr);
    ~ScreenSaverInstaller() override;

    // Candidates, in order: beside the running executable, then the installed share folder
    // (<executable folder>/../share/velquin), then the development build's output folder. The first
    // regular, executable file wins.
    static std::optional<std::filesystem::path>
    locateSource(const std::optional<std::filesystem::path> &executableFolder,
                 const std::optional<std::filesystem::path> &developmentBuildFolder);
    // ~/.local/lib/velquin/velquin-screensaver: a private program outside the PATH, the per-user
    // counterpart of the system's lib folder where xscreensaver keeps its own screen savers.
    static std::filesystem::path defaultInstalledPath(const std::filesystem::path &home);
    // Where the X toolkit finds an application's defaults when XFILESEARCHPATH is unset, for
    // xscreensaver: /etc/X11/app-defaults (Debian's), then /usr/share/X11 and /usr/lib/X11.
    static std::vector<std::filesystem::path> systemDefaults();

    ScreenSaverInstallationState state() const { return m_state; }
    // The last outcome's sentence; replaced, never cleared.
    const std::optional<std::string> &message() const { return m_message; }
    bool isInstalling() const { return m_installing; }

    // Recomputes the state from the files.
    void refresh();
    // Installs or updates in the background; the outcome arrives as the message and the state.
    void install();
    [[nodiscard]] Task<> installNow();
    // Ends the running copies of the installed program so that the next start runs the new build.
    void reloadInstalledSaver();
    void openSystemSettings();

signals:
    void stateChanged();
    void messageChanged();

private:
    void setState(ScreenSaverInstallationState state);
    void setMessage(std::string message);

    Services m_services;
    ScreenSaverInstallationState m_state = ScreenSaverInstallationState::sourceUnavailable;
    std::optional<std::string> m_message;
    bool m_installing = false;
    QThreadPool m_pool;
};

} // namespace velquin
