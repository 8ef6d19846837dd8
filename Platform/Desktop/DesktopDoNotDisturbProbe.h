#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/DoNotDisturbProbing.h"

#include <QDBusConnection>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace velquin {

// Do Not Disturb as the desktop tells it, read in the background and kept: the notification
// service's "Inhibited" property where it has one, else dunst's paused state, else GNOME's
// show-banners setting; nothing readable counts as off. Every query answers from the last read and
// starts a new read when none is running, so a change shows up by the next alert. Main thread only.
class DesktopDoNotDisturbProbe final : public QObject, public DoNotDisturbProbing {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds commandTimeLimit{std::chrono::seconds(2)};

    // The programs asked when the service has no property; an empty path skips that step.
    struct Programs {
        std::string dunstctl;
        std::string gsettings;
        // dunstctl and gsettings as found on PATH.
        static Programs fromPath();
    };

    DesktopDoNotDisturbProbe(QDBusConnection connection, std::shared_ptr<CommandRunning> runner, Programs programs,
                             QObject *parent = nullptr);
    ~DesktopDoNotDisturbProbe() override;

    bool doNotDisturbEnabled() const override;
    // Starts a read unless one is running.
    void refresh();
    bool isReading() const { return m_reading; }

    // `dunstctl is-paused`: "true" or "false" on its own line; anything else is unknown.
    static std::optional<bool> dunstPaused(const std::string &output);
    // `gsettings get org.gnome.desktop.notifications show-banners`: banners hidden means Do Not Disturb.
    static std::optional<bool> gnomeBannersHidden(const std::string &output);

signals:
    // After every read, changed or not.
    void readFinished();

private:
    [[nodiscard]] Task<> read();
    [[nodiscard]] Task<std::optional<bool>> readInhibited();
    [[nodiscard]] Task<std::optional<std::string>> runProgram(std::string executable,
                                                              std::vector<std::string> arguments);

    QDBusConnection m_connection;
    std::shared_ptr<CommandRunning> m_runner;
    Programs m_programs;
    QThreadPool m_pool;
    bool m_enabled = false;
    bool m_reading = false;
};

} // namespace velquin
