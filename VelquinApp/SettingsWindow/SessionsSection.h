#pragma once

#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velquin {

class RegistryObservation;
class SessionRegistry;
class Settings;

// The settings window's "Sessions", "Remote hosts" and "Advanced" sections: the connected herdr
// sessions and their state, the SSH hosts with their tunnels' state and a form to add one, and the
// pin to one session or one socket. Writes remoteHosts when a host is added or removed, sessionName
// when the person picks a session, socketPathOverride when editing that field finishes; never per
// key press. Main thread only; `settings` outlives the section, the registry may go first.
class SessionsSection final : public QWidget {
    Q_OBJECT

public:
    SessionsSection(Settings &settings, SessionRegistry *registry, std::function<void()> onSessionChange,
                    std::function<void()> onRemoteHostsChange, std::vector<std::string> availableSessions,
                    QWidget *parent = nullptr);

    // The window's later discovery replaces the names the pin picker offers.
    void setAvailableSessions(std::vector<std::string> names);

    // Adds the host typed into the form when it may be added, then empties the form.
    void addRemote();
    // Removes every host equal to `host`.
    void remove(const RemoteHostConfiguration &host);

private:
    void buildSessions(QVBoxLayout *layout);
    void buildRemoteHosts(QVBoxLayout *layout);
    void buildAdvanced(QVBoxLayout *layout);
    void refresh();
    void refreshSessionRows();
    void refreshHostRows();
    void refreshPinPicker();
    void refreshDraft();
    void pinChosen(int index);
    void applySocketOverride();

    Settings &m_settings;
    RegistryObservation *m_registry;
    std::function<void()> m_onSessionChange;
    std::function<void()> m_onRemoteHostsChange;
    std::vector<std::string> m_availableSessions;
    std::vector<std::string> m_pinValues;

    QWidget *m_sessionRows = nullptr;
    QLabel *m_noSessions = nullptr;
    QLabel *m_discoveryError = nullptr;
    QLabel *m_pinnedNote = nullptr;
    QWidget *m_hostRows = nullptr;
    QLineEdit *m_targetField = nullptr;
    QLineEdit *m_sessionField = nullptr;
    QPushButton *m_addButton = nullptr;
    QLabel *m_draftProblem = nullptr;
    QComboBox *m_pinPicker = nullptr;
    QLineEdit *m_socketField = nullptr;
    // Rebuilding rows inside a click on one of them would delete the button being clicked.
    ChangeCoalescer m_refresh{this, [this] { refresh(); }};
};

} // namespace velquin
