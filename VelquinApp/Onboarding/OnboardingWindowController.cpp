#include "VelquinApp/Onboarding/OnboardingWindowController.h"

#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowPlacement.h"
#include "VelquinApp/Onboarding/PermissionsView.h"
#include "VelquinApp/Onboarding/SetupView.h"
#include "VelquinApp/Onboarding/UpgradeNoticeView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

namespace velquin {

namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A window hidden, closed or minimised is out of sight: another one opens as if alone.
bool inSight(const QWidget *window) { return window != nullptr && window->isVisible() && !window->isMinimized(); }

// The window with its frame. Just after a window is shown again, Qt may report a frame that does
// not enclose it, its margins not known yet: the window alone is then the better guess.
QRect frameOf(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    return frame.contains(window.geometry()) ? frame : window.geometry();
}

// The top left of a window of this size alone: the middle of the main screen.
std::optional<QPoint> centredOnMainScreen(QSize size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return std::nullopt;
    QRect frame(QPoint(), size);
    frame.moveCenter(screen->availableGeometry().center());
    return frame.topLeft();
}

// Parts of `window` (in its own coordinates) in screen coordinates, each grown to the edges of the
// frame it reaches, so the title bar counts.
std::vector<QRect> onScreen(const QWidget &window, const std::vector<QRect> &parts)
{
    const QRect frame = frameOf(window);
    const QRect content = window.geometry();
    std::vector<QRect> placed;
    for (QRect part : parts) {
        part.translate(content.topLeft());
        if (part.left() <= content.left())
            part.setLeft(frame.left());
        if (part.top() <= content.top())
            part.setTop(frame.top());
        if (part.right() >= content.right())
            part.setRight(frame.right());
        if (part.bottom() >= content.bottom())
            part.setBottom(frame.bottom());
        placed.push_back(part);
    }
    return placed;
}

// What a window opening beside `window` leaves in view, in screen coordinates: for the wizard its
// rail and heading, each grown to the edges of the frame it reaches (so the title bar counts), and
// for the others all of it.
std::vector<QRect> keptInSight(const QWidget &window)
{
    const auto *setup = qobject_cast<const SetupView *>(&window);
    if (setup == nullptr)
        return {frameOf(window)};
    return onScreen(window, setup->keptInSight());
}

// The wizard's parts that a window standing over it must leave in view: its rail and heading, and
// the footer's buttons.
std::vector<QRect> keptClearOfAbove(const QWidget &window)
{
    std::vector<QRect> kept = keptInSight(window);
    if (const auto *setup = qobject_cast<const SetupView *>(&window); setup && setup->footer()) {
        const QWidget *footer = setup->footer();
        const std::vector<QRect> footerOnScreen =
            onScreen(window, {QRect(footer->mapTo(&window, QPoint()), footer->size())});
        kept.insert(kept.end(), footerOnScreen.begin(), footerOnScreen.end());
    }
    return kept;
}

} // namespace

OnboardingWindowController::OnboardingWindowController(OnboardingModel &model, std::function<void()> openSettings,
                                                       QObject *parent)
    : QObject(parent), m_model(&model), m_openSettings(std::move(openSettings))
{
    const QPointer<OnboardingWindowController> self(this);
    model.onFinishSetup = [self] {
        if (!self)
            return;
        closeWindow(self->m_setup);
        self->showPermissions();
    };
    model.onRunSetupAgain = [self] {
        if (!self)
            return;
        closeWindow(self->m_permissions);
        self->showSetup();
    };
    model.onOpenSettings = [self] {
        if (self && self->m_openSettings)
            self->m_openSettings();
    };
    model.onCloseUpgrade = [self] {
        if (self)
            closeWindow(self->m_upgrade);
    };
    // The model has already moved the wizard to its herdr step.
    model.onChangeSessions = [self] {
        if (self)
            self->showSetup();
    };
}

OnboardingWindowController::~OnboardingWindowController()
{
    // The windows read the model; they go first.
    m_setup.reset();
    m_permissions.reset();
    m_upgrade.reset();
}

void OnboardingWindowController::showSetup()
{
    if (!m_model)
        return;
    m_model->refreshLocalFacts();
    present(m_setup, [this] {
        auto *view = new SetupView(*m_model);
        // A close ends a running test alert (its task closes the scratch tab).
        view->installEventFilter(this);
        return view;
    });
}

void OnboardingWindowController::showPermissions()
{
    if (!m_model)
        return;
    m_model->refreshPage();
    present(m_permissions, [this] { return new PermissionsView(*m_model); });
}

void OnboardingWindowController::showUpgradeNotice()
{
    if (!m_model)
        return;
    present(m_upgrade, [this] { return new UpgradeNoticeView(*m_model); });
}

QWidget *OnboardingWindowController::window(std::string_view titled) const
{
    const QString text = qt(titled);
    for (QWidget *candidate : {m_setup.get(), m_permissions.get(), m_upgrade.get()}) {
        if (candidate && candidate->isVisible() && candidate->windowTitle().contains(text, Qt::CaseSensitive))
            return candidate;
    }
    return nullptr;
}

void OnboardingWindowController::present(std::unique_ptr<QWidget> &window, const std::function<QWidget *()> &make)
{
    if (!window) {
        window.reset(make());
        // Titled and closable only: no resizing, no minimising.
        window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        escape->setContext(Qt::WindowShortcut);
        QWidget *target = window.get();
        connect(escape, &QShortcut::activated, target, &QWidget::close);
        placeBesideShownWindow(*window, true);
    } else if (!window->isVisible()) {
        placeBesideShownWindow(*window, false);
    }
    window->show();
    window->raise();
    window->activateWindow();
    if (window == m_setup && m_clearOfAbove)
        m_clearOfAbove->start();
    emit windowShown(window.get());
}

void OnboardingWindowController::placeBesideShownWindow(QWidget &window, bool firstShowing)
{
    for (QWidget *other : {m_setup.get(), m_permissions.get(), m_upgrade.get()}) {
        if (other == &window || !inSight(other))
            continue;
        // Both windows stay in sight: this one opens beside the other, on its screen.
        const QRect shown = frameOf(*other);
        const QRect inner = other->geometry();
        const QMargins frame(inner.left() - shown.left(), inner.top() - shown.top(), shown.right() - inner.right(),
                             shown.bottom() - inner.bottom());
        const QScreen *screen = QGuiApplication::screenAt(shown.center());
        if (screen == nullptr)
            screen = other->screen();
        if (screen == nullptr)
            return;
        const OnboardingWindowPlacement::Placement placement = OnboardingWindowPlacement::beside(
            shown, keptInSight(*other), window.size().grownBy(frame), screen->availableGeometry());
        moveForCompany(window, placement.opened,
                       firstShowing ? centredOnMainScreen(window.size()).value_or(window.pos()) : window.pos());
        if (placement.shown != shown.topLeft())
            moveForCompany(*other, placement.shown, other->pos());
        return;
    }
    // Alone, a new window opens in the middle of the main screen; a window shown again opens where
    // it was alone: one moved for another one's sake goes back, unless the person has moved it since.
    if (firstShowing) {
        if (const std::optional<QPoint> centred = centredOnMainScreen(window.size()))
            window.move(*centred);
        return;
    }
    const auto moved = m_movedForCompany.find(&window);
    if (moved == m_movedForCompany.end())
        return;
    if (window.pos() == moved->second.placed)
        window.move(moved->second.alone);
    m_movedForCompany.erase(moved);
}

void OnboardingWindowController::moveForCompany(QWidget &window, QPoint to, QPoint alone)
{
    // Moved again for company before it was alone: the place it had alone stays the one it had,
    // unless the person moved it in between.
    const auto known = m_movedForCompany.find(&window);
    if (known == m_movedForCompany.end() || window.pos() != known->second.placed)
        m_movedForCompany[&window] = MovedForCompany{alone, to};
    else
        known->second.placed = to;
    window.move(to);
}

void OnboardingWindowController::stayClearOf(QWidget *above)
{
    if (m_above)
        m_above->removeEventFilter(this);
    m_above = above;
    if (above == nullptr)
        return;
    above->installEventFilter(this);
    if (m_clearOfAbove == nullptr) {
        // The panel grows and shrinks in animated steps: the wizard moves once it has come to rest.
        m_clearOfAbove = new QTimer(this);
        m_clearOfAbove->setSingleShot(true);
        m_clearOfAbove->setInterval(settleBeforeMovingClear);
        connect(m_clearOfAbove, &QTimer::timeout, this, &OnboardingWindowController::moveSetupClearOfAbove);
    }
    m_clearOfAbove->start();
}

void OnboardingWindowController::moveSetupClearOfAbove()
{
    if (!m_above || !m_above->isVisible() || !inSight(m_setup.get()))
        return;
    // Only the drawn part of the panel covers anything: its mask, when it has one.
    const QRegion mask = m_above->mask();
    const QRect above =
        mask.isEmpty() ? m_above->geometry() : mask.boundingRect().translated(m_above->geometry().topLeft());
    QWidget &setup = *m_setup;
    const QRect frame = frameOf(setup);
    const QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (screen == nullptr)
        screen = setup.screen();
    if (screen == nullptr || !above.intersects(screen->geometry()))
        return;
    const QPoint to =
        OnboardingWindowPlacement::clearOf(frame, keptClearOfAbove(setup), above, screen->availableGeometry());
    if (to != frame.topLeft())
        setup.move(to);
}

void OnboardingWindowController::closeWindow(const std::unique_ptr<QWidget> &window)
{
    if (window)
        window->close();
}

bool OnboardingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_above && m_clearOfAbove &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
        m_clearOfAbove->start();
    if (event->type() == QEvent::Close && watched == m_setup.get() && m_model)
        m_model->cancelSelfTest();
    return QObject::eventFilter(watched, event);
}

} // namespace velquin
