/*
 * Holds the agents' global shortcuts while they are enabled, a card waits and no shortcut is being
 * recorded, and releases them otherwise. refresh() compares those conditions with what was last
 * tried and registers again only when the chords differ. Refusals become a state, a warning and
 * problem texts kept in the settings. Presses come back through the backend's callback and are
 * checked against the registered chords before they are performed. m_attemptedChords holds what
 * was asked for, m_registeredChords what was granted.
 */
#include "VelquinApp/Alerts/AgentHotKeys.h"

#include "Platform/Desktop/GlobalHotKeyGrabbing.h"
#include "VelquinApp/Settings/AppShortcutCatalog.h"
#include "VelquinApp/Settings/Settings.h"

#include <algorithm>
#include <map>

namespace velquin {

std::string describe(const AgentHotKeyState &state)
{
    switch (state.kind) {
    case AgentHotKeyState::Kind::conflict: return "conflict(" + std::to_string(state.status) + ")";
    case AgentHotKeyState::Kind::disabled: return "disabled";
    case AgentHotKeyState::Kind::idle: return "idle";
    case AgentHotKeyState::Kind::active: return "active";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about a kind that was left out.
    return "unknown";
}

AgentHotKeys::AgentHotKeys(Settings *settings, std::function<bool()> cardWaiting,
                           std::function<void(AgentHotKey::Action)> perform,
                           std::unique_ptr<AgentHotKeyRegistering> backend, QObject *parent)
    : QObject(parent), m_settings(settings), m_cardWaiting(std::move(cardWaiting)), m_perform(std::move(perform)),
      m_backend(std::move(backend))
{
    // A press that arrives after this object is gone finds the pointer empty and is dropped.
    m_backend->onPressed = [self = QPointer<AgentHotKeys>(this)](AgentHotKey key) {
        if (self)
            self->pressed(key);
    };
}

AgentHotKeys::~AgentHotKeys()
{
    if (m_attemptedChords)
        m_backend->unregisterAll();
    // The backend may call back later, so the handler is taken away as well.
    m_backend->onPressed = nullptr;
}

// Explains one refused chord. refreshRegistration() stores the text in the settings under that
// shortcut's own key, while warningText() sums up all refusals together.
std::string AgentHotKeys::problemText(const std::string &chord, std::int32_t status)
{
    switch (status) {
    case AgentHotKeyRegistering::unavailableStatus: return "Global shortcuts need an X11 session.";
    case GlobalHotKeyGrabbing::alreadyGrabbedStatus:
        return "Another program holds " + chord +
               ", so this shortcut is not in effect. Record another chord, or free it in that program.";
    case GlobalHotKeyGrabbing::unmappedKeyStatus:
        return "This keyboard has no key for " + chord + ", so this shortcut is not in effect. Record another chord.";
    default:
        return "The X server refused " + chord + " (error " + std::to_string(status) +
               "), so this shortcut is not in effect. Record another chord.";
    }
}

namespace {

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string> &items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The last item is joined with "and", the ones between with a comma; a single item gets
        // neither.
        if (i > 0)
            text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

} // namespace

// Groups the refusals by cause, one sentence for each cause that occurred. One held and one
// unmapped chord give "Another program holds ...", "This keyboard has no key for ..." and then the
// advice to choose other chords.
std::optional<std::string> AgentHotKeys::warningText(const std::vector<Refusal> &refusals)
{
    if (refusals.empty())
        return std::nullopt;
    std::vector<std::string> held, unmapped, refused;
    bool unavailable = false;
    for (const Refusal &refusal : refusals) {
        const std::string named = refusal.title + " (" + refusal.chord + ")";
        switch (refusal.status) {
        // No chord is named here, because without an X11 session the cause lies in the desktop and
        // not in the chord.
        case AgentHotKeyRegistering::unavailableStatus: unavailable = true; break;
        case GlobalHotKeyGrabbing::alreadyGrabbedStatus: held.push_back(named); break;
        case GlobalHotKeyGrabbing::unmappedKeyStatus: unmapped.push_back(named); break;
        default: refused.push_back(named + ", error " + std::to_string(refusal.status)); break;
        }
    }
    std::string text;
    const auto sentence = [&text](const std::string &part) { text += (text.empty() ? "" : " ") + part + "."; };
    if (unavailable)
        sentence("Agent shortcuts need an X11 session; this desktop has none");
    if (!held.empty())
        sentence("Another program holds " + listed(held));
    if (!unmapped.empty())
        sentence("This keyboard has no key for " + listed(unmapped));
    if (!refused.empty())
        sentence("The X server refused " + listed(refused));
    // The advice is left out when the missing session is the only cause, as another chord wouldn't
    // help.
    if (held.size() + unmapped.size() + refused.size() > 0)
        sentence("Choose other chords in Settings \u2192 Display & keyboard");
    return text;
}

void AgentHotKeys::refresh()
{
    if (!m_settings)
        return;
    // setState() already signals a changed state, so these copies serve to signal a warning that
    // changed alone, and never twice for one refresh.
    const AgentHotKeyState stateBefore = m_state;
    const std::optional<std::string> warningBefore = m_warning;
    refreshRegistration();
    // A new warning under an unchanged state is news too.
    if (m_state == stateBefore && m_warning != warningBefore)
        emit stateChanged();
}

void AgentHotKeys::refreshRegistration()
{
    // Being switched off and having nothing to do are kept apart: the first is disabled, the
    // second idle. Both give the chords back.
    if (!m_settings->agentGlobalHotkeysEnabled()) {
        release();
        setState(AgentHotKeyState::disabled());
        return;
    }
    // cardWaiting is asked only when no shortcut is being recorded.
    if (m_settings->isCapturingShortcut() || !(m_cardWaiting && m_cardWaiting())) {
        release();
        setState(AgentHotKeyState::idle());
        return;
    }
    std::vector<AgentHotKeyChord> chords = m_settings->agentHotKeyChords();
    // An unchanged list is left alone, even if some of its chords were refused. They are tried
    // again after a release or a change to the list.
    if (m_attemptedChords && *m_attemptedChords == chords)
        return;

    // Clears the old warning, refusals and problem texts too, so nothing from an earlier attempt
    // remains.
    release();
    const std::map<AgentHotKey::Action, std::int32_t> failures = m_backend->registerChords(chords);
    std::vector<AgentHotKeyChord> registered;
    std::map<std::string, std::string> problems;
    std::vector<Refusal> refusals;
    std::optional<std::int32_t> firstFailure;
    // Chords come in catalogue order, so the reported status is the same on every run.
    for (const AgentHotKeyChord &chord : chords) {
        const auto failure = failures.find(chord.action);
        // The backend lists refusals only, so an action missing from the map was registered.
        if (failure == failures.end()) {
            registered.push_back(chord);
            continue;
        }
        // The state has room for one status, so the first refusal is kept. If the second of three
        // chords is refused with 10, the first and third stay registered and the state is
        // conflict(10).
        if (!firstFailure)
            firstFailure = failure->second;
        // Chord ids count from 1 in the order of allCases, so id 1 is element 0. An id of 0 would
        // index out of range.
        const AppShortcutID id = allCases<AppShortcutID>[chord.id - 1];
        const std::optional<GlobalKeyboardShortcut> shortcut = m_settings->binding(id).shortcut;
        // If the settings hold no shortcut for it, the title stands in for the chord's text.
        const std::string chordText = shortcut ? shortcut->displayText() : std::string(title(id));
        problems.emplace(std::string(rawValue(id)), problemText(chordText, failure->second));
        refusals.push_back({std::string(title(id)), chordText, failure->second});
    }
    m_registeredChords = std::move(registered);
    // The local list is moved from here, so the code below looks at the member.
    m_attemptedChords = std::move(chords);
    m_settings->setAgentRegistrationProblems(std::move(problems));
    // Has to be built before the refusals are moved away.
    m_warning = warningText(refusals);
    m_refusals = std::move(refusals);

    if (firstFailure)
        setState(AgentHotKeyState::conflict(*firstFailure));
    else if (m_attemptedChords->empty())
        setState(AgentHotKeyState::idle());
    else
        setState(AgentHotKeyState::active());
}

// Tells whether the send-recommended chord could be registered, without waiting for a card. The
// names of refused shortcuts are left in m_probedRefusals, which is emptied before each probe that
// gets past the first check.
AgentHotKeyState AgentHotKeys::probeSendRecommended()
{
    if (!m_settings || !m_settings->agentGlobalHotkeysEnabled() || m_settings->isCapturingShortcut())
        return AgentHotKeyState::disabled();
    const AgentHotKey::Action sendRecommended = AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended);
    const std::vector<AgentHotKeyChord> chords = m_settings->agentHotKeyChords();
    const auto chord = std::find_if(chords.begin(), chords.end(),
                                    [&](const AgentHotKeyChord &each) { return each.action == sendRecommended; });
    m_probedRefusals.clear();
    if (chord == chords.end())
        return AgentHotKeyState::disabled();
    // While a card waits the chords are held: their refusals are the answer, whichever they are.
    if (m_registeredChords && !m_registeredChords->empty()) {
        // Registering again would release the chords now in use, so the result of the last
        // registration is reported instead.
        for (const Refusal &refusal : m_refusals)
            m_probedRefusals.push_back(refusal.title + " (" + refusal.chord + ")");
        return m_state;
    }
    // Registers this one chord and lets it go at once. Success is therefore reported as idle and
    // not active, since nothing stays held, and m_state is not touched.
    const std::map<AgentHotKey::Action, std::int32_t> failures = m_backend->registerChords({*chord});
    m_backend->unregisterAll();
    if (const auto failure = failures.find(sendRecommended); failure != failures.end()) {
        const AppShortcutID id = allCases<AppShortcutID>[chord->id - 1];
        const std::optional<GlobalKeyboardShortcut> shortcut = m_settings->binding(id).shortcut;
        m_probedRefusals.push_back(std::string(title(id)) +
                                   (shortcut ? " (" + shortcut->displayText() + ")" : std::string()));
        return AgentHotKeyState::conflict(failure->second);
    }
    return AgentHotKeyState::idle();
}

void AgentHotKeys::stop()
{
    release();
    m_backend->onPressed = nullptr;
}

// Takes the same path as a real press, through the backend's callback. A chord that was refused is
// found here but then dropped by pressed(), which looks among the registered ones.
void AgentHotKeys::pressChord(std::uint32_t chordID)
{
    if (!m_attemptedChords || !m_backend->onPressed)
        return;
    const auto chord = std::find_if(m_attemptedChords->begin(), m_attemptedChords->end(),
                                    [&](const AgentHotKeyChord &each) { return each.id == chordID; });
    if (chord != m_attemptedChords->end())
        m_backend->onPressed(AgentHotKey{chord->keyCode, chord->action});
}

void AgentHotKeys::release()
{
    // An empty optional means that nothing was tried, so there is nothing to give back to the
    // system. A tried list counts even if every chord in it was refused.
    if (m_attemptedChords)
        m_backend->unregisterAll();
    m_registeredChords.reset();
    m_attemptedChords.reset();
    m_warning.reset();
    m_refusals.clear();
    if (m_settings)
        m_settings->setAgentRegistrationProblems({});
}

void AgentHotKeys::setState(AgentHotKeyState state)
{
    // Listeners hear of real changes only, so refresh() may be called often.
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

// Checks everything anew, because a press can arrive after recording began or after the chords
// were released.
void AgentHotKeys::pressed(const AgentHotKey &key)
{
    if (!m_settings || m_settings->isCapturingShortcut())
        return;
    if (!m_registeredChords || m_registeredChords->empty())
        return;
    // Key code and action both have to match, so a late press of an earlier binding for the same
    // action is ignored.
    const auto chord =
        std::find_if(m_registeredChords->begin(), m_registeredChords->end(), [&](const AgentHotKeyChord &each) {
            return each.keyCode == key.keyCode && each.action == key.action;
        });
    // The action is handed over by value, so the callback may cause the chord list to be released
    // while it runs.
    if (chord != m_registeredChords->end() && m_perform)
        m_perform(chord->action);
}

} // namespace velquin
