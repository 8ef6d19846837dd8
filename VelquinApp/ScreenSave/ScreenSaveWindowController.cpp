/*
 * Puts one screen-save window on each screen, hides the pointer and tries to give the first window
 * all keyboard and pointer input. show() builds and shows the windows and makes the first grab
 * attempt; while a grab is missing, a timer calls grab() again until both are held or the attempts
 * run out. A dismissal only runs the owner's callback, so the windows stay up until tearDown() is
 * called. The window list doubles as the "already up" flag: show() does nothing while it has
 * entries, and tearDown() empties it.
 */
#include "VelquinApp/ScreenSave/ScreenSaveWindowController.h"

#include "Platform/Desktop/ScreenProviding.h"
#include "ScreenSaveKit/ScreenSaveDisplayID.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "VelquinApp/ScreenSave/ScreenSaveView.h"
#include "VelquinApp/ScreenSave/ScreenSaveWallpaperList.h"
#include "VelquinApp/ScreenSave/ScreenSaveWindow.h"
#include "VelquinApp/Settings/Settings.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include <utility>

namespace velquin {

namespace {

constexpr std::chrono::milliseconds grabRetryInterval{100};
constexpr int grabAttemptLimit = 50;

} // namespace

ScreenSaveWindowController::ScreenSaveWindowController(Settings *settings, Services services,
                                                       std::function<void()> onDismiss, QObject *parent)
    : QObject(parent), m_settings(settings), m_services(std::move(services)), m_onDismiss(std::move(onDismiss))
{
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemClock>();
    if (!m_services.pointer)
        m_services.pointer = [] { return QPointF(QCursor::pos()); };
    m_grabRetry.setInterval(grabRetryInterval);
    connect(&m_grabRetry, &QTimer::timeout, this, &ScreenSaveWindowController::grab);
}

ScreenSaveWindowController::~ScreenSaveWindowController() { tearDown(); }

void ScreenSaveWindowController::show()
{
    if (!m_windows.empty() || m_services.screens == nullptr)
        return;
    const std::vector<ScreenDescription> screens = m_services.screens->screens();
    if (screens.empty())
        return;
    // Made on the first show and kept for later ones; the views of all screens share it.
    if (!m_wallpapers)
        m_wallpapers = std::make_shared<ScreenSaveWallpaperList>(
            ScreenSaveConfigurationLocation::fileURL(m_services.supportDirectory));
    const auto count = static_cast<std::int64_t>(screens.size());
    const QPointer<ScreenSaveWindowController> self(this);
    for (std::int64_t index = 0; index < count; ++index) {
        const ScreenDescription &screen = screens[static_cast<std::size_t>(index)];
        std::optional<std::string> displayID;
        if (screen.number)
            displayID = screenSaveDisplayID(*screen.number, screen.serialNumber.value_or(""));
        auto *view = new ScreenSaveView(ScreenSaveView::Sources{m_services.snapshots, m_settings, m_wallpapers,
                                                                m_services.clock, m_services.reduceMotion},
                                        std::move(displayID), index, count);
        // tearDown() deletes a window only later, so the window can outlive this controller; the
        // QPointer turns a late dismissal into nothing.
        auto *window = new ScreenSaveWindow(view, m_services.clock, m_services.pointer(), [self] {
            if (self && self->m_onDismiss)
                self->m_onDismiss();
        });
        // Rounds outwards to whole pixels, so a fractional frame is still covered: a width of
        // 1707.5 from 0 becomes 1708.
        window->setGeometry(screen.frame.toAlignedRect());
        m_windows.emplace_back(window);
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    m_cursorIsHidden = true;
    for (const QPointer<ScreenSaveWindow> &window : m_windows) {
        window->show();
        window->raise();
    }
    m_windows.front()->activateWindow();
    m_windows.front()->setFocus(Qt::ActiveWindowFocusReason);
    m_grabAttempts = 0;
    grab();
}

void ScreenSaveWindowController::grab()
{
    QWindow *handle = m_windows.empty() || !m_windows.front() ? nullptr : m_windows.front()->windowHandle();
    if (handle == nullptr) {
        m_grabRetry.stop();
        return;
    }
    // Each grab is asked for only until it is held, so a retry after a half success asks just for
    // the other one.
    if (!m_keyboardGrabbed)
        m_keyboardGrabbed = handle->setKeyboardGrabEnabled(true);
    if (!m_pointerGrabbed)
        m_pointerGrabbed = handle->setMouseGrabEnabled(true);
    ++m_grabAttempts;
    if (holdsGrabs() || m_grabAttempts >= grabAttemptLimit)
        m_grabRetry.stop();
    else if (!m_grabRetry.isActive())
        m_grabRetry.start();
}

void ScreenSaveWindowController::tearDown()
{
    m_grabRetry.stop();
    for (const QPointer<ScreenSaveWindow> &window : m_windows) {
        if (!window)
            continue;
        if (QWindow *handle = window->windowHandle(); handle != nullptr) {
            if (m_keyboardGrabbed)
                handle->setKeyboardGrabEnabled(false);
            if (m_pointerGrabbed)
                handle->setMouseGrabEnabled(false);
        }
        // Cleared after the first live window, so the remaining ones, which were never grabbed,
        // skip the release calls.
        m_keyboardGrabbed = m_pointerGrabbed = false;
        window->hide();
        // It may be inside its own event handler, the one that asked for the dismissal.
        window->deleteLater();
    }
    m_windows.clear();
    m_keyboardGrabbed = m_pointerGrabbed = false;
    // Override cursors form a stack, so each one set must be restored once; the flag keeps a
    // second tearDown(), such as the destructor's, from popping someone else's.
    if (m_cursorIsHidden) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorIsHidden = false;
    }
}

} // namespace velquin
