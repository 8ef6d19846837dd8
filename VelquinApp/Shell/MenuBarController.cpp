/*
 * Connects the rows of MenuBarMenu to a QMenu, a tray icon and the application's windows. A menu
 * row, a click on the tray icon and a key chord caught by the event filter all end in perform(),
 * which calls the checker, the clipboard, the URL opener or a callback given at construction.
 * Changes in the model or the checker only refresh the icon; the rows catch up when the menu next
 * opens. install() comes after construction: until then the menu is filled but has no tray icon,
 * no pill and no key chords.
 */
#include "VelquinApp/Shell/MenuBarController.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/SettingsWindow/LocalSessionDiscovery.h"
#include "VelquinApp/SettingsWindow/SettingsWindowController.h"
#include "VelquinApp/SettingsWindow/VadozSettingsNotifications.h"
#include "VelquinApp/UpdateFeed/UpdateChecker.h"
#include "VelquinApp/UpdateFeed/UpdateChecksAvailability.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>

namespace velquin {

// The model and the checker are kept as references, so both must outlive this object.
MenuBarController::MenuBarController(VadozViewModel &model, UpdateChecker &updates,
                                     std::shared_ptr<ClipboardWriting> clipboard, std::shared_ptr<URLOpening> urlOpener,
                                     Callbacks callbacks, BuildFacts facts, QObject *parent)
    : QObject(parent), m_model(model), m_updates(updates), m_clipboard(std::move(clipboard)),
      m_urlOpener(std::move(urlOpener)), m_callbacks(std::move(callbacks)), m_facts(std::move(facts)),
      m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("menu-bar-menu"));
    // Rows are rebuilt before every opening, so a change shows the next time the menu opens.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::rebuild);
    // Filled once here so that the menu has rows before its first aboutToShow.
    rebuild();
}

// Members are destroyed before QObject deletes its children, so without this call the tray icon
// would outlive the menu set on it.
MenuBarController::~MenuBarController() { removeStatusItem(); }

void MenuBarController::install(bool trayIcon, QWidget *pill)
{
    if (trayIcon) {
        m_trayIcon = new QSystemTrayIcon(this);
        m_trayIcon->setToolTip(QStringLiteral("Velquin"));
        m_trayIcon->setContextMenu(m_menu.get());
        // Trigger is the plain click; a request for the context menu is served by setContextMenu
        // above.
        connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                perform(MenuBarMenu::Action::toggleVadoz);
        });
        refreshIcon();
        m_trayIcon->show();
    }
    // The pill stops handling context menus itself and emits a point in its own coordinates, which
    // popup() needs as a screen position. m_pill is a QPointer and turns null if the widget is
    // deleted.
    if (pill) {
        m_pill = pill;
        pill->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pill, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
            if (m_pill)
                m_menu->popup(m_pill->mapToGlobal(position));
        });
    }
    // Connected with or without a tray icon; refreshIcon() returns at once when there is none.
    connect(&m_model, &VadozViewModel::changed, this, &MenuBarController::refreshIcon);
    connect(&m_updates, &UpdateChecking::stateChanged, this, &MenuBarController::refreshIcon);
    // Every key press of the application passes here first, whichever of our windows has focus.
    qApp->installEventFilter(this);
}

bool MenuBarController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !(watched->isWidgetType() || watched->isWindowType()))
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Exactly Ctrl has to be held, the keypad flag aside: Ctrl+Shift+Q does not quit. Auto-repeat
    // events are skipped so that a held chord acts once.
    if (key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return false;
    std::optional<MenuBarMenu::Action> action;
    // While settings are unavailable, Ctrl+, is not consumed and travels on to its receiver.
    if (key->key() == Qt::Key_Comma && m_settingsAvailable)
        action = MenuBarMenu::Action::openSettings;
    else if (key->key() == Qt::Key_Q)
        action = MenuBarMenu::Action::quit;
    if (!action)
        return false;
    m_menu->close();
    perform(*action);
    // Ends the delivery, so a focused text field does not get the key as well.
    return true;
}

void MenuBarController::removeStatusItem()
{
    // The null pointer left by an earlier call makes the one from the destructor do nothing.
    if (!m_trayIcon)
        return;
    m_trayIcon->hide();
    delete m_trayIcon;
    m_trayIcon = nullptr;
}

void MenuBarController::setWindowsAvailable(bool settings, bool setup)
{
    // Only stores the flags: the key filter obeys the settings flag at once, while the rows show
    // both at the next rebuild.
    m_settingsAvailable = settings;
    m_setupAvailable = setup;
}

std::vector<MenuBarMenu::Row> MenuBarController::currentRows() const
{
    MenuBarMenu::Inputs inputs;
    inputs.advice = m_updates.advice();
    inputs.provenanceTitle = MenuBarMenu::provenanceTitle(m_facts.version, m_facts.revision, m_facts.dirty);
    inputs.sourcePath = m_facts.sourcePath;
    inputs.settingsAvailable = m_settingsAvailable;
    inputs.setupAvailable = m_setupAvailable;
    return MenuBarMenu::rows(inputs);
}

void MenuBarController::rebuild()
{
    // QMenu deletes the actions it owns here, and their connections with them, so repeated
    // openings do not pile up rows.
    m_menu->clear();
    for (const MenuBarMenu::Row &row : currentRows()) {
        if (row.isSeparator) {
            m_menu->addSeparator();
            continue;
        }
        // A lone "&" would mark a mnemonic ("Setup & permissions…").
        QString title = QString::fromStdString(row.title);
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = m_menu->addAction(title);
        action->setEnabled(row.enabled);
        // eventFilter() compares keys itself and does not read this text, so a chord changed in
        // the rows must be changed there too.
        if (!row.shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(row.shortcut)));
        if (!row.toolTip.empty())
            action->setToolTip(QString::fromStdString(row.toolTip));
        // Copied by value because the row belongs to a temporary list that is gone once the loop
        // ends, before a click can come.
        const MenuBarMenu::Action kind = row.action;
        if (kind != MenuBarMenu::Action::none)
            connect(action, &QAction::triggered, this, [this, kind] { perform(kind); });
    }
    m_menu->setToolTipsVisible(true);
}

void MenuBarController::perform(MenuBarMenu::Action action)
{
    const auto run = [](const std::function<void()> &callback) {
        if (callback)
            callback();
    };
    // Each action reads the checker afresh, not the values the menu was built with.
    const std::optional<UpdateAdvice::Guidance> advice = m_updates.advice();
    // The update may be gone by the time its row is clicked; the advice is then empty and the copy
    // and link actions do nothing.
    switch (action) {
    case MenuBarMenu::Action::none: break;
    case MenuBarMenu::Action::copyUpgradeCommand:
        if (advice && advice->command && m_clipboard)
            m_clipboard->setText(*advice->command);
        break;
    case MenuBarMenu::Action::openPrimaryUpdateLink:
        if (advice && m_urlOpener)
            m_urlOpener->openURL(advice->primaryLink);
        break;
    case MenuBarMenu::Action::openReleaseNotes:
        if (advice && m_urlOpener)
            m_urlOpener->openURL(advice->releaseNotesURL);
        break;
    case MenuBarMenu::Action::skipUpdate: m_updates.skipPendingUpdate(); break;
    case MenuBarMenu::Action::toggleVadoz: run(m_callbacks.onToggleVadoz); break;
    case MenuBarMenu::Action::openSettings: openSettings(); break;
    case MenuBarMenu::Action::openSetup: run(m_callbacks.onOpenSetup); break;
    case MenuBarMenu::Action::checkForUpdates: m_updates.checkNow(); break;
    case MenuBarMenu::Action::quit: run(m_callbacks.quit); break;
    }
}

void MenuBarController::openSettings()
{
    if (!m_settingsWindow) {
        // Without settings no window is made, and a later call tries again.
        if (!m_model.settings())
            return;
        m_settingsWindow = std::make_unique<SettingsWindowController>([this] {
            SettingsView::Inputs inputs;
            inputs.settings = m_model.settings();
            // The inputs carry only a raw pointer; this object owns the source. Running the lambda
            // again replaces it and ends the pointer given out before. The member is declared
            // ahead of the window, so the window is destroyed first.
            m_settingsNotifications = std::make_unique<VadozSettingsNotifications>(&m_model);
            inputs.notifications = m_settingsNotifications.get();
            if (const std::optional<AppVersion> &version = m_updates.currentVersion())
                inputs.currentVersion = version->rawValue();
            inputs.updateChecksAvailable = updateChecksAvailable;
            inputs.onSessionChange = m_callbacks.onSessionChange;
            inputs.onRemoteHostsChange = m_callbacks.onRemoteHostsChange;
            inputs.onPreviewScreenSave = m_callbacks.onPreviewScreenSave;
            inputs.discoverSessions = [] { return discoverLocalSessionNames(); };
            inputs.clipboard = m_clipboard;
            inputs.urlOpener = m_urlOpener;
            if (m_callbacks.makeScreenSaverSection)
                inputs.screenSaver = m_callbacks.makeScreenSaverSection();
            // The named local sessions known now; the window keeps this list for the run.
            inputs.registry = &m_model.registry();
            for (const SessionRuntime *runtime : m_model.registry().runtimes()) {
                const SessionDescriptor &session = runtime->descriptor();
                // A default session, a local "work" and a remote one leave just "work".
                if (!session.isRemote() && !session.isDefault)
                    inputs.availableSessions.push_back(session.name());
            }
            std::sort(inputs.availableSessions.begin(), inputs.availableSessions.end());
            return inputs;
        });
    }
    m_settingsWindow->show();
}

QIcon MenuBarController::icon(const QColor &colour, bool showsUpdateBadge)
{
    QIcon result;
    for (const int side : {22, 44}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Coordinates below are on an 18-unit grid: at side 22 a unit is about 1.22 pixels, at 44
        // about 2.44.
        painter.scale(side / 18.0, side / 18.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // The vadoz: a bar hanging from the top with rounded lower corners.
        QPainterPath bar;
        // The bar spans y from -2.5 to 6.5 and the clip starts at 1.5, so the upper corners,
        // rounded between -2.5 and 0, are cut off: a straight top edge and 5 units of height
        // remain.
        bar.addRoundedRect(QRectF(3, -2.5, 12, 9), 2.5, 2.5);
        painter.setClipRect(QRectF(0, 1.5, 18, 16.5));
        painter.drawPath(bar);
        painter.setClipping(false);
        painter.drawEllipse(QRectF(6.25, 10, 5.5, 5.5));
        if (showsUpdateBadge) {
            painter.setBrush(VadozPalette::updateAccent());
            painter.drawEllipse(QRectF(13.5, 10.75, 4, 4));
        }
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

void MenuBarController::refreshIcon()
{
    if (!m_trayIcon)
        return;
    const QColor colour = VadozPalette::status(m_model.overallStatus());
    const bool badge = m_updates.state().stateCase() == UpdateState::Case::available;
    // The drawing depends on colour and badge alone, so a change signal that alters neither costs
    // no repaint. m_iconDrawn starts empty, which makes the first call draw.
    const std::pair<QRgb, bool> drawn{colour.rgba(), badge};
    if (m_iconDrawn == drawn)
        return;
    m_iconDrawn = drawn;
    m_trayIcon->setIcon(icon(colour, badge));
    m_trayIcon->setToolTip(badge ? QStringLiteral("Velquin — update available") : QStringLiteral("Velquin"));
}

} // namespace velquin
