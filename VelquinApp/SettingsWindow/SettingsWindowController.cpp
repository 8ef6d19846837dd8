/*
 * Builds the settings view on the first show, sized and centred within the primary screen's free
 * area, and from then on only brings that same window forward.
 */
#include "VelquinApp/SettingsWindow/SettingsWindowController.h"

#include "VelquinApp/SettingsWindow/SettingsWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace velquin {

SettingsWindowController::SettingsWindowController(std::function<SettingsView::Inputs()> makeInputs, QObject *parent)
    : QObject(parent), m_makeInputs(std::move(makeInputs))
{
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show()
{
    if (!m_window) {
        m_window = std::make_unique<SettingsView>(m_makeInputs());
        // Titled and closable only: the form has a fixed size and nothing to minimise to.
        m_window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowCloseButtonHint);
        // Runs only at creation, so a window the person has moved stays put on later shows. With
        // no primary screen, neither size nor position is set here.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect placed = SettingsWindowPlacement::place(m_window->size(), screen->availableGeometry());
            m_window->setFixedSize(placed.size());
            m_window->move(placed.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // Emitted on every show, not just the one that built the view.
    emit windowShown(m_window.get());
}

} // namespace velquin
