/*
 * Checks how AgentHotKeys keeps global chords registered as settings, shortcut recording and
 * waiting cards change. A test changes one of these inputs and calls refresh(), which asks the
 * backend again when the wanted chords differ from those held; the refusals it gets back show up
 * as the state, the warning text and the problems kept in Settings. The backend is a fake, so
 * tests choose its refusals, count its calls and fire its onPressed handler by hand.
 */
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Action = AgentHotKey::Action;
using Kind = AgentHotKey::Action::Kind;

// Records every call and refuses the chords it is told to refuse.
class FakeBackend final : public AgentHotKeyRegistering {
public:
    // Set by a test before the registration it should affect; a chord whose action has no entry is
    // accepted.
    std::map<Action, std::int32_t> refusals;
    // One entry for each call, refused chords included, so the size counts the calls and back() is
    // the latest set asked for.
    std::vector<std::vector<AgentHotKeyChord>> registrations;
    int unregistrations = 0;

    std::map<Action, std::int32_t> registerChords(const std::vector<AgentHotKeyChord> &chords) override
    {
        registrations.push_back(chords);
        // Only refusals of chords in this call are returned; an entry for a chord that was not
        // asked for has no effect.
        std::map<Action, std::int32_t> failures;
        for (const AgentHotKeyChord &chord : chords)
            if (const auto refused = refusals.find(chord.action); refused != refusals.end())
                failures.insert(*refused);
        return failures;
    }
    void unregisterAll() override { ++unregistrations; }
};

// Starts with a waiting card, default settings and a backend that refuses nothing, so a plain
// refresh() registers the chords.
class AgentHotKeysTest : public testing::Test {
protected:
    AgentHotKeysTest()
    {
        auto owned = std::make_unique<FakeBackend>();
        // Kept before the ownership moves to hotKeys below, so that tests can still reach the
        // fake.
        backend = owned.get();
        // The callback reads cardWaiting when it is called, so a test changes the answer just by
        // assigning the member.
        hotKeys = std::make_unique<AgentHotKeys>(
            &settings, [this] { return cardWaiting; }, [this](Action action) { performed.push_back(action); },
            std::move(owned));
    }

    // Declared before hotKeys, which holds its address, so it is destroyed later.
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    bool cardWaiting = true;
    std::vector<Action> performed;
    // Not owned: it dangles as soon as hotKeys is destroyed.
    FakeBackend *backend = nullptr;
    std::unique_ptr<AgentHotKeys> hotKeys;
};

// One row: what changes before a refresh, and what the refresh must leave behind.
struct TransitionCase {
    const char *name;
    // Runs between the two refreshes, when the first set of chords is already held.
    std::function<void(Settings &, bool &cardWaiting, FakeBackend &)> before;
    AgentHotKeyState state;
    std::size_t registeredChords; // how many are held after the refresh
    // From the shortcut's raw name, such as "approve" or "pick1", to the sentence kept for it in
    // the settings.
    std::map<std::string, std::string> problems;
};

class AgentHotKeyTransitions : public AgentHotKeysTest, public testing::WithParamInterface<TransitionCase> {};

TEST_P(AgentHotKeyTransitions, FromAnActiveRegistration)
{
    // Makes the common start certain: active after exactly one registration, so the differences
    // seen later come from the row's change.
    hotKeys->refresh();
    ASSERT_EQ(hotKeys->state(), AgentHotKeyState::active());
    ASSERT_EQ(backend->registrations.size(), 1u);

    GetParam().before(settings, cardWaiting, *backend);
    hotKeys->refresh();
    EXPECT_EQ(hotKeys->state(), GetParam().state) << describe(hotKeys->state());
    // An absent value, with nothing held, counts as 0 chords.
    EXPECT_EQ(hotKeys->registeredChords().value_or(std::vector<AgentHotKeyChord>{}).size(),
              GetParam().registeredChords);
    EXPECT_EQ(settings.agentRegistrationProblems(), GetParam().problems);
}

// Names Ctrl+Y because the row that uses it switches the modifier to control.
const std::string approveRefused =
    "The X server refused Ctrl+Y (error -9878), so this shortcut is not in effect. Record another chord.";

INSTANTIATE_TEST_SUITE_P(
    Table, AgentHotKeyTransitions,
    testing::Values(
        TransitionCase{"SwitchedOff",
                       [](Settings &s, bool &, FakeBackend &) { s.setAgentGlobalHotkeysEnabled(false); },
                       AgentHotKeyState::disabled(),
                       0,
                       {}},
        TransitionCase{"Recording",
                       [](Settings &s, bool &, FakeBackend &) { s.setIsCapturingShortcut(true); },
                       AgentHotKeyState::idle(),
                       0,
                       {}},
        TransitionCase{"NoCardWaits",
                       [](Settings &, bool &waiting, FakeBackend &) { waiting = false; },
                       AgentHotKeyState::idle(),
                       0,
                       {}},
        TransitionCase{"Unchanged", [](Settings &, bool &, FakeBackend &) {}, AgentHotKeyState::active(), 16, {}},
        TransitionCase{"NewModifier",
                       [](Settings &s, bool &, FakeBackend &) { s.setHotkeyModifier(HotkeyModifier::command); },
                       AgentHotKeyState::active(),
                       16,
                       {}},
        TransitionCase{"ApproveRefused",
                       [](Settings &s, bool &, FakeBackend &b) {
                           // The refusal alone would go unnoticed, since unchanged chords are not
                           // registered again. The new modifier on the next line forces a
                           // registration, and one refusal out of 16 leaves 15 chords held.
                           b.refusals[Action::of(Kind::approve)] = -9878;
                           s.setHotkeyModifier(HotkeyModifier::control);
                       },
                       AgentHotKeyState::conflict(-9878),
                       15,
                       {{"approve", approveRefused}}},
        TransitionCase{
            "FirstRefusalInCatalogueOrderGivesTheStatus",
            [](Settings &s, bool &, FakeBackend &b) {
                // Two refusals out of 16 leave 14 chords. The state carries deny's 2 alone, while
                // each refused shortcut keeps its own sentence.
                b.refusals[Action::pick(0)] = 10; // pick1 comes after deny in the catalogue
                b.refusals[Action::of(Kind::deny)] = 2;
                s.setHotkeyModifier(HotkeyModifier::control);
            },
            AgentHotKeyState::conflict(2),
            14,
            {{"deny",
              "The X server refused Ctrl+N (error 2), so this shortcut is not in effect. Record another chord."},
             {"pick1", "Another program holds Ctrl+1, so this shortcut is not in effect. Record another chord, or free "
                       "it in that program."}}},
        TransitionCase{"Unavailable",
                       [](Settings &s, bool &, FakeBackend &b) {
                           // With every chord refused none is held, yet the state must be a
                           // conflict and not idle, so that the user can be told why.
                           for (const AgentHotKey &key : AgentHotKey::all())
                               b.refusals[key.action] = AgentHotKeyRegistering::unavailableStatus;
                           s.setHotkeyModifier(HotkeyModifier::control);
                       },
                       AgentHotKeyState::conflict(-1), 0,
                       [] {
                           // Built from the catalogue instead of a fixed list, so it has one entry
                           // for each shortcut of the section that has a hot key action.
                           std::map<std::string, std::string> problems;
                           for (AppShortcutID id : appShortcutKeyboardSection())
                               if (AppShortcutCatalog::hotKeyAction(id))
                                   problems[std::string(rawValue(id))] = "Global shortcuts need an X11 session.";
                           return problems;
                       }()},
        TransitionCase{"AllDisabled",
                       [](Settings &s, bool &, FakeBackend &) {
                           // Leaves nothing to register while the main switch stays on, so the
                           // state is idle and not disabled as in the SwitchedOff row.
                           for (AppShortcutID id : appShortcutKeyboardSection())
                               if (AppShortcutCatalog::hotKeyAction(id))
                                   s.disable(id);
                       },
                       AgentHotKeyState::idle(),
                       0,
                       {}}),
    [](const testing::TestParamInfo<TransitionCase> &info) { return info.param.name; });

// The overview's warning names every refused chord with its action and says why, grouped by reason,
// and points to the settings section that holds the rows.
TEST_F(AgentHotKeysTest, TheWarningNamesTheRefusedChordsAndWhy)
{
    struct Case {
        const char *name;
        std::map<Action, std::int32_t> refusals;
        // nullopt means that no warning is shown at all.
        std::optional<std::string> warning;
    };
    // Ends the warnings about refused chords; the one for a desktop without X11 comes without it.
    const std::string pointer = " Choose other chords in Settings → Display & keyboard.";
    const std::vector<Case> cases{
        {"none refused", {}, std::nullopt},
        {"held by another program",
         {{Action::of(Kind::approve), 10}, {Action::of(Kind::deny), 10}},
         "Another program holds Approve (Ctrl+Alt+Y) and Deny (Ctrl+Alt+N)." + pointer},
        {"mixed reasons",
         {{Action::of(Kind::sendRecommended), 10},
          {Action::pick(0), 10},
          {Action::pick(1), 10},
          {Action::pick(2), -2},
          {Action::pick(3), 11}},
         "Another program holds Send recommended (Ctrl+Alt+↩), Pick answer 1 (Ctrl+Alt+1) and Pick answer 2 "
         "(Ctrl+Alt+2). "
         "This keyboard has no key for Pick answer 3 (Ctrl+Alt+3). The X server refused Pick answer 4 (Ctrl+Alt+4), "
         "error 11." +
             pointer},
        {"no X11",
         {{Action::of(Kind::approve), AgentHotKeyRegistering::unavailableStatus}},
         "Agent shortcuts need an X11 session; this desktop has none."},
    };
    for (const Case &c : cases) {
        // The chords are the same in each round, so without the stop() that follows refresh()
        // would not ask the backend again and these refusals would not be seen.
        backend->refusals = c.refusals;
        hotKeys->stop(); // a fresh attempt each round
        hotKeys->refresh();
        EXPECT_EQ(hotKeys->warning(), c.warning) << c.name;
        // One stored problem for each refused chord, which also shows that those of the round
        // before were cleared.
        EXPECT_EQ(settings.agentRegistrationProblems().size(), c.refusals.size()) << c.name;
    }

    // Same state, other chords refused: the new warning is announced.
    backend->refusals = {{Action::of(Kind::approve), 10}};
    // Sets up the first conflict, with Approve refused. The second one is reached through a new
    // modifier instead of stop(), so it replaces chords that are still held.
    hotKeys->stop();
    hotKeys->refresh();
    backend->refusals = {{Action::of(Kind::deny), 10}};
    settings.setHotkeyModifier(HotkeyModifier::control);
    // Created after the first conflict, so it counts the last refresh alone. The state is
    // conflict(10) before and after, so the one signal must come from the changed warning.
    QSignalSpy changed(hotKeys.get(), &AgentHotKeys::stateChanged);
    hotKeys->refresh();
    EXPECT_EQ(hotKeys->state(), AgentHotKeyState::conflict(10));
    EXPECT_EQ(hotKeys->warning(), "Another program holds Deny (Ctrl+N)." + pointer);
    EXPECT_EQ(changed.count(), 1);

    // No card waits: the grabs go and the warning with them.
    cardWaiting = false;
    hotKeys->refresh();
    EXPECT_EQ(hotKeys->warning(), std::nullopt);
}

// Two refreshes with equal inputs make one registration and no release. A new modifier then costs
// one release and one new registration of the whole set.
TEST_F(AgentHotKeysTest, UnchangedInputsRegisterOnceAndNewChordsRegisterAgain)
{
    hotKeys->refresh();
    hotKeys->refresh();
    EXPECT_EQ(backend->registrations.size(), 1u);
    EXPECT_EQ(backend->unregistrations, 0);
    settings.setHotkeyModifier(HotkeyModifier::commandOption);
    hotKeys->refresh();
    ASSERT_EQ(backend->registrations.size(), 2u);
    EXPECT_EQ(backend->unregistrations, 1);
    for (const AgentHotKeyChord &chord : backend->registrations.back())
        EXPECT_EQ(chord.modifiers, 0x180000u);
}

// stateChanged follows changes of the state, not calls of refresh(): the first two refreshes stay
// idle and give no signal.
TEST_F(AgentHotKeysTest, NothingRegisteredBeforeTheFirstRefreshAndStateSignalsOnlyOnChange)
{
    EXPECT_EQ(hotKeys->state(), AgentHotKeyState::idle());
    EXPECT_TRUE(backend->registrations.empty());
    QSignalSpy changed(hotKeys.get(), &AgentHotKeys::stateChanged);
    cardWaiting = false;
    hotKeys->refresh();
    EXPECT_EQ(changed.count(), 0);
    // Asked only when no shortcut is being recorded.
    settings.setIsCapturingShortcut(true);
    cardWaiting = true;
    // A card waits now, but recording comes first and the state stays idle.
    hotKeys->refresh();
    EXPECT_EQ(changed.count(), 0);
    settings.setIsCapturingShortcut(false);
    hotKeys->refresh();
    // Idle to active, the one change in this test.
    EXPECT_EQ(changed.count(), 1);
}

// Five presses are fired at the handler and two must get through: Deny once its chord is held, and
// the first answer after recording has ended.
TEST_F(AgentHotKeysTest, PressesActOnlyOnRegisteredChordsAndNotWhileRecording)
{
    const AgentHotKey deny{45, Action::of(Kind::deny)};
    // The handler is already set before the first refresh, so it has to check for itself that the
    // chord is held.
    backend->onPressed(deny); // nothing registered yet
    hotKeys->refresh();
    backend->onPressed(deny);
    // The action is held but under key 45, so a press must match in both key and action.
    backend->onPressed(AgentHotKey{46, Action::of(Kind::deny)}); // no chord with that key
    settings.setIsCapturingShortcut(true);
    // No refresh() has run since recording began, so the press itself must be checked against the
    // recording flag and not just against the chords held.
    backend->onPressed(deny);
    settings.setIsCapturingShortcut(false);
    backend->onPressed(AgentHotKey{18, Action::pick(0)});
    EXPECT_EQ(performed, (std::vector<Action>{Action::of(Kind::deny), Action::pick(0)}));

    hotKeys->stop();
    // stop() also takes the handler away, so the backend has nothing left to call.
    EXPECT_EQ(backend->onPressed, nullptr);
    EXPECT_EQ(hotKeys->state(), AgentHotKeyState::active()); // stop leaves the state
    EXPECT_EQ(backend->unregistrations, 1);
}

TEST_F(AgentHotKeysTest, APressAfterTheHotKeysAreGoneIsDropped)
{
    hotKeys->refresh();
    // A copy, because the backend and its own handler are destroyed together with hotKeys. It
    // imitates a press that was already on its way.
    const auto handler = backend->onPressed;
    auto owned = std::move(hotKeys);
    owned.reset();
    // Must notice that its owner is gone and neither touch it nor call the perform callback.
    handler(AgentHotKey{45, Action::of(Kind::deny)});
    EXPECT_TRUE(performed.empty());
}

// The probe asks whether the Send recommended chord can be had. With nothing held it registers
// that one chord and releases it at once; with chords held it answers from what is already known.
TEST_F(AgentHotKeysTest, ProbeRegistersNothingExtraWhileHeldAndReleasesAtOnceOtherwise)
{
    // Idle here means that the trial succeeded and was undone: one call with one chord, then one
    // release.
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::idle());
    ASSERT_EQ(backend->registrations.size(), 1u);
    EXPECT_EQ(backend->registrations[0].size(), 1u);
    EXPECT_EQ(backend->unregistrations, 1);

    backend->refusals[Action::of(Kind::sendRecommended)] = -9878;
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::conflict(-9878));
    // The refusal is only in the probe's return value; the state and the stored problems stay as
    // they were.
    EXPECT_EQ(hotKeys->state(), AgentHotKeyState::idle());
    EXPECT_TRUE(settings.agentRegistrationProblems().empty());

    backend->refusals.clear();
    hotKeys->refresh();
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::active());
    // Two trials and the refresh make 3; the probe just before added none because the chords were
    // held.
    EXPECT_EQ(backend->registrations.size(), 3u);

    // No refresh() follows, so the answer must come from the settings as they are now, not from
    // the chords still held.
    settings.disable(AppShortcutID::sendRecommended);
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::disabled());
    settings.setAgentGlobalHotkeysEnabled(false);
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::disabled());
}

// The probe's conflict names the chords refused: its own when it registers alone, and while the
// chords are held every refused one of them, which need not include the one it probes.
TEST_F(AgentHotKeysTest, ProbeNamesTheChordsRefused)
{
    backend->refusals[Action::of(Kind::sendRecommended)] = 10;
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::conflict(10));
    // The trial registered one chord, so one name is all it can report.
    ASSERT_EQ(hotKeys->probedRefusals().size(), 1u);
    EXPECT_TRUE(hotKeys->probedRefusals()[0].starts_with("Send recommended (")) << hotKeys->probedRefusals()[0];

    // Send recommended is not among these, yet the probe below reports a conflict, because it
    // answers for the whole set that is held.
    backend->refusals = {{Action::of(Kind::previousStep), 10},
                         {Action::of(Kind::nextStep), 10},
                         {Action::of(Kind::arrowUp), 10},
                         {Action::of(Kind::arrowDown), 10}};
    hotKeys->refresh();
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::conflict(10));
    std::vector<std::string> titles;
    // Cuts each name at " (", so "Title (chord)" becomes "Title" and the comparison does not
    // depend on the chords.
    for (const std::string &named : hotKeys->probedRefusals())
        titles.push_back(named.substr(0, named.find(" (")));
    // In the catalogue's order.
    EXPECT_EQ(titles, (std::vector<std::string>{"Previous step", "Next step", "Move down", "Move up"}));

    backend->refusals.clear();
    // Lets refresh() register again although the chords are unchanged, so that the earlier
    // refusals are replaced by none.
    hotKeys->stop();
    hotKeys->refresh();
    EXPECT_EQ(hotKeys->probeSendRecommended(), AgentHotKeyState::active());
    EXPECT_TRUE(hotKeys->probedRefusals().empty());
}

} // namespace
} // namespace velquin
