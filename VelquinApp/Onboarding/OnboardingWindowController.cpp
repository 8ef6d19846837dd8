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
#include <QWidget>

namespace velquin {

namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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
    emit windowShown(window.get());
}

void OnboardingWindowController::placeBesideShownWindow(QWidget &window, bool firstShowing) const
{
    for (const QWidget *other : {m_setup.get(), m_permissions.get(), m_upgrade.get()}) {
        if (other == nullptr || other == &window || !other->isVisible())
            continue;
        // Both windows stay in sight: this one opens beside the other, on its screen.
        const QRect shown = other->frameGeometry();
        const QRect inner = other->geometry();
        const QMargins frame(inner.left() - shown.left(), inner.top() - shown.top(), shown.right() - inner.right(),
                             shown.bottom() - inner.bottom());
        const QScreen *screen = QGuiApplication::screenAt(shown.center());
        if (screen == nullptr)
            screen = other->screen();
        if (screen == nullptr)
            return;
        window.move(
            OnboardingWindowPlacement::beside(shown, window.size().grownBy(frame), screen->availableGeometry()));
        return;
    }
    // Alone, a new window opens in the middle of the main screen; a window shown again opens where
    // it was.
    if (!firstShowing)
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

void OnboardingWindowController::closeWindow(const std::unique_ptr<QWidget> &window)
{
    if (window)
        window->close();
}

bool OnboardingWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_setup.get() && m_model)
        m_model->cancelSelfTest();
    return QObject::eventFilter(watched, event);
}

} // namespace velquin
