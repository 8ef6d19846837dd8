#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Shell/UITestHooking.h"

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

class AgentHotKeys;
class FakeNotificationAuthorizer;
class OnboardingWindowController;
class UITestChannel;
class VadozViewModel;

// UI automation: a driver in another process of ours sends commands over the channel; each runs
// the same model operation a view, a hot key or the setup wizard would, and is followed by a fresh
// state dump for the driver to read. Exists only when the environment switches it on, at most once
// per process. Main thread only.
class UITestHooks final : public UITestHooking {
public:
    // "VELQUIN_PI_UI_HOOKS" is exactly "1".
    static bool isEnabled(const SocketPath::Environment &environment);
    // isEnabled, and "VELQUIN_PI_UI_HEADLESS" is exactly "1".
    static bool isHeadless(const SocketPath::Environment &environment);
    // The socket the commands arrive on: "VELQUIN_PI_UI_CHANNEL" when present (any value, the empty
    // one too), else "ui-hooks.sock" in the private runtime folder.
    static std::string channelPath(const SocketPath::Environment &environment);
    // "VELQUIN_PI_UI_DUMP" when present, else "velquin-pi-ui.json" in the private runtime folder.
    static std::string dumpPath(const SocketPath::Environment &environment);

    // Why `folder` may not hold the channel or the dump: it must be a folder itself (not a link),
    // belong to us and have mode 0700. None when it may.
    static std::optional<std::string> folderProblem(const std::filesystem::path &folder);
    // Where a picture command may write: `argument` taken relative to the dump folder unless
    // absolute, with no ".." part, inside the dump folder after normalising, and no link on the way
    // below that folder. None otherwise.
    static std::optional<std::filesystem::path> picturePath(std::string_view argument,
                                                            const std::filesystem::path &dumpFolder);

    // The start-up factory: the hooks over `model` when the environment switches them on and the
    // channel and dump folders pass folderProblem, else none. Says so on standard error either way.
    // Writes the first dump before it returns.
    static std::unique_ptr<UITestHooking> make(VadozViewModel &model, const SocketPath::Environment &environment);

    ~UITestHooks() override;

    bool isHeadless() const override { return m_headless; }
    NotificationAuthorizing *notificationAuthorizer() const override;
    void setAgentHotKeys(AgentHotKeys *hotKeys) override;
    void setOnboarding(QPointer<OnboardingWindowController> onboarding) override;

    // The simulated notification permission, when "VELQUIN_PI_FAKE_NOTIFICATIONS" asked for one.
    FakeNotificationAuthorizer *fakeNotifications() const { return m_fakeNotifications.get(); }
    const std::filesystem::path &dumpFile() const { return m_dumpFile; }
    const std::filesystem::path &channelFile() const;

    // Runs one command of the channel and ends with the dump where the command calls for one.
    // Gives the sentence saying why the command could not act; none when it did.
    std::optional<std::string> perform(const std::string &action, const std::string &argument);
    // Writes the state dump; never fails towards the caller.
    void dump();

private:
    struct Row;
    static const Row rows[];

    UITestHooks(VadozViewModel &model, std::filesystem::path dumpFile, bool headless,
                std::shared_ptr<FakeNotificationAuthorizer> fakeNotifications);

    using Refusal = std::optional<std::string>;

    Refusal sendText();
    Refusal submit();
    Refusal snapshot(const std::string &argument);
    Refusal snapshotBoard(const std::string &argument);
    Refusal snapshotShortcuts(const std::string &argument);
    Refusal windowSnapshot(const std::string &argument);
    Refusal withOnboarding(const std::function<Refusal(OnboardingWindowController &)> &act);
    Refusal pressAgentHotKey(const std::string &argument);
    Refusal revokeNotifications();
    std::optional<std::filesystem::path> picturePath(const std::string &argument) const;

    QPointer<VadozViewModel> m_model;
    std::unique_ptr<UITestChannel> m_channel;
    QPointer<OnboardingWindowController> m_onboarding;
    QPointer<AgentHotKeys> m_agentHotKeys;
    std::filesystem::path m_dumpFile;
    bool m_headless = false;
    std::shared_ptr<FakeNotificationAuthorizer> m_fakeNotifications;
};

} // namespace velquin
