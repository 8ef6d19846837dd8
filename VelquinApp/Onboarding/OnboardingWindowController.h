#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

class QTimer;
class QWidget;

namespace velquin {

class OnboardingModel;

// Owns the three onboarding windows over the one onboarding model: the setup wizard ("Set up
// Velquin"), the permissions page ("Velquin · Setup & permissions") and the upgrade notice
// ("Velquin updated"). Each is built on first use and kept for the rest of the run: asking again
// shows the same window, raised and focused. Escape or the close button only hides a window. A
// window that opens while another one is in sight opens beside it, so neither hides the other (the
// wizard's rail and heading above all), moving that one aside when needed; once alone again, a
// window so placed opens where it opens alone.
// Closing the wizard stops a running test alert; the setup counts as done only through the
// wizard's own Finish. Installs the model's window callbacks. Main thread only.
class OnboardingWindowController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::string_view setupTitle = "Set up Velquin";
    static constexpr std::string_view permissionsTitle = "Velquin \u00b7 Setup & permissions";
    static constexpr std::string_view upgradeTitle = "Velquin updated";

    // `openSettings` shows the settings window; it may be empty.
    OnboardingWindowController(OnboardingModel &model, std::function<void()> openSettings, QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    OnboardingModel &model() const { return *m_model; }

    void showSetup();
    void showPermissions();
    void showUpgradeNotice();

    // The first visible window of setup, permissions and upgrade (in that order) whose title
    // contains `text`, case sensitive; none otherwise.
    QWidget *window(std::string_view titled) const;

    // Keeps the wizard's rail, heading and footer clear of `above`, a window that stands over it
    // where it must (the vadoz panel, always on top): when that one opens or changes over them,
    // the wizard moves out from under it once it comes to rest.
    void stayClearOf(QWidget *above);
    // How long `above` keeps still before the wizard moves for it.
    static constexpr std::chrono::milliseconds settleBeforeMovingClear{150};

    // The windows built so far; none before their first showing.
    QWidget *setupWindow() const { return m_setup.get(); }
    QWidget *permissionsWindow() const { return m_permissions.get(); }
    QWidget *upgradeWindow() const { return m_upgrade.get(); }

signals:
    // One of the windows was shown (built or brought forward).
    void windowShown(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Brings `window` forward, or makes it from `make` the first time.
    void present(std::unique_ptr<QWidget> &window, const std::function<QWidget *()> &make);
    // Moves `window`, about to be shown, beside another onboarding window in sight; without one, a
    // window shown for the first time goes to the middle of the main screen, and one shown again
    // where it was alone.
    void placeBesideShownWindow(QWidget &window, bool firstShowing);
    // Moves a window for the other one's sake, remembering where it was alone.
    void moveForCompany(QWidget &window, QPoint to, QPoint alone);
    static void closeWindow(const std::unique_ptr<QWidget> &window);
    void moveSetupClearOfAbove();

    // A window moved for another one's sake: where it was alone, and where it was put.
    struct MovedForCompany {
        QPoint alone;
        QPoint placed;
    };

    QPointer<OnboardingModel> m_model;
    std::function<void()> m_openSettings;
    std::unique_ptr<QWidget> m_setup;
    std::unique_ptr<QWidget> m_permissions;
    std::unique_ptr<QWidget> m_upgrade;
    std::map<const QWidget *, MovedForCompany> m_movedForCompany;
    QPointer<QWidget> m_above;
    QTimer *m_clearOfAbove = nullptr;
};

} // namespace velquin
