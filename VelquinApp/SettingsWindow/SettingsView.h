#pragma once

#include "VelquinApp/SettingsWindow/SettingsForm.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace velquin {

class ClipboardWriting;
class ScreenSaverSectionModel;
class SessionRegistry;
class SessionsSection;
class Settings;
class SettingsNotificationSource;
class URLOpening;

// The settings window's one view: a scrolling form, 500 × 800, whose every control is bound both
// ways to one preference. A control writes its preference the moment it changes (a text field
// when editing ends: Return or leaving the field); a change made anywhere shows in the form within
// the same event-loop turn, rows appearing and disappearing with it. There is no Save or Cancel.
// Main thread only; `settings` and `notifications` outlive the view.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 500;
    static constexpr int fixedHeight = 800;
    static constexpr const char *windowTitleText = "Velquin Settings";

    // What the opener hands over. The callbacks, the session names and the registry are kept for
    // the sessions and screen-saver sections that stand in the slots.
    struct Inputs {
        Settings *settings = nullptr;
        // None: the form reads as if the app had no notification controller.
        SettingsNotificationSource *notifications = nullptr;
        std::optional<std::string> currentVersion;
        bool updateChecksAvailable = false;
        std::function<void()> onSessionChange;
        std::function<void()> onRemoteHostsChange;
        std::function<void()> onPreviewScreenSave;
        // Named local sessions other than the default, sorted.
        std::vector<std::string> availableSessions;
        QPointer<SessionRegistry> registry;
        // Copy Fix and the herdr logs button of the diagnostics; none: they are not offered.
        std::shared_ptr<ClipboardWriting> clipboard;
        std::shared_ptr<URLOpening> urlOpener;
        // Lists the named local sessions that run now, off the main thread, each time the window
        // shows; absent: listing failed. None: the names above stay.
        std::function<std::optional<std::vector<std::string>>()> discoverSessions;
        // The screen-saver section's model, one per window; none: the section is left out.
        std::shared_ptr<ScreenSaverSectionModel> screenSaver;
    };

    explicit SettingsView(Inputs inputs, QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    // The facts the form is drawn from right now, and what it shows for them.
    SettingsForm::Facts facts() const;
    const SettingsForm::State &shown() const { return m_shown; }
    // The objectNames of the visible sections, top to bottom.
    std::vector<std::string> visibleSections() const;
    // The section or slot of that objectName.
    QWidget *section(const char *name) const;
    QScrollArea *scrollArea() const { return m_scroll; }

    // Reads the preferences again and shows what they say. Runs once per turn after any change.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void discoverSessions();
    void buildBehavior(QVBoxLayout *form);
    void buildDisplayKeyboard(QVBoxLayout *form);
    void buildExtras(QVBoxLayout *form);
    void buildJump(QVBoxLayout *form);
    void buildStartup(QVBoxLayout *form);
    void buildUpdates(QVBoxLayout *form);
    QWidget *addSection(QVBoxLayout *form, const char *name, const QString &title, QVBoxLayout **rows);
    QWidget *addSlot(QVBoxLayout *form, const char *name);
    QCheckBox *addSwitch(QVBoxLayout *rows, const QString &text, const char *name, bool (Settings::*read)() const,
                         void (Settings::*write)(bool));

    Inputs m_inputs;
    Settings &m_settings;
    SettingsForm::State m_shown;
    std::vector<std::function<void()>> m_readers;
    QScrollArea *m_scroll = nullptr;
    SessionsSection *m_sessions = nullptr;
    bool m_discovering = false;

    QWidget *m_permissionGroup = nullptr;
    QLabel *m_permissionValue = nullptr;
    QPushButton *m_openNotificationSettings = nullptr;
    QLabel *m_notificationSettingsPlace = nullptr;
    QLabel *m_dndNote = nullptr;
    QLabel *m_displayCaption = nullptr;
    QWidget *m_modifierRow = nullptr;
    QLabel *m_feedback = nullptr;
    QComboBox *m_terminalPicker = nullptr;
    QWidget *m_customFields = nullptr;
    QLineEdit *m_customName = nullptr;
    QLineEdit *m_customClass = nullptr;
    QLabel *m_loginProblem = nullptr;
    QLabel *m_version = nullptr;
    QCheckBox *m_updateSwitch = nullptr;
    QLabel *m_updateCaption = nullptr;
};

} // namespace velquin
