// The sessions, remote hosts and advanced sections as a person meets them: which rows show for
// which preferences and registry, and what each control writes to the real preferences file.
#include "SettingsSectionsTestSupport.h"

#include "VelquinApp/SettingsWindow/SessionsSection.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace velquin;
using namespace velquin::sectionstest;

namespace {

using registrytest::RegistryFixture;
using registrytest::resolved;
using State = SSHTunnel::State;

// Joins a preferences file, the settings opened on it and the section under test. What a control
// wrote is checked by opening the file a second time, so a value that only reached the memory of
// the first Settings object does not pass.
class SessionsSectionFixture {
public:
    // The file is declared before the settings, so it exists by the time this initializer opens
    // it.
    SessionsSectionFixture() : settings(prefs.open()) {}

    // The registry may be null, which is the app without one. Preferences have to be set before
    // this call if the section is to be built with them; changes made later test how it follows.
    SessionsSection &make(SessionRegistry *registry, std::vector<std::string> available = {})
    {
        // The two callbacks only count, which lets a test tell a change of the followed session
        // from a change of the host list, and one call from two.
        section = std::make_unique<SessionsSection>(
            *settings, registry, [this] { ++sessionChanges; }, [this] { ++hostChanges; }, std::move(available));
        section->resize(460, section->sizeHint().height());
        pump();
        return *section;
    }
    // The preferences as the next start would read them, once what is pending is written.
    std::unique_ptr<Settings> reread() const
    {
        flush();
        return prefs.open();
    }
    std::string contents() const
    {
        flush();
        return prefs.contents();
    }
    // Writes are held back by the store, so they must be forced out before the file is read. The
    // cast is to a reference: with another kind of store it throws, instead of letting a test read
    // an old file.
    void flush() const { dynamic_cast<JSONFileUserDefaultsStore &>(*settings->defaults()).flush(); }
    QString text(const QString &name) const { return labelText(*section, name); }

    PreferencesFile prefs;
    std::unique_ptr<Settings> settings;
    // Declared after the settings it refers to, and so destroyed before them.
    std::unique_ptr<SessionsSection> section;
    int sessionChanges = 0;
    int hostChanges = 0;
};

// A registry whose last round found two local sessions, host box with a session whose tunnel is
// up, host lab whose tunnel failed, and a local listing that failed afterwards.
void discoverEverything(RegistryFixture &registry)
{
    // The listings are scripted per host, so this round of discovery needs no ssh and no herdr.
    ScriptedListings listings;
    listings.local = {{"default", "/tmp/d.sock", true, true}, {"work", "/tmp/w.sock"}};
    listings.hosts["box"] = {{"main", "/srv/main.sock"}};
    listings.hosts["lab"] = {{"ci", "/srv/ci.sock"}};
    registry.registry->start(&registry.host);
    const std::vector<RemoteHostConfiguration> hosts{{"box", std::nullopt}, {"lab", std::nullopt}};
    // The round is awaited and settled before a tunnel is asked for by its target and remote
    // socket path.
    test::awaitTask(registry.registry->refresh(hosts, listings.directory(registry.privateFolder)));
    registrytest::settle();
    registry.tunnelFor("box", "/srv/main.sock")->report(State::up());
    registry.tunnelFor("lab", "/srv/ci.sock")->report(State::failed("ssh: connect to host lab port 22: refused"));
    // The error is set only after the first round has succeeded. That order gives the state wanted
    // here: the sessions found earlier are still listed, with the failure of the later listing
    // beside them.
    listings.localError = "herdr: session list failed";
    test::awaitTask(registry.registry->refreshLocalSessions(listings.directory(registry.privateFolder)));
    registrytest::settle();
}

// The names in shown and hidden are Qt object names. A row carries the session's id or the host,
// as in session-row-ssh:box/main or remote-host-row-box, so a case can point at one row among
// several.
struct RowsCase {
    const char *name;
    bool withRegistry;
    // Gets both the settings and the registry, although a case may need only one of them.
    std::function<void(Settings &, RegistryFixture &)> prepare;
    std::vector<QString> shown;
    std::vector<QString> hidden;
    std::map<QString, QString> texts;
};

// Prints the name only; the functions in the struct have no readable form.
void PrintTo(const RowsCase &c, std::ostream *out) { *out << c.name; }

class SessionsSectionRows : public testing::TestWithParam<RowsCase> {};

TEST_P(SessionsSectionRows, ShowWhatTheStateSays)
{
    const RowsCase &c = GetParam();
    // The registry is declared after the fixture and is therefore destroyed first, while the
    // section still exists. The section has to cope with that order, which has a test of its own
    // below.
    SessionsSectionFixture fixture;
    RegistryFixture registry;
    // Runs before the section is made, so the rows must come from reading the current state and
    // not from a change signal.
    c.prepare(*fixture.settings, registry);
    // The registry fixture exists in each case, but the section is told of it only when the case
    // asks for that.
    const SessionsSection &section = fixture.make(c.withRegistry ? registry.registry.get() : nullptr);
    for (const QString &name : c.shown)
        EXPECT_TRUE(shows(section, name)) << name.toStdString();
    for (const QString &name : c.hidden)
        EXPECT_FALSE(shows(section, name)) << name.toStdString();
    for (const auto &[name, text] : c.texts)
        EXPECT_EQ(fixture.text(name), text) << name.toStdString();
}

// A pin by name and a pin by socket show the same note. The empty notice can stand beside that
// note, because being pinned does not mean that a session has been found.
INSTANTIATE_TEST_SUITE_P(
    States, SessionsSectionRows,
    testing::Values(
        RowsCase{"NoRegistry",
                 false,
                 [](Settings &settings, RegistryFixture &) {
                     // One target with and without a session gives two rows, named by the target
                     // alone and by target/session.
                     settings.setRemoteHosts({{"box", std::nullopt}, {"box", std::string("main")}});
                 },
                 {"sessionsHeader", "sessions-empty", "remote-host-row-box", "remote-host-row-box/main",
                  "remote-ssh-hint", "pin-session-row", "socket-override-row"},
                 {"session-rows", "sessions-discovery-error", "sessions-pinned-note", "remote-add-problem",
                  "remote-host-detail-box"},
                 {{"remote-host-status-box", "○ Not connected"}, {"remote-host-status-box/main", "○ Not connected"}}},
        RowsCase{"PinnedByName",
                 false,
                 [](Settings &settings, RegistryFixture &) { settings.setSessionName("work"); },
                 {"sessions-empty", "sessions-pinned-note"},
                 {"remote-host-rows"},
                 {}},
        RowsCase{"PinnedBySocket",
                 true,
                 [](Settings &settings, RegistryFixture &) { settings.setSocketPathOverride("/run/h.sock"); },
                 {"sessions-pinned-note", "sessions-empty"},
                 {},
                 {}},
        RowsCase{"LocalSessionsConnecting",
                 true,
                 [](Settings &, RegistryFixture &registry) {
                     // Applied directly, without a discovery round: the sessions have their
                     // sockets but no connection yet, hence "connecting…".
                     registry.registry->apply(
                         {resolved(registrytest::local("default", "/tmp/d.sock", true), "/tmp/d.sock"),
                          resolved(registrytest::local("work", "/tmp/w.sock"), "/tmp/w.sock")});
                 },
                 {"session-row-local:default", "session-row-local:work"},
                 {"sessions-empty", "sessions-discovery-error", "sessions-pinned-note"},
                 {{"session-status-local:work", "connecting…"}, {"session-title-local:work", "▣  work"}}},
        RowsCase{"RemoteHostsAndAFailedListing",
                 true,
                 [](Settings &settings, RegistryFixture &registry) {
                     // box2 is there because its name begins with box: the tunnel of box is up,
                     // and box2 must still read as not connected. The session of lab gets no row,
                     // since its tunnel failed; the reason shows on the host's row instead.
                     settings.setRemoteHosts({{"box", std::nullopt}, {"lab", std::nullopt}, {"box2", std::nullopt}});
                     discoverEverything(registry);
                 },
                 {"session-row-local:default", "session-row-local:work", "session-row-ssh:box/main",
                  "sessions-discovery-error", "remote-host-detail-lab"},
                 {"sessions-empty", "remote-host-detail-box", "remote-host-detail-box2", "session-row-ssh:lab/ci"},
                 {{"sessions-discovery-error", "herdr: session list failed"},
                  {"session-title-ssh:box/main", "⇄  box · main"},
                  // The tunnel is up, so the connection decides: nothing answers on the socket.
                  {"session-status-ssh:box/main", "unreachable"},
                  {"remote-host-status-box", "✔ Connected"},
                  {"remote-host-status-lab", "⚠ Connection failed"},
                  {"remote-host-detail-lab", "ssh: connect to host lab port 22: refused"},
                  {"remote-host-status-box2", "○ Not connected"}}}),
    [](const testing::TestParamInfo<RowsCase> &info) { return info.param.name; });

// The section is built once and kept through all three stages: an empty registry, one with a
// session, and none at all.
TEST(SessionsSectionTest, TheSectionFollowsARegistryThatChangesAndOneThatGoes)
{
    SessionsSectionFixture fixture;
    auto registry = std::make_unique<RegistryFixture>();
    const SessionsSection &section = fixture.make(registry->registry.get());
    EXPECT_TRUE(shows(section, "sessions-empty"));
    registry->registry->apply({resolved(registrytest::local("work", "/tmp/w.sock"), "/tmp/w.sock")});
    pump();
    EXPECT_TRUE(shows(section, "session-row-local:work"));
    EXPECT_FALSE(shows(section, "sessions-empty"));
    // Destroys the registry while the section still refers to it. The section must let go of it
    // and drop the rows it had drawn from it.
    registry.reset();
    pump();
    // The row has to be gone from the widget tree, not merely hidden, so this looks for the object
    // itself.
    EXPECT_EQ(section.findChild<QWidget *>("session-row-local:work"), nullptr);
    EXPECT_TRUE(shows(section, "sessions-empty"));
}

// Follows one form through three attempts: a new host, the same host again, and the same target
// with a session.
TEST(SessionsSectionTest, AddStoresTheTrimmedHostOnceAndEmptiesTheForm)
{
    SessionsSectionFixture fixture;
    SessionsSection &section = fixture.make(nullptr);
    auto *target = child<QLineEdit>(section, "remote-target-field");
    auto *session = child<QLineEdit>(section, "remote-session-field");
    auto *add = child<QPushButton>(section, "remote-add-button");
    ASSERT_TRUE(target && session && add);
    // Add is off for an empty form.
    EXPECT_FALSE(add->isEnabled());

    QTest::keyClicks(target, "  box ");
    EXPECT_TRUE(add->isEnabled());
    // Typing writes nothing.
    EXPECT_TRUE(fixture.reread()->remoteHosts().empty());
    QTest::mouseClick(add, Qt::LeftButton);
    pump();
    // The blanks typed around box are not stored, and the blank session field is stored as no
    // session.
    EXPECT_EQ(fixture.reread()->remoteHosts(), (std::vector<RemoteHostConfiguration>{{"box", std::nullopt}}));
    EXPECT_EQ(fixture.hostChanges, 1);
    // The form is emptied only on success; the refused attempt below keeps its text so that it can
    // be corrected.
    EXPECT_TRUE(target->text().isEmpty());
    EXPECT_TRUE(shows(section, "remote-host-row-box"));

    // The same host again: Add is off, the reason shows, Return does nothing and the text stays.
    QTest::keyClicks(target, "box");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(shows(section, "remote-add-problem"));
    EXPECT_EQ(fixture.text("remote-add-problem"), "box is already in the list.");
    // Return takes another way to the same operation than the button, so it has to be refused
    // separately.
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(fixture.hostChanges, 1);
    EXPECT_EQ(target->text(), "box");

    // With a session it is another host; Return in the session field adds it.
    QTest::keyClicks(session, "main");
    // The new text in the session field alone lifts the refusal of the target, so both fields must
    // trigger the check.
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(shows(section, "remote-add-problem"));
    QTest::keyClick(session, Qt::Key_Return);
    pump();
    // The second host is appended, so the order is the order of adding.
    EXPECT_EQ(fixture.reread()->remoteHosts(),
              (std::vector<RemoteHostConfiguration>{{"box", std::nullopt}, {"box", std::string("main")}}));
    EXPECT_EQ(fixture.hostChanges, 2);
    EXPECT_TRUE(session->text().isEmpty());
    EXPECT_TRUE(shows(section, "remote-host-row-box/main"));
}

TEST(SessionsSectionTest, AnUnsafeTargetOrSessionKeepsAddOffWithItsReason)
{
    SessionsSectionFixture fixture;
    SessionsSection &section = fixture.make(nullptr);
    auto *target = child<QLineEdit>(section, "remote-target-field");
    auto *session = child<QLineEdit>(section, "remote-session-field");
    auto *add = child<QPushButton>(section, "remote-add-button");
    ASSERT_TRUE(target && session && add);

    QTest::keyClicks(target, "-oProxyCommand=touch");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(fixture.text("remote-add-problem"), "An SSH target can't start with \"-\".");
    QTest::keyClick(target, Qt::Key_Return);
    // Called directly, past both the disabled button and the Return key, to show that addRemote
    // checks the draft itself and does not rely on the button's state.
    section.addRemote();
    EXPECT_TRUE(fixture.reread()->remoteHosts().empty());

    // Replaces the refused target with a good one, so that the session is the only thing left to
    // object to.
    target->setText("box");
    QTest::keyClicks(session, "a;b");
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(shows(section, "remote-add-problem"));
    QTest::keyClick(session, Qt::Key_Return);
    EXPECT_TRUE(fixture.reread()->remoteHosts().empty());
    // A refused host must not announce a change either.
    EXPECT_EQ(fixture.hostChanges, 0);
}

TEST(SessionsSectionTest, RemoveTakesEveryEqualHostAndKeepsTheOthersInOrder)
{
    SessionsSectionFixture fixture;
    // The host to remove sits between two others, so the result shows both that they stay and that
    // their order holds.
    fixture.settings->setRemoteHosts({{"a", std::nullopt}, {"box", std::nullopt}, {"c", std::string("x")}});
    SessionsSection &section = fixture.make(nullptr);
    auto *remove = child<QPushButton>(section, "remote-host-remove-box");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip().contains("Remove box"), true);
    // The button needs a spoken name that says which host it removes, since each row has its own.
    EXPECT_EQ(remove->accessibleName(), "Remove box");
    QTest::mouseClick(remove, Qt::LeftButton);
    pump();
    // The session of c survives the rewriting of the list.
    EXPECT_EQ(fixture.reread()->remoteHosts(),
              (std::vector<RemoteHostConfiguration>{{"a", std::nullopt}, {"c", std::string("x")}}));
    EXPECT_EQ(fixture.hostChanges, 1);
    // The row is taken out of the widget tree, so its name is free if the same host is added
    // again.
    EXPECT_EQ(section.findChild<QWidget *>("remote-host-row-box"), nullptr);
    EXPECT_TRUE(shows(section, "remote-host-row-c/x"));
}

TEST(SessionsSectionTest, OnlyAChoiceInThePinPickerWrites)
{
    SessionsSectionFixture fixture;
    fixture.settings->setSessionName("old");
    // Taken after the stored name has been flushed, as the reference for showing that nothing was
    // written in between.
    const std::string before = fixture.contents();
    SessionsSection &section = fixture.make(nullptr, {"alpha", "work"});
    auto *picker = child<QComboBox>(section, "pin-session-picker");
    ASSERT_NE(picker, nullptr);
    // Track all sessions, alpha, work, and the stored "old" added at the end because it is not in
    // the list.
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(0), "Track all sessions");
    EXPECT_EQ(picker->currentText(), "old (not running)");
    // Showing, and a later list of names, write nothing.
    section.setAvailableSessions({"alpha", "old", "work"});
    pump();
    // The new list holds "old", so the suffix goes and the selection follows the name to its new
    // place, index 2, instead of staying at index 3.
    EXPECT_EQ(picker->currentText(), "old");
    EXPECT_EQ(fixture.contents(), before);
    EXPECT_EQ(fixture.sessionChanges, 0);

    // With the new list index 3 is work: track all is 0, alpha 1, old 2. Emitting activated stands
    // for a choice by the user; the refill above also moved the selection and must not count as
    // one.
    emit picker->activated(3);
    pump();
    EXPECT_EQ(fixture.reread()->sessionName(), "work");
    EXPECT_EQ(fixture.sessionChanges, 1);

    emit picker->activated(0);
    pump();
    EXPECT_EQ(fixture.reread()->sessionName(), std::nullopt);
    // Choosing to track all removes the key from the file; an empty string is not stored in its
    // place.
    EXPECT_EQ(fixture.contents().find("sessionName"), std::string::npos);
    EXPECT_EQ(fixture.sessionChanges, 2);
    EXPECT_FALSE(shows(section, "sessions-pinned-note"));
}

TEST(SessionsSectionTest, TheSocketOverrideAppliesWhenEditingFinishesNeverPerKeyPress)
{
    SessionsSectionFixture fixture;
    SessionsSection &section = fixture.make(nullptr);
    auto *field = child<QLineEdit>(section, "socket-override-field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Auto-discover");

    // Stops in the middle of the file name. This half path would be a valid override by its form,
    // so nothing but the moment of applying keeps it from being used.
    QTest::keyClicks(field, "  ~/run/herdr.so");
    EXPECT_EQ(fixture.contents().find("socketPathOverride"), std::string::npos);
    EXPECT_EQ(fixture.sessionChanges, 0);
    EXPECT_FALSE(shows(section, "sessions-pinned-note"));

    // Completes the path and adds a trailing blank, which is trimmed together with the leading
    // ones when Return ends the editing.
    QTest::keyClicks(field, "ck ");
    QTest::keyClick(field, Qt::Key_Return);
    pump();
    EXPECT_EQ(fixture.reread()->socketPathOverride(), SocketPath::homeFolder() + "/run/herdr.sock");
    // The field is rewritten to the path as applied, so the person sees the expanded home folder
    // and not the "~" they typed.
    EXPECT_EQ(field->text().toStdString(), SocketPath::homeFolder() + "/run/herdr.sock");
    EXPECT_EQ(fixture.sessionChanges, 1);
    EXPECT_TRUE(shows(section, "sessions-pinned-note"));

    // Return again with nothing changed restarts nothing.
    QTest::keyClick(field, Qt::Key_Return);
    // The applied value is compared with the stored one before the callback runs; Return on the
    // same text therefore leaves the count at 1.
    EXPECT_EQ(fixture.sessionChanges, 1);

    // Emptied, then focus leaves: the override goes.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    // The field is already empty, but editing has not finished, so the old override still stands.
    EXPECT_TRUE(fixture.reread()->socketPathOverride().has_value());
    // Sent by hand so that the test does not depend on the window really having had the focus.
    // QLineEdit ends editing on this event just as it does on Return.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &leave);
    pump();
    EXPECT_EQ(fixture.reread()->socketPathOverride(), std::nullopt);
    // As with the session name, the key is removed and no empty value is left behind.
    EXPECT_EQ(fixture.contents().find("socketPathOverride"), std::string::npos);
    // One change for setting the override and one for clearing it; typing, deleting and the
    // repeated Return added none.
    EXPECT_EQ(fixture.sessionChanges, 2);
}

} // namespace
