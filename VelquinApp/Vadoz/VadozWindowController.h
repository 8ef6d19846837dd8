#pragma once

#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "Platform/Desktop/ScreenProviding.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Settings/CompactIndicatorMode.h"
#include "VelquinApp/Settings/DisplayPlacement.h"
#include "VelquinApp/Settings/PreferredTerminal.h"
#include "VelquinApp/Vadoz/VadozScreenChoice.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"
#include "VelquinApp/WidgetKit/VadozGeometry.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace velquin {

class DesktopWindowLocating;
class OutsideClickMonitoring;
class ReduceMotionPreference;
class Settings;
class PanelCommands;
class VadozModel;
class VadozPanel;
class VadozRootView;
class VadozSurfaceState;

// Keeps the vadoz panel in step with the view model: on every change of what it shows, of the
// display settings or of the measured height it picks the screen, computes the geometry, seeds a
// height estimate and moves the panel, growing the panel before the content and shrinking it after.
// It also collapses the vadoz on a press outside it, follows screen changes and reduce motion, and
// tears all of this down at shut-down. Main thread only.
class VadozWindowController : public QObject {
    Q_OBJECT

public:
    // The desktop services it works with; none is owned, all outlive the controller.
    struct Services {
        ScreenProviding *screens = nullptr;
        DesktopWindowLocating *windows = nullptr;
        ReduceMotionPreference *reduceMotion = nullptr;
        OutsideClickMonitoring *clicks = nullptr;
        ViewTimers *timers = nullptr;
    };

    static constexpr std::chrono::milliseconds screenPollInterval{250};

    // Builds the panel at the collapsed size on the preferred screen, hidden.
    VadozWindowController(VadozModel &model, PanelCommands &commands, Settings &settings, Services services,
                          QObject *parent = nullptr);
    ~VadozWindowController() override;

    VadozPanel *panel() const { return m_panel.get(); }
    VadozRootView *rootView() const { return m_rootView; }
    VadozSurfaceState &surfaceState() const { return *m_surfaceState; }
    const VadozScreenChoice::ScreenNumber &currentScreenNumber() const { return m_adoption.current(); }
    bool isScreenPolling() const { return m_screenPoll.has_value(); }
    std::uint64_t transitionRevision() const { return m_transitionRevision; }

    // The order the shell calls these in: applyPresentation, show the panel, the four observers,
    // configureScreenPolling.
    void applyPresentation(std::optional<ScreenDescription> screen = std::nullopt);
    void showPanel();
    void observePresentation();
    void observeScreenChanges();
    void observeAccessibilityOptions();
    void observeMouseClicks();
    void configureScreenPolling();
    void screenSelectionMayHaveChanged();
    void adoptPreferredScreenImmediately();
    void tearDown();

    // A press at a global position: collapses an expanded vadoz when it lies outside the panel.
    void collapseIfClickIsOutsidePanel(QPoint position);

    // The panel hangs from the top edge of the screen, centred.
    static QRect panelFrame(const ScreenDescription &screen, double width, double height);
    // Whether a press at `position` lands on the panel.
    static bool panelFrameContains(const QRect &frame, QPoint position);

private slots:
    void scheduleObservedChange();

private:
    VadozScreenChoice::Desktop desktop(bool withWindows) const;
    std::optional<ScreenDescription> preferredScreen() const;
    void prepareAdaptiveHeight(const VadozPresentation &presentation, const VadozGeometry &geometry);
    void transition(const VadozPresentation &presentation, const ScreenDescription &screen,
                    const VadozGeometry &geometry);
    void finishCollapse(std::uint64_t revision, const ScreenDescription &screen, const VadozGeometry &geometry);
    void setPanelFrame(const QRect &frame, bool animated);
    // Sets the surface's presentation and animates its drawn height to `target` along `curve`;
    // `done` runs when the animation is complete.
    void animateApply(const VadozPresentation &presentation, double target, bool spring, std::function<void()> done);
    void observedChange();

    // Everything whose change moves the panel; a round whose inputs equal the last ones does nothing.
    struct ObservedInputs {
        VadozPresentation presentation = VadozPresentation::compact();
        std::optional<std::string> sizingIdentity;
        std::int64_t agentCount = 0;
        SessionRuntime::Connection connection = SessionRuntime::Connection::connecting;
        bool hotkeyConflict = false;
        std::optional<JumpNotice> jumpNotice;
        DisplayPlacement displayPlacement = DisplayPlacement::vadozDisplay;
        PreferredTerminal preferredTerminal = PreferredTerminal::automatic;
        std::string customTerminalAppName;
        std::string customTerminalBundleID;
        CompactIndicatorMode compactIndicatorMode = CompactIndicatorMode::revealOnHover;
        double requestedExpandedHeight = 0;

        friend bool operator==(const ObservedInputs &, const ObservedInputs &) = default;
    };
    ObservedInputs observedInputs() const;

    VadozModel &m_model;
    PanelCommands &m_commands;
    QPointer<Settings> m_settings;
    Services m_services;
    std::unique_ptr<VadozSurfaceState> m_surfaceState;
    std::unique_ptr<VadozPanel> m_panel;
    VadozRootView *m_rootView = nullptr;
    VadozScreenAdoption m_adoption{std::nullopt};
    std::optional<ViewTimers::CallID> m_screenPoll;
    std::optional<ViewTimers::CallID> m_pendingGrow;
    std::optional<ViewTimers::CallID> m_pendingCollapse;
    QVariantAnimation *m_heightAnimation;
    QVariantAnimation *m_frameAnimation;
    std::uint64_t m_transitionRevision = 0;
    bool m_observing = false;
    ChangeCoalescer m_observedChange{this, [this] { observedChange(); }};
    std::optional<ObservedInputs> m_lastInputs;
    // The requested height the last expanded transition placed the panel for.
    std::optional<double> m_placedRequestedHeight;
    bool m_clickMonitorRunning = false;
    bool m_tornDown = false;
};

} // namespace velquin
