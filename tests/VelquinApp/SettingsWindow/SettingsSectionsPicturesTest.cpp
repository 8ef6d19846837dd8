// Pictures of the sessions and diagnostics sections with few and many rows, at device pixel ratio 1
// and 2, kept in the test output folder (test-artefacts/settings-sections) to be looked at.
#include "SettingsSectionsTestSupport.h"

#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsSection.h"
#include "VelquinApp/SettingsWindow/SessionsSection.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace velquin;
using namespace velquin::sectionstest;

namespace {

using registrytest::RegistryFixture;
using registrytest::resolved;
using State = SSHTunnel::State;

// The width in logical pixels at which sections are laid out, and also the right edge that the
// checks in save() hold the contents to.
constexpr int sectionWidth = 446;

// Lays the section out, checks that its texts fit, then writes one picture per scale. The widget
// is changed on the way: it gets the dark palette, is shown and is resized, so content has to be
// in place before the call.
void save(QWidget &widget, const QString &name)
{
    widget.setPalette(darkPalette());
    widget.setAutoFillBackground(true);
    widget.show();
    // The height the section asks for at the form's width, as the window's layout gives it.
    for (int pass = 0; pass < 2; ++pass) {
        // Two passes, because the first resize can change how the contents wrap and so the height
        // they ask for; the second reads that height after the events have been handled.
        // heightForWidth gives -1 for a widget without such a rule, and then the size hint's
        // height is used.
        pump();
        const int height = widget.heightForWidth(sectionWidth);
        widget.resize(sectionWidth, height > 0 ? height : widget.sizeHint().height());
    }
    pump();
    for (const QLabel *label : widget.findChildren<QLabel *>()) {
        // Rows hidden inside the section are skipped, since their geometry need not be up to date.
        // A wrapped label lower than its text needs would lose lines: one needing 48 pixels but
        // given 32 fails.
        if (label->isVisibleTo(&widget) && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    // Nothing may need more room than the section has, and a long line is cut, never clipped.
    EXPECT_LE(widget.minimumSizeHint().width(), sectionWidth) << name.toStdString();
    for (const ElidedTextLabel *line : widget.findChildren<ElidedTextLabel *>()) {
        if (!line->isVisibleTo(&widget))
            continue;
        // Maps the line's right edge into the section's coordinates, through any parents in
        // between. A line starting at x 300 and 150 wide ends at 450, past 446, and fails.
        EXPECT_LE(line->mapTo(&widget, QPoint(line->width(), 0)).x(), sectionWidth) << line->text().toStdString();
        // The two texts differ only when the line was shortened, and then the ellipsis must be
        // there to tell the reader so.
        if (line->shownText() != line->text()) {
            EXPECT_TRUE(line->shownText().contains(QStringLiteral("…"))) << line->text().toStdString();
        }
    }
    for (const int scale : {1, 2}) {
        const QImage image = picture(&widget, scale);
        const QString file = pictureFolder() + QStringLiteral("/%1@%2x.png").arg(name).arg(scale);
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
}

TEST(SettingsSectionsPicturesTest, SessionsFew)
{
    PreferencesFile prefs;
    auto settings = prefs.open();
    settings->setRemoteHosts({{"me@build-box", std::nullopt}});
    // Built without a registry, so the section has only the preferences and the names passed in to
    // draw from.
    SessionsSection section(
        *settings, nullptr, [] {}, [] {}, {"work"});
    save(section, "sessions-few");
}

TEST(SettingsSectionsPicturesTest, SessionsMany)
{
    PreferencesFile prefs;
    auto settings = prefs.open();
    RegistryFixture registry;
    ScriptedListings listings;
    listings.local = {{"default", "/tmp/d.sock", true, true}, {"work", "/tmp/w.sock"}, {"scratch", "/tmp/s.sock"}};
    listings.hosts["box"] = {{"main", "/srv/main.sock"}, {"default", "/srv/d.sock", true, true}};
    listings.hosts["lab"] = {{"ci", "/srv/ci.sock"}};
    std::vector<RemoteHostConfiguration> hosts{{"box", std::nullopt}, {"lab", std::nullopt}};
    // Adds deploy0 to deploy5 to the two short hosts, eight in all. Their long targets press on
    // the fixed width, and only box and lab have a scripted listing.
    for (int index = 0; index < 6; ++index)
        hosts.push_back({"deploy" + std::to_string(index) + "@a-rather-long-host-name.internal.example.org",
                         std::string("session-") + std::to_string(index)});
    settings->setRemoteHosts(hosts);
    settings->setSessionName("old-session");
    registry.registry->start(&registry.host);
    // The refresh has to be finished and settled before the tunnels are looked up, because the
    // results of tunnelFor are used at once.
    test::awaitTask(registry.registry->refresh(hosts, listings.directory(registry.privateFolder)));
    registrytest::settle();
    registry.tunnelFor("box", "/srv/main.sock")->report(State::up());
    registry.tunnelFor("lab", "/srv/ci.sock")
        ->report(State::failed("ssh: connect to host lab port 22: Connection refused. The host may be down, or "
                               "a firewall between here and there drops the connection."));
    // Set only now, so the refresh above ran without it and the local listing fails on top of
    // sessions that are already known.
    listings.localError = "herdr: session list failed";
    test::awaitTask(registry.registry->refreshLocalSessions(listings.directory(registry.privateFolder)));
    registrytest::settle();

    SessionsSection section(
        *settings, registry.registry.get(), [] {}, [] {}, {"scratch", "work"});
    pump();
    section.findChild<QLineEdit *>("remote-target-field")->setText("me@box two");
    save(section, "sessions-many");
}

PaneInfo pane(std::string id, std::string agent, std::optional<std::string> title)
{
    PaneInfo info;
    info.paneID = std::move(id);
    // Built from the field and not from the parameter, which has been moved from by now. The id 01
    // gives term-01.
    info.terminalID = "term-" + info.paneID;
    info.workspaceID = "w1";
    info.tabID = "t1";
    info.agentStatus = AgentStatus::unknown;
    info.revision = 1;
    info.agent = std::move(agent);
    info.title = std::move(title);
    return info;
}

HerdrDiagnosticsModel::Options herdrOptions(const FakeHerdrTool &herdr)
{
    HerdrDiagnosticsModel::Options options;
    // The PATH in this environment names only the fake's own folder, so an installed herdr is not
    // picked up, and the scripts keep to what the shell has built in, such as echo and printf.
    options.environment = herdr.environment();
    options.runner = std::make_shared<ProcessCommandRunner>(std::chrono::milliseconds(200));
    return options;
}

TEST(SettingsSectionsPicturesTest, DiagnosticsFew)
{
    // This script looks at no arguments and prints the same healthy status for whatever command is
    // asked.
    FakeHerdrTool herdr("echo '{\"client\":{\"version\":\"0.5.1\",\"protocol\":3},\"server\":{\"version\":\"0.5.1\","
                        "\"protocol\":3,\"running\":true,\"compatible\":true}}'\n");
    HerdrDiagnosticsSection section(nullptr, std::make_shared<RecordingClipboard>(),
                                    std::make_shared<RecordingOpener>(), herdrOptions(herdr));
    section.refresh();
    // The refresh runs on after refresh() returns. ASSERT ends the test on a timeout, so no
    // picture is taken of a section that is still loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.model().isRefreshing(); }, 20000));
    save(section, "diagnostics-few");
}

TEST(SettingsSectionsPicturesTest, DiagnosticsMany)
{
    // The script matches its arguments joined by spaces, and the first fitting pattern wins. A
    // leading star lets other arguments stand before the command. Pane 01 gets an explanation,
    // while another pane's id falls through to the last branch, which writes to stderr and exits
    // with 1.
    FakeHerdrTool herdr(
        "case \"$*\" in\n"
        "  *'status --json') echo '{\"client\":{\"version\":\"0.5.1\",\"protocol\":3},\"server\":{\"version\":"
        "\"0.4.0\",\"protocol\":2,\"running\":true,\"compatible\":false}}' ;;\n"
        "  'integration status') printf 'pi: outdated (installed v1, current v3)\\n' ;;\n"
        "  *'agent explain 01 --json') echo '{\"agent\":\"pi\",\"fallback_reason\":\"The pane title matched no "
        "rule, so herdr fell back to the process name, which was a shell wrapper around the agent.\","
        "\"manifest_source\":\"/home/me/.config/herdr/agents.toml\",\"manifest_version\":\"12\"}' ;;\n"
        "  *) echo 'herdr: no pane with that id exists in this session any more.' >&2; exit 1 ;;\n"
        "esac\n");
    RegistryFixture registry;
    registry.registry->apply({resolved(registrytest::local("default", "/tmp/d.sock", true), "/tmp/d.sock"),
                              resolved(registrytest::local("work", "/tmp/w.sock"), "/tmp/w.sock")});
    Snapshot snapshot;
    for (int index = 0; index < 16; ++index) {
        // Pads to two digits, so the ids run from 00 to 15 and 01 matches the script's pattern.
        // Every third pane from 00 on has no title, which makes six without and ten with a long
        // one.
        const std::string id = (index < 10 ? "0" : "") + std::to_string(index);
        snapshot.panes.push_back(
            pane(id, "pi",
                 index % 3 == 0 ? std::nullopt
                                : std::optional<std::string>("pi — a long running refactor of the settings window "
                                                             "number " +
                                                             id)));
    }
    registry.runtime("local:default")->store().hydrate(snapshot);
    HerdrDiagnosticsSection section(registry.registry.get(), std::make_shared<RecordingClipboard>(),
                                    std::make_shared<RecordingOpener>(), herdrOptions(herdr));
    section.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.model().isRefreshing(); }, 20000));
    section.model().explain(AgentRef{"local:default", "01"}, "default");
    section.model().explain(AgentRef{"local:default", "02"}, "default");
    // Pane 01 must end as an explanation and 02 as an error, and the wait asks for exactly one of
    // each.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return section.model().explanations().size() == 1 && section.model().explanationErrors().size() == 1; },
        20000));
    // Asked only after the wait, because the script fails for 03 as well and a second error would
    // keep the condition above from holding. Nothing waits for its answer before the picture is
    // drawn.
    section.model().explain(AgentRef{"local:default", "03"}, "default");
    pump();
    save(section, "diagnostics-many");
}

} // namespace
