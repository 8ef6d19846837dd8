#pragma once

#include "VelquinApp/Alerts/AgentHotKeyRegistering.h"
#include "VelquinApp/Settings/AgentHotKey.h"
#include "VelquinApp/Settings/AgentHotKeyChord.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

class Settings;

// Owns the agent chords' registration: grabbed only while the feature is on, no shortcut is being
// recorded and a card waits; released otherwise. Refused chords go to the settings as problems.
// Main thread only. Nothing is registered before the first refresh().
class AgentHotKeys final : public QObject {
    Q_OBJECT

public:
    // `cardWaiting` answers whether a card waits for the user; `perform` carries out a press.
    AgentHotKeys(Settings *settings, std::function<bool()> cardWaiting,
                 std::function<void(AgentHotKey::Action)> perform, std::unique_ptr<AgentHotKeyRegistering> backend,
                 QObject *parent = nullptr);
    ~AgentHotKeys() override;

    AgentHotKeyState state() const { return m_state; }
    // The chords held now: the successes of the last attempt.
    const std::optional<std::vector<AgentHotKeyChord>> &registeredChords() const { return m_registeredChords; }
    // Every chord of the last attempt.
    const std::optional<std::vector<AgentHotKeyChord>> &attemptedChords() const { return m_attemptedChords; }
    AgentHotKeyRegistering &backend() const { return *m_backend; }

    // Brings the registration in line with the settings and the waiting card. Unchanged chords
    // are not registered again.
    void refresh();
    // Whether the send-recommended chord could be registered, without changing the state.
    AgentHotKeyState probeSendRecommended();
    // The chords refused behind the last probe's conflict, as the person knows them ("Move up
    // (Ctrl+Alt+Up)"), in catalogue order: while the chords are held, every refused one of them.
    const std::vector<std::string> &probedRefusals() const { return m_probedRefusals; }
    // Releases everything and stops acting on presses; for the end of the process.
    void stop();
    // A press of the chord attempted under `chordID` (AgentHotKeyChord::id), handed over the way the
    // backend hands a real press; an id with no chord is ignored, as no press could arrive for it.
    void pressChord(std::uint32_t chordID);

    // What the overview's warning says while chords are refused: which ones and why. None while
    // every chord of the last attempt is held.
    const std::optional<std::string> &warning() const { return m_warning; }

    // One refused chord, as the person knows it.
    struct Refusal {
        std::string title;
        std::string chord; // the chord's display text, "Ctrl+Alt+Y"
        std::int32_t status = 0;
    };
    // The settings row's problem line of a refused chord: what failed and why.
    static std::string problemText(const std::string &chord, std::int32_t status);
    // The overview's warning for the refused chords, in catalogue order; none when the list is empty.
    static std::optional<std::string> warningText(const std::vector<Refusal> &refusals);

signals:
    // The state or the warning changed.
    void stateChanged();

private:
    void refreshRegistration();
    void release();
    void setState(AgentHotKeyState state);
    void pressed(const AgentHotKey &key);

    QPointer<Settings> m_settings;
    std::function<bool()> m_cardWaiting;
    std::function<void(AgentHotKey::Action)> m_perform;
    std::unique_ptr<AgentHotKeyRegistering> m_backend;
    AgentHotKeyState m_state = AgentHotKeyState::idle();
    std::optional<std::vector<AgentHotKeyChord>> m_registeredChords;
    std::optional<std::vector<AgentHotKeyChord>> m_attemptedChords;
    std::optional<std::string> m_warning;
    std::vector<Refusal> m_refusals;
    std::vector<std::string> m_probedRefusals;
};

} // namespace velquin
