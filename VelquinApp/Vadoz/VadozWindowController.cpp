/*
 * Keeps the panel window on the chosen screen and at the size its content needs. Watched inputs
 * are gathered into a snapshot; when it differs from the last one, a round checks the screen,
 * works out the geometry and the wanted height, and places the panel. The window's frame and the
 * drawn height are animated separately: the window grows before its content and shrinks after it,
 * so that the content is not cut off. Steps that run later carry a revision number and place
 * nothing once a newer transition has begun. Teardown comes before destruction and ends the
 * placing.
 */
#include "VelquinApp/Vadoz/VadozWindowController.h"

#include "Platform/Desktop/DesktopWindowLocating.h"
#include "Platform/Desktop/OutsideClickMonitoring.h"
#include "Platform/Desktop/ReduceMotionPreference.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Vadoz/VadozMotion.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <QVariantAnimation>

#include <cmath>

namespace velquin {
namespace {

bool isVisibleNow(const VadozPanel *panel) { return panel != nullptr && panel->isVisible(); }

} // namespace

// Centred on the screen and flush with its top edge. On a screen 1920 wide that starts at x = 1920
// the centre is 2880, so a panel 300 wide starts at 2730.
QRect VadozWindowController::panelFrame(const ScreenDescription &screen, double width, double height)
{
    const double x = screen.frame.center().x() - width / 2;
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(screen.frame.top())),
            static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

bool VadozWindowController::panelFrameContains(const QRect &frame, QPoint position)
{
    // Exactly the pixels the panel covers: its left and top edges inside, right and bottom outside.
    return position.x() >= frame.x() && position.x() < frame.x() + frame.width() && position.y() >= frame.y() &&
           position.y() < frame.y() + frame.height();
}

VadozWindowController::VadozWindowController(VadozModel &model, PanelCommands &commands, Settings &settings,
                                             Services services, QObject *parent)
    : QObject(parent), m_model(model), m_commands(commands), m_settings(&settings), m_services(services),
      m_heightAnimation(new QVariantAnimation(this)), m_frameAnimation(new QVariantAnimation(this))
{
    // With no screen, a default geometry still lets the views be built; the panel is just not
    // placed yet.
    const std::optional<ScreenDescription> screen = preferredScreen();
    const VadozGeometry geometry =
        screen ? VadozGeometry::fromMetrics(VadozScreenChoice::metrics(*screen)) : VadozGeometry{};
    const bool reduceMotion = m_services.reduceMotion != nullptr && m_services.reduceMotion->reduceMotion();
    // Built before the root view, which keeps a reference to it and reads it already in its
    // constructor.
    m_surfaceState = std::make_unique<VadozSurfaceState>(geometry, reduceMotion, settings.compactIndicatorMode(),
                                                         *m_services.timers);
    m_panel = std::make_unique<VadozPanel>();
    m_rootView = new VadozRootView(m_model, m_commands, *m_surfaceState, *m_services.timers);
    m_panel->setRootView(m_rootView);
    if (screen) {
        m_adoption = VadozScreenAdoption(screen->number);
        m_panel->setGeometry(panelFrame(*screen, geometry.compactWidth, geometry.topContentInset + 12));
    }

    // This animation changes only the drawn height in the surface state, not the window. The
    // window has its own animation below, used for the shrink to the pill.
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_surfaceState->setRenderedExpandedHeight(value.toDouble()); });
    m_frameAnimation->setDuration(static_cast<int>(VadozMotion::collapseResizeDuration.count()));
    m_frameAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_frameAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_panel->setGeometry(value.toRect()); });
}

VadozWindowController::~VadozWindowController()
{
    tearDown();
    // The panel's views read the surface state: they go first.
    m_panel.reset();
}

// The window list is fetched only on request. Without a window service there is no active window
// either, so the main screen is the first one.
VadozScreenChoice::Desktop VadozWindowController::desktop(bool withWindows) const
{
    VadozScreenChoice::Desktop result;
    result.screens = m_services.screens->screens();
    if (m_services.windows != nullptr) {
        result.activeWindowFrame = m_services.windows->activeWindowFrame();
        if (withWindows)
            result.windowsFrontToBack = m_services.windows->windowsFrontToBack();
    }
    return result;
}

std::optional<ScreenDescription> VadozWindowController::preferredScreen() const
{
    if (!m_settings)
        return std::nullopt;
    const DisplayPlacement placement = m_settings->displayPlacement();
    const VadozScreenChoice::Desktop now = desktop(placement == DisplayPlacement::terminalDisplay);
    const auto index = VadozScreenChoice::preferredScreen(placement, now, m_settings->terminalProfiles());
    if (!index)
        return std::nullopt;
    // The index is valid only for the list it was chosen from, so the screen is copied out of that
    // same snapshot.
    return now.screens[*index];
}

// Places the panel for the model's current presentation. The steps build on each other: the
// geometry sets the limits, the height request is made with it, and the transition reads both back
// from the surface state.
void VadozWindowController::applyPresentation(std::optional<ScreenDescription> screen)
{
    if (m_tornDown || !m_settings)
        return;
    // Without a given screen the panel stays on the adopted one, even if another is preferred by
    // now. The preferred one steps in when the adopted one is no longer listed.
    if (!screen) {
        const std::vector<ScreenDescription> screens = m_services.screens->screens();
        if (const auto index = VadozScreenChoice::screenNumbered(screens, m_adoption.current()))
            screen = screens[*index];
        else
            screen = preferredScreen();
    }
    // No screen at all: nothing to stand on; the panel stays where it is until one appears.
    if (!screen)
        return;
    const VadozGeometry geometry = VadozGeometry::fromMetrics(VadozScreenChoice::metrics(*screen));
    m_surfaceState->updateCompactIndicatorMode(m_settings->compactIndicatorMode());
    if (m_surfaceState->geometry() != geometry)
        m_surfaceState->updateGeometry(geometry); // never animated
    const VadozPresentation presentation = m_model.state()->panel.presentation;
    prepareAdaptiveHeight(presentation, geometry);
    transition(presentation, *screen, geometry);
}

// Seeds the wanted height from the model's counts before the transition reads it. The pill, and a
// focused card without an identity, leave the earlier request as it was.
void VadozWindowController::prepareAdaptiveHeight(const VadozPresentation &presentation, const VadozGeometry &geometry)
{
    if (presentation.isCompact())
        return;
    if (presentation.isFocused()) {
        const std::optional<std::string> identity = m_model.state()->card.sizingIdentity;
        if (!identity)
            return;
        int choiceCount = 0;
        bool hasEvidence = false;
        if (const std::optional<PaneInteractionState> state = m_model.state()->card.interaction;
            state && state->interaction) {
            choiceCount = static_cast<int>(state->interaction->choices.size());
            hasEvidence = state->interaction->contentEvidence.has_value();
        }
        const bool shelf = hasActionShelf(m_model.state()->card.surfaceKind);
        m_surfaceState->prepareFocused(*identity, geometry.focusedHeight(choiceCount, hasEvidence, shelf));
        return;
    }
    // Each condition adds one banner: a hotkey conflict and an unavailable connection without a
    // jump notice make 2. A pending update is passed on separately.
    const int bannerCount = (m_model.state()->panel.hotkeyConflict ? 1 : 0) +
                            (m_model.state()->panel.connection == SessionRuntime::Connection::unavailable ? 1 : 0) +
                            (m_model.state()->panel.jumpNotice ? 1 : 0);
    const bool hasUpdateBanner = m_model.state()->panel.pendingUpdate.has_value();
    m_surfaceState->prepareOverview(
        geometry.overviewHeight(static_cast<int>(m_model.state()->panel.agentCount), bannerCount, hasUpdateBanner));
}

void VadozWindowController::transition(const VadozPresentation &presentation, const ScreenDescription &screen,
                                       const VadozGeometry &geometry)
{
    // Makes the deferred steps of earlier calls stale: they compare their own number with this one
    // before they act.
    const std::uint64_t revision = ++m_transitionRevision;
    VadozSurfaceState &surface = *m_surfaceState;

    if (!presentation.isCompact()) {
        surface.clearCompactHover();
        const double width = surface.geometry().expandedWidth;
        const double maximum = surface.geometry().maximumExpandedHeight;
        // Kept between 1 and the geometry's maximum: a request of 900 with a maximum of 600 gives
        // 600.
        const double target = std::min(std::max(evenRounded(surface.requestedExpandedHeight()), 1.0), maximum);
        const double rendered = surface.renderedExpandedHeight();
        // The raw request is kept, not the limited target, because observedChange() puts it into a
        // snapshot that holds raw requests.
        m_placedRequestedHeight = surface.requestedExpandedHeight();
        const QRect frame = panelFrame(screen, width, target);
        // When the content is to shrink by animation, the larger window stays until that animation
        // has finished.
        if (rendered <= target)
            setPanelFrame(frame, false); // grow the window before the content
        m_panel->setInteractive(true);
        // Small differences are not animated: with 300 drawn, a target of 303 is set at once,
        // while 304 goes on to the steps below.
        if (surface.presentation() == presentation && std::abs(rendered - target) < 4) {
            // Already drawn at this height (a new card is drawn at its estimate at once): a change
            // still running towards an older height would draw the content past the window's edge.
            m_heightAnimation->stop();
            disconnect(m_heightAnimation, &QVariantAnimation::finished, this, nullptr);
            surface.setRenderedExpandedHeight(target);
            setPanelFrame(frame, false);
            return;
        }
        if (surface.reduceMotion()) {
            m_heightAnimation->stop();
            surface.setPresentation(presentation);
            surface.setRenderedExpandedHeight(target);
            setPanelFrame(frame, false);
            return;
        }
        const bool shrinking = rendered > target;
        if (shrinking || !surface.presentation().isCompact()) {
            QPointer<VadozWindowController> self(this);
            animateApply(presentation, target, false, [self, revision, presentation, frame, shrinking] {
                // Shrink the window only once the content is down, unless something newer started.
                if (!self || !shrinking || self->m_transitionRevision != revision ||
                    !(self->m_model.state()->panel.presentation == presentation))
                    return;
                self->setPanelFrame(frame, false);
            });
            return;
        }
        // Opening from the pill: let the window's growth land first, then spring the content open.
        QPointer<VadozWindowController> self(this);
        m_pendingGrow = m_services.timers->after(std::chrono::milliseconds(0), [self, revision, presentation, target] {
            if (!self)
                return;
            self->m_pendingGrow.reset();
            if (self->m_transitionRevision != revision || !(self->m_model.state()->panel.presentation == presentation))
                return;
            self->animateApply(presentation, target, true, nullptr);
        });
        return;
    }

    m_placedRequestedHeight.reset();
    m_panel->setInteractive(false);
    if (!surface.presentation().isCompact()) {
        // Stopping early does not emit finished, so a window shrink still waiting for the open
        // panel's animation does not run.
        m_heightAnimation->stop();
        surface.setPresentation(VadozPresentation::compact());
        if (surface.reduceMotion()) {
            finishCollapse(revision, screen, geometry);
            return;
        }
        // The content springs closed before the window shrinks to the pill.
        QPointer<VadozWindowController> self(this);
        m_pendingCollapse = m_services.timers->after(VadozMotion::springDuration, [self, revision, screen, geometry] {
            if (!self)
                return;
            self->m_pendingCollapse.reset();
            self->finishCollapse(revision, screen, geometry);
        });
        return;
    }
    finishCollapse(revision, screen, geometry);
}

void VadozWindowController::animateApply(const VadozPresentation &presentation, double target, bool spring,
                                         std::function<void()> done)
{
    VadozSurfaceState &surface = *m_surfaceState;
    // Springing open starts from the pill's height; a change while open from the drawn height.
    const double start =
        surface.presentation().isCompact() ? surface.visibleSize().height() : surface.renderedExpandedHeight();
    m_heightAnimation->stop();
    // A change stopped half-way never fired its single-shot callback, which would otherwise still
    // be connected and run at the end of this one.
    disconnect(m_heightAnimation, &QVariantAnimation::finished, this, nullptr);
    // The start height was read above because this line changes which height is the drawn one. It
    // is written back at once, so the content does not jump before the first animation step.
    surface.setPresentation(presentation);
    surface.setRenderedExpandedHeight(start);
    m_heightAnimation->setDuration(
        static_cast<int>((spring ? VadozMotion::springDuration : VadozMotion::changeDuration).count()));
    m_heightAnimation->setEasingCurve(spring ? VadozMotion::springCurve() : VadozMotion::changeCurve());
    m_heightAnimation->setStartValue(start);
    m_heightAnimation->setEndValue(target);
    if (done)
        connect(m_heightAnimation, &QVariantAnimation::finished, this, std::move(done), Qt::SingleShotConnection);
    m_heightAnimation->start();
}

// Shrinks the window to the pill, unless a newer transition has begun or the model has opened
// again: the timer that leads here may fire after either.
void VadozWindowController::finishCollapse(std::uint64_t revision, const ScreenDescription &screen,
                                           const VadozGeometry &geometry)
{
    if (m_transitionRevision != revision || !m_model.state()->panel.presentation.isCompact())
        return;
    const bool animated = !m_surfaceState->reduceMotion() && m_surfaceState->presentation().isCompact();
    setPanelFrame(panelFrame(screen, geometry.compactWidth, geometry.topContentInset + 12), animated);
}

// An animated request for the frame already being approached lets the running animation go on.
// Otherwise that animation is stopped first, as its next value would overwrite the new frame.
void VadozWindowController::setPanelFrame(const QRect &frame, bool animated)
{
    if (m_frameAnimation->state() == QAbstractAnimation::Running) {
        if (m_frameAnimation->endValue().toRect() == frame && animated)
            return;
        m_frameAnimation->stop();
    }
    if (m_panel->geometry() == frame)
        return;
    if (!animated) {
        m_panel->setGeometry(frame);
        return;
    }
    // Starts from where the window is now, so an interrupted move goes on from its last position.
    m_frameAnimation->setStartValue(m_panel->geometry());
    m_frameAnimation->setEndValue(frame);
    m_frameAnimation->start();
}

void VadozWindowController::showPanel()
{
    if (m_tornDown)
        return;
    m_panel->show();
    m_panel->raise();
}

// Takes a snapshot of values that bear on the placement; comparing two of them tells whether a
// signal needs a new round. Without settings, their fields keep the defaults.
VadozWindowController::ObservedInputs VadozWindowController::observedInputs() const
{
    ObservedInputs inputs;
    inputs.presentation = m_model.state()->panel.presentation;
    inputs.sizingIdentity = m_model.state()->card.sizingIdentity;
    inputs.agentCount = m_model.state()->panel.agentCount;
    inputs.connection = m_model.state()->panel.connection;
    inputs.hotkeyConflict = m_model.state()->panel.hotkeyConflict;
    inputs.jumpNotice = m_model.state()->panel.jumpNotice;
    if (m_settings) {
        inputs.displayPlacement = m_settings->displayPlacement();
        inputs.preferredTerminal = m_settings->preferredTerminal();
        inputs.customTerminalAppName = m_settings->customTerminalAppName();
        inputs.customTerminalBundleID = m_settings->customTerminalBundleID();
        inputs.compactIndicatorMode = m_settings->compactIndicatorMode();
    }
    inputs.requestedExpandedHeight = m_surfaceState->requestedExpandedHeight();
    return inputs;
}

void VadozWindowController::observePresentation()
{
    if (m_observing || m_tornDown)
        return;
    m_observing = true;
    // Taken before the signals are connected, so the first round compares with this state and does
    // nothing if it is unchanged. The panel is not placed here.
    m_lastInputs = observedInputs();
    connect(&m_model, &VadozModel::changed, this, &VadozWindowController::scheduleObservedChange);
    Settings *settings = m_settings.data();
    for (auto signal : {&Settings::displayPlacementChanged, &Settings::preferredTerminalChanged,
                        &Settings::customTerminalAppNameChanged, &Settings::customTerminalBundleIDChanged,
                        &Settings::compactIndicatorModeChanged})
        connect(settings, signal, this, &VadozWindowController::scheduleObservedChange);
    connect(m_surfaceState.get(), &VadozSurfaceState::requestedExpandedHeightChanged, this,
            &VadozWindowController::scheduleObservedChange);
}

// One queued round per event-loop turn, however many inputs changed; never a direct re-entrant call.
void VadozWindowController::scheduleObservedChange()
{
    if (!m_tornDown)
        m_observedChange.schedule();
}

void VadozWindowController::observedChange()
{
    if (m_tornDown)
        return;
    ObservedInputs inputs = observedInputs();
    if (m_lastInputs && *m_lastInputs == inputs)
        return;
    m_lastInputs = std::move(inputs);
    // The placement setting may be what changed, so polling is started or stopped first. A screen
    // adopted in the next step is then the one applyPresentation() looks up.
    configureScreenPolling();
    screenSelectionMayHaveChanged();
    applyPresentation();
    // What the placement itself moved (a seeded height) is part of this round. A height the content
    // reported while the panel moved (its width or wrapping changed) is not placed yet: the round
    // that report queued places it.
    m_lastInputs = observedInputs();
    // If 420 was placed and the content reported 440 meanwhile, the snapshot says 420. The queued
    // round then sees 440 as a difference and places it.
    if (m_placedRequestedHeight)
        m_lastInputs->requestedExpandedHeight = *m_placedRequestedHeight;
}

void VadozWindowController::observeScreenChanges()
{
    QPointer<VadozWindowController> self(this);
    // A changed screen list skips the settling wait, because the adopted screen may be gone or
    // have another size.
    m_services.screens->setScreensChangedHandler([self] {
        if (!self || self->m_tornDown)
            return;
        self->adoptPreferredScreenImmediately();
        self->applyPresentation();
        self->showPanel();
    });
}

void VadozWindowController::observeAccessibilityOptions()
{
    if (m_services.reduceMotion == nullptr)
        return;
    QPointer<VadozWindowController> self(this);
    m_services.reduceMotion->setChangedHandler([self] {
        if (!self || self->m_tornDown)
            return;
        // Updated first, since the transition reads the setting from the surface state.
        self->m_surfaceState->setReduceMotion(self->m_services.reduceMotion->reduceMotion());
        self->applyPresentation();
    });
}

void VadozWindowController::observeMouseClicks()
{
    if (m_clickMonitorRunning || m_services.clicks == nullptr || m_tornDown)
        return;
    QPointer<VadozWindowController> self(this);
    // A monitor that fails to start leaves the flag false, so a later call tries again.
    m_clickMonitorRunning = m_services.clicks->start([self](QPoint position) {
        if (self)
            self->collapseIfClickIsOutsidePanel(position);
    });
}

// The model's presentation decides, so a panel still opening counts as open. The test uses the
// panel's whole rectangle: a press on a transparent part inside it does not collapse.
void VadozWindowController::collapseIfClickIsOutsidePanel(QPoint position)
{
    if (m_model.state()->panel.presentation.isCompact() || panelFrameContains(m_panel->geometry(), position))
        return;
    m_commands.collapse();
}

// Runs a repeating check for the placements that follow windows, since a window that moves or
// gains focus does not change the screen list. Calling it again while the poll runs starts no
// second one.
void VadozWindowController::configureScreenPolling()
{
    if (!m_settings || m_settings->displayPlacement() == DisplayPlacement::vadozDisplay) {
        if (m_screenPoll) {
            m_services.timers->cancel(*m_screenPoll);
            m_screenPoll.reset();
        }
        return;
    }
    if (m_screenPoll || m_tornDown)
        return;
    QPointer<VadozWindowController> self(this);
    // The function sets up its own next call. It holds only a weak pointer to itself, since a
    // strong one would be a cycle that is never freed; the queued call holds the strong one.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [self, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (!self || !self->m_screenPoll)
            return;
        auto next = weakTick.lock();
        // Queued before the check, so that a teardown or a change of placement during the check
        // finds a timer to cancel.
        self->m_screenPoll = self->m_services.timers->after(screenPollInterval, [next] { (*next)(); });
        self->screenSelectionMayHaveChanged();
    };
    m_screenPoll = m_services.timers->after(screenPollInterval, [tick] { (*tick)(); });
}

// Gives the adoption one more observation and moves the panel only once the preferred screen has
// lasted for the settling time.
void VadozWindowController::screenSelectionMayHaveChanged()
{
    const std::optional<ScreenDescription> preferred = preferredScreen();
    const VadozScreenChoice::ScreenNumber number = preferred ? preferred->number : std::nullopt;
    if (!m_adoption.screenSelectionMayHaveChanged(number, m_services.timers->now()))
        return;
    applyPresentation(preferred);
    if (isVisibleNow(m_panel.get()))
        m_panel->raise();
}

// Changes only the adopted number; the caller has to place the panel afterwards.
void VadozWindowController::adoptPreferredScreenImmediately()
{
    const std::optional<ScreenDescription> preferred = preferredScreen();
    m_adoption.adoptImmediately(preferred ? preferred->number : std::nullopt);
}

// Works once; later calls return at the flag. The flag is set before anything is released, so
// handlers that still arrive during the teardown find it.
void VadozWindowController::tearDown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    for (auto *call : {&m_screenPoll, &m_pendingGrow, &m_pendingCollapse}) {
        if (*call) {
            m_services.timers->cancel(**call);
            call->reset();
        }
    }
    m_services.screens->setScreensChangedHandler(nullptr);
    if (m_services.reduceMotion != nullptr)
        m_services.reduceMotion->setChangedHandler(nullptr);
    if (m_clickMonitorRunning)
        m_services.clicks->stop();
    m_clickMonitorRunning = false;
    // The settings' and the surface state's signals stay connected; scheduleObservedChange() turns
    // them away by the flag.
    disconnect(&m_model, nullptr, this, nullptr);
    m_heightAnimation->stop();
    m_frameAnimation->stop();
    if (m_panel)
        m_panel->hide();
}

} // namespace velquin
