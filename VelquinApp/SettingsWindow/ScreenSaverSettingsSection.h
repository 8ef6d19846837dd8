#pragma once

#include "VelquinApp/SettingsWindow/ScreenSaverSectionRows.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace velquin {

class AppShortcutRow;
class ScreenSaverSectionModel;
class Settings;

// The settings section of the screen-saver extra: the install state, the dashboard style, the
// screen-saver shortcut, whether the screen saver can be started and the shortcut grabbed, and the
// buttons that test, preview, install and reload. It keeps no state: every row is shown, hidden,
// enabled and titled from the model and the settings on every change. Main thread only; `settings`
// and `model` outlive the section.
class ScreenSaverSettingsSection final : public QWidget {
    Q_OBJECT
public:
    ScreenSaverSettingsSection(Settings &settings, ScreenSaverSectionModel &model, std::function<void()> onPreview,
                               QWidget *parent = nullptr);

    // What the section shows now.
    const ScreenSaverSectionRows &rows() const { return m_rows; }

private:
    void refresh();

    Settings &m_settings;
    ScreenSaverSectionModel &m_model;
    std::function<void()> m_onPreview;
    ScreenSaverSectionRows m_rows;

    QLabel *m_installState;
    QComboBox *m_style;
    QLabel *m_wallpaperCaption;
    AppShortcutRow *m_shortcut;
    QLabel *m_automationState;
    QPushButton *m_enable;
    QPushButton *m_openAutomationSettings;
    QLabel *m_registrationState;
    QLabel *m_registrationMessage;
    QLabel *m_shortcutFeedback;
    QLabel *m_automationMessage;
    QPushButton *m_test;
    QPushButton *m_preview;
    QPushButton *m_install;
    QPushButton *m_openSettings;
    QPushButton *m_reload;
    QLabel *m_installMessage;
};

} // namespace velquin
