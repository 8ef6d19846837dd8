#pragma once

#include "Platform/Desktop/ScreenSaverActivating.h"

#include <QDBusConnection>
#include <QObject>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

class CommandRunning;

// The screen saver through the tools a Linux desktop has: `xdg-screensaver`, then
// `xscreensaver-command`, then org.freedesktop.ScreenSaver on the session bus. Each tool is a
// child process with a time limit, run on a pool of our own; a missing tool passes to the next.
// When none works, the person reads one sentence naming each way that was tried (the bus too when
// it was asked, even if no program provides the service there) and what to do; what each said
// goes to the log.
class DesktopScreenSaverActivator final : public QObject, public ScreenSaverActivating {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::seconds(10)};

    struct Options {
        // Where the tools are looked for: only this PATH, in order.
        std::string searchPath;
        std::shared_ptr<CommandRunning> runner;
        // None: the bus is not asked.
        std::optional<QDBusConnection> bus;
        std::chrono::milliseconds timeLimit = defaultTimeLimit;
        // Starts a program that outlives us; false when it could not start. By default detached.
        std::function<bool(const std::vector<std::string> &)> launchDetached;
        // Where each failed try's details go; by default standard error.
        std::function<void(const std::string &)> log;

        // The process's PATH, a ProcessCommandRunner, the session bus.
        static Options forProcess();
    };

    explicit DesktopScreenSaverActivator(Options options, QObject *parent = nullptr);
    ~DesktopScreenSaverActivator() override;

    Task<ScreenSaverActivation> activate() override;
    Task<ScreenSaverActivation> probe() override;
    // xscreensaver's settings program (`xscreensaver-settings`, or `xscreensaver-demo` before 6.0).
    bool openSettings() override;

    // The first executable `<folder>/<name>` of `searchPath`'s folders; empty entries are skipped.
    static std::optional<std::string> findProgram(const std::string &name, const std::string &searchPath);

private:
    struct Step {
        std::string program;
        std::vector<std::string> arguments;
    };

    [[nodiscard]] Task<ScreenSaverActivation> runChain(std::vector<Step> steps, QString busMethod);

    Options m_options;
    QThreadPool m_pool;
};

} // namespace velquin
