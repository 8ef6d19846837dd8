// The herdr diagnostics section over a real registry and a stand-in herdr: which rows show, the
// stuck panes, an explanation with its install command, and the logs folder.
#include "SettingsSectionsTestSupport.h"

#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/SettingsWindow/HerdrDiagnosticsSection.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velquin;
using namespace velquin::sectionstest;

namespace {

using registrytest::RegistryFixture;
using registrytest::resolved;

// Builds a pane with the fields the section needs. The terminal id is derived from the pane id, so
// it differs between the panes of a session, while workspace, tab and revision are the same for
// all. A pane counts as stuck when its status is unknown and it has an agent, which is why both
// are parameters.
PaneInfo pane(std::string id, AgentStatus status, std::optional<std::string> agent,
              std::optional<std::string> title = std::nullopt)
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.terminalID = "term-" + info.paneID;
    info.workspaceID = "w1";
    info.tabID = "t1";
    info.agentStatus = status;
    info.revision = 1;
    info.agent = std::move(agent);
    info.title = std::move(title);
    return info;
}

// The snapshot replaces what the store held: a pane left out of the list is gone afterwards, and
// an empty list clears the session. The tests use this to make stuck panes disappear.
void hydrate(SessionRuntime &runtime, std::vector<PaneInfo> panes)
{
    Snapshot snapshot;
    snapshot.panes = std::move(panes);
    runtime.store().hydrate(snapshot);
}

// Session "work" reports protocols 3 and 4 and a needed restart, but no `compatible` flag, so its
// health title and its warning come from different fields. The three explanations cover a matched
// rule, a bare warning and neither of them. For "work" the `--session work` part comes before the
// subcommand, and the patterns depend on that order.
std::string herdrScript()
{
    return "case \"$*\" in\n"
           "  'status --json') echo '{\"client\":{\"version\":\"0.5.1\",\"protocol\":3},"
           "\"server\":{\"version\":\"0.5.1\",\"protocol\":3,\"running\":true,\"compatible\":true}}' ;;\n"
           "  '--session work status --json') echo '{\"client\":{\"protocol\":3},\"server\":{\"protocol\":4,"
           "\"running\":true,\"restart_needed\":true}}' ;;\n"
           "  'integration status') printf 'pi: outdated (v2)\\nclaude: current\\nodd name: not installed\\n' ;;\n"
           "  'agent explain 10 --json') echo '{\"agent\":\"pi\",\"matched_rule\":{\"id\":\"pi-title\"},"
           "\"manifest_source\":\"builtin\",\"manifest_version\":\"7\"}' ;;\n"
           "  '--session work agent explain 9 --json') echo '{\"agent\":\"odd name\",\"warning\":\"Title only.\"}' ;;\n"
           "  '--session work agent explain 5 --json') echo '{\"agent\":\"claude\"}' ;;\n"
           "  *) echo \"unknown command: $*\" >&2; exit 2 ;;\n"
           "esac\n";
}

// Owns the section together with the herdr, clipboard and opener it works with. `make` has to run
// first, as the other methods use `section`, which is null until then.
class DiagnosticsFixture {
public:
    // The returned reference stays valid until `make` is called again or the fixture ends, because
    // the fixture keeps ownership. Clipboard and opener are shared with the section, so a test can
    // read what the section handed to them.
    HerdrDiagnosticsSection &make(SessionRegistry *registry)
    {
        HerdrDiagnosticsModel::Options options;
        options.environment = herdr.environment();
        options.runner = std::make_shared<ProcessCommandRunner>(std::chrono::milliseconds(200));
        section = std::make_unique<HerdrDiagnosticsSection>(registry, clipboard, opener, options);
        // The section gets a fixed size before anything is clicked or measured, since mouse clicks
        // and `paneOrder` depend on where the rows lie.
        section->resize(460, 600);
        pump();
        return *section;
    }
    // Returns void because GoogleTest's ASSERT macros need that. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    void refreshAndWait()
    {
        section->refresh();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !section->model().isRefreshing(); }, 20000));
        pump();
    }
    // Takes the ref's id, such as "local:default/10", and presses the real button of that row. The
    // pump before the wait gives the "explaining" widget a chance to appear; if it were not up
    // yet, the wait would see it missing and end at once.
    void explainAndWait(const QString &id)
    {
        auto *button = child<QPushButton>(*section, "pane-explain-" + id);
        ASSERT_NE(button, nullptr) << id.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        pump();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shows(*section, "pane-explaining-" + id); }, 20000));
        pump();
    }
    QString text(const QString &name) const { return labelText(*section, name); }
    // The pane rows from top to bottom.
    std::vector<QString> paneOrder() const
    {
        // findChildren follows the object tree, not the screen, so the rows are sorted by their y
        // position. mapTo turns each row's origin into section coordinates, which makes rows with
        // different parents comparable. mid(9) cuts off "pane-row-": "pane-row-local:work/5"
        // becomes "local:work/5".
        std::vector<std::pair<int, QString>> rows;
        for (QWidget *row : section->findChildren<QWidget *>()) {
            if (row->objectName().startsWith("pane-row-"))
                rows.emplace_back(row->mapTo(section.get(), QPoint()).y(), row->objectName().mid(9));
        }
        std::sort(rows.begin(), rows.end());
        std::vector<QString> names;
        for (const auto &row : rows)
            names.push_back(row.second);
        return names;
    }

    FakeHerdrTool herdr{herdrScript()};
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // Declared last and so destroyed first, while the herdr, clipboard and opener above still
    // exist.
    std::unique_ptr<HerdrDiagnosticsSection> section;
};

// Six panes, of which three are stuck: 10 in the default session, 9 and 5 in "work". Pane 3 has no
// agent, pane 4 is idle, and pane 1 is unknown with an agent but belongs to a remote session,
// which the section leaves out.
void twoLocalSessionsAndARemoteOne(RegistryFixture &registry)
{
    // The sessions must be applied before the panes are filled in, because each `runtime` result
    // below is dereferenced right away.
    registry.registry->apply({resolved(registrytest::local("default", "/tmp/d.sock", true), "/tmp/d.sock"),
                              resolved(registrytest::local("work", "/tmp/w.sock"), "/tmp/w.sock"),
                              resolved(registrytest::remote("box", "main", "/srv/m.sock"), "/tmp/m.sock")});
    hydrate(*registry.runtime("local:default"),
            {pane("10", AgentStatus::unknown, "pi", "pi — refactor"), pane("3", AgentStatus::unknown, std::nullopt),
             pane("4", AgentStatus::idle, "claude")});
    hydrate(*registry.runtime("local:work"),
            {pane("9", AgentStatus::unknown, "odd name"), pane("5", AgentStatus::unknown, "claude")});
    hydrate(*registry.runtime("ssh:box/main"), {pane("1", AgentStatus::unknown, "pi")});
}

TEST(HerdrDiagnosticsSectionTest, WithoutRegistryTheDefaultSessionIsLocalHerdr)
{
    DiagnosticsFixture fixture;
    // herdr answers only once the test lets it.
    const std::string release = fixture.herdr.file("release");
    // Opening the existing script for writing empties it but keeps its file mode, so it stays
    // executable. The text needs its own `#!/bin/sh` line, since it is written straight to the
    // file. This happens before the section is made, so the first call already waits for the
    // release file.
    std::ofstream(fixture.herdr.bin() / "herdr")
        << "#!/bin/sh\nwhile [ ! -e '" << release << "' ]; do sleep 0.02; done\n"
        << herdrScript();
    HerdrDiagnosticsSection &section = fixture.make(nullptr);
    // Building the section starts no round by itself; herdr is asked only once refresh is called.
    EXPECT_FALSE(shows(section, "diagnostics-checking"));
    section.refresh();
    pump();
    // Before the first answer: the spinner, and Refresh is off.
    EXPECT_TRUE(shows(section, "diagnostics-checking"));
    // Refresh stays disabled for as long as the round runs and is enabled again below once herdr
    // has answered.
    EXPECT_FALSE(child<QPushButton>(section, "diagnostics-refresh")->isEnabled());
    std::ofstream(release) << "1";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.model().isRefreshing(); }, 20000));
    pump();
    EXPECT_FALSE(shows(section, "diagnostics-checking"));
    EXPECT_TRUE(child<QPushButton>(section, "diagnostics-refresh")->isEnabled());
    EXPECT_TRUE(shows(section, "health-row-local:default"));
    EXPECT_EQ(fixture.text("health-state-local:default"), "✔ Healthy");
    EXPECT_EQ(fixture.text("health-summary-local:default"), "client 0.5.1 · server 0.5.1 · protocol 3");
    // Without a registry there are no panes to judge, so neither the heading nor the "no unknown"
    // line shows. That differs from a registry without stuck panes, where the line does show.
    EXPECT_FALSE(shows(section, "diagnostics-no-unknown"));
    EXPECT_FALSE(shows(section, "diagnostics-unknown-title"));
    EXPECT_FALSE(shows(section, "diagnostics-error"));
}

TEST(HerdrDiagnosticsSectionTest, LocalSessionsGetHealthRowsAndTheirStuckPanesInIdOrder)
{
    DiagnosticsFixture fixture;
    RegistryFixture registry;
    twoLocalSessionsAndARemoteOne(registry);
    // No refresh has been made yet when the order is checked below. Pane 5 comes before 9 although
    // the store was given 9 first.
    HerdrDiagnosticsSection &section = fixture.make(registry.registry.get());
    // The panes show before herdr answers: they come from the live stores.
    EXPECT_EQ(fixture.paneOrder(), (std::vector<QString>{"local:default/10", "local:work/5", "local:work/9"}));
    fixture.refreshAndWait();

    EXPECT_EQ(fixture.text("health-state-local:default"), "✔ Healthy");
    // Protocols 3 and 4 differ, which is enough for this title. The warning about protocols needs
    // the `compatible` flag, which "work" does not send, so the restart sentence takes its place.
    EXPECT_EQ(fixture.text("health-state-local:work"), "⚠ Incompatible");
    EXPECT_EQ(fixture.text("health-warning-local:work"), "herdr reports that its server needs a restart.");
    // Looks for the widget itself instead of its visibility: a remote session must have no health
    // row at all, not just a hidden one.
    EXPECT_EQ(section.findChild<QWidget *>("health-row-ssh:box/main"), nullptr);
    EXPECT_TRUE(shows(section, "diagnostics-unknown-title"));
    EXPECT_FALSE(shows(section, "diagnostics-no-unknown"));
    EXPECT_EQ(fixture.text("pane-title-local:default/10"), "pi — refactor");
    // The second line is the session's label followed by the pane id.
    EXPECT_EQ(fixture.text("pane-subtitle-local:default/10"), "default · 10");
    // Without a title the pane id shows on both lines.
    EXPECT_EQ(fixture.text("pane-title-local:work/9"), "9");

    // The stuck pane recovers: its row goes without a refresh.
    hydrate(*registry.runtime("local:work"), {pane("5", AgentStatus::working, "claude")});
    pump();
    // Both rows of "work" are gone for different reasons: pane 5 now has status working, and pane
    // 9 is no longer in the store.
    EXPECT_EQ(fixture.paneOrder(), (std::vector<QString>{"local:default/10"}));
    hydrate(*registry.runtime("local:default"), {});
    pump();
    // The remote pane is still unknown at this point, so the line speaks for local sessions only.
    EXPECT_TRUE(shows(section, "diagnostics-no-unknown"));
    EXPECT_FALSE(shows(section, "diagnostics-unknown-title"));
}

TEST(HerdrDiagnosticsSectionTest, AnExplanationOffersToCopyTheInstallCommandOfAPlainAgent)
{
    DiagnosticsFixture fixture;
    RegistryFixture registry;
    twoLocalSessionsAndARemoteOne(registry);
    HerdrDiagnosticsSection &section = fixture.make(registry.registry.get());
    // The integration list comes from this round. Without it the explanations below would have no
    // state to compare their agent with, and no hint would appear.
    fixture.refreshAndWait();

    fixture.explainAndWait("local:default/10");
    EXPECT_EQ(fixture.text("pane-summary-local:default/10"), "Matched rule pi-title.");
    // The explanation names the agent "pi", and the round's list has "pi: outdated (v2)"; the hint
    // joins the two.
    EXPECT_EQ(fixture.text("pane-integration-local:default/10"), "pi integration: outdated (v2)");
    EXPECT_EQ(fixture.text("pane-rules-local:default/10"), "Rules: builtin (7)");
    auto *copy = child<QPushButton>(section, "pane-copy-fix-local:default/10");
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    // Comparing the whole list shows that one click copies exactly one text, without a trailing
    // newline.
    EXPECT_EQ(fixture.clipboard->texts, (std::vector<std::string>{"herdr integration install pi"}));

    // An agent name a shell would split gets the hint but nothing to copy.
    fixture.explainAndWait("local:work/9");
    // This answer has no matched rule, so its warning serves as the summary.
    EXPECT_EQ(fixture.text("pane-summary-local:work/9"), "Title only.");
    EXPECT_TRUE(shows(section, "pane-integration-local:work/9"));
    EXPECT_EQ(section.findChild<QWidget *>("pane-copy-fix-local:work/9"), nullptr);

    // A current integration gives no hint.
    fixture.explainAndWait("local:work/5");
    // With neither a rule nor a warning in the answer, a fixed sentence fills the summary.
    EXPECT_EQ(fixture.text("pane-summary-local:work/5"), "No detection reason was reported.");
    EXPECT_EQ(section.findChild<QWidget *>("pane-integration-local:work/5"), nullptr);
}

TEST(HerdrDiagnosticsSectionTest, AFailedExplanationShowsUnderTheOldOne)
{
    DiagnosticsFixture fixture;
    RegistryFixture registry;
    twoLocalSessionsAndARemoteOne(registry);
    HerdrDiagnosticsSection &section = fixture.make(registry.registry.get());
    // Asks for an explanation without a round before it, so the section knows the pane's agent but
    // no integration states.
    fixture.explainAndWait("local:default/10");
    ASSERT_TRUE(shows(section, "pane-summary-local:default/10"));
    // Before any refresh there is no integration list, so no hint.
    EXPECT_EQ(section.findChild<QWidget *>("pane-integration-local:default/10"), nullptr);

    // herdr now fails for that pane.
    std::ofstream(fixture.herdr.bin() / "herdr") << "#!/bin/sh\necho 'pane 10 is gone' >&2\nexit 1\n";
    // The script was replaced on disk, and as each explanation starts herdr anew, this second one
    // runs the failing version.
    fixture.explainAndWait("local:default/10");
    EXPECT_TRUE(shows(section, "pane-summary-local:default/10"));
    EXPECT_EQ(fixture.text("pane-error-local:default/10"),
              "herdr refused Velquin's detection explanation (exit status 1). Update herdr if it is older than this "
              "Velquin, then press Explain again.");
    // herdr's own words wait behind a button.
    EXPECT_FALSE(shows(section, "pane-error-output-local:default/10-text"));
    // The disclosure's parts share a base name, with "-toggle" for the button and "-text" for the
    // output. click() needs no mouse position, so it works wherever the row lies in the section.
    child<QPushButton>(section, "pane-error-output-local:default/10-toggle")->click();
    EXPECT_TRUE(shows(section, "pane-error-output-local:default/10-text"));
    EXPECT_EQ(fixture.text("pane-error-output-local:default/10-text"), "pane 10 is gone");
}

TEST(HerdrDiagnosticsSectionTest, AFailedRefreshKeepsTheRowsAndShowsOneLine)
{
    DiagnosticsFixture fixture;
    HerdrDiagnosticsSection &section = fixture.make(nullptr);
    fixture.refreshAndWait();
    // This herdr fails without printing a word, so the round has an exit status to report but no
    // output to disclose.
    std::ofstream(fixture.herdr.bin() / "herdr") << "#!/bin/sh\nexit 6\n";
    fixture.refreshAndWait();
    EXPECT_TRUE(shows(section, "health-row-local:default"));
    EXPECT_TRUE(shows(section, "diagnostics-error"));
    EXPECT_EQ(fixture.text("diagnostics-error"), "herdr refused Velquin's status check (exit status 6). Update herdr "
                                                 "if it is older than this Velquin, then press Refresh.");
    EXPECT_FALSE(shows(section, "diagnostics-error-output")) << "herdr said nothing of its own";
}

// herdr's usage text is never the headline: a sentence says what failed and what to do, and the raw
// output opens on request.
TEST(HerdrDiagnosticsSectionTest, HerdrsOwnOutputStaysBehindADisclosure)
{
    DiagnosticsFixture fixture;
    HerdrDiagnosticsSection &section = fixture.make(nullptr);
    std::ofstream(fixture.herdr.bin() / "herdr")
        << "#!/bin/sh\necho 'herdr: usage: herdr pane report-agent <pane> <agent>' >&2\nexit 2\n";
    // The first round already fails here, so the error has to show without any earlier report
    // beside it.
    fixture.refreshAndWait();
    EXPECT_EQ(fixture.text("diagnostics-error"), "herdr refused Velquin's status check (exit status 2). Update herdr "
                                                 "if it is older than this Velquin, then press Refresh.");
    EXPECT_TRUE(shows(section, "diagnostics-error-output-toggle"));
    EXPECT_FALSE(shows(section, "diagnostics-error-output-text"));
    child<QPushButton>(section, "diagnostics-error-output-toggle")->click();
    EXPECT_TRUE(shows(section, "diagnostics-error-output-text"));
    EXPECT_EQ(fixture.text("diagnostics-error-output-text"), "herdr: usage: herdr pane report-agent <pane> <agent>");
    pump();
    // The picture is saved for people to look at and is not compared with anything; the test fails
    // only if it cannot be written. The pump before it lets the opened text settle first.
    ASSERT_TRUE(picture(&section, 2).save(pictureFolder() + "/diagnostics-usage-failure.png"));
}

TEST(HerdrDiagnosticsSectionTest, OpenLogsHandsOverTheHerdrFolderAndSaysWhenNothingOpenedIt)
{
    DiagnosticsFixture fixture;
    HerdrDiagnosticsSection &section = fixture.make(nullptr);
    auto *logs = child<QPushButton>(section, "diagnostics-open-logs");
    ASSERT_NE(logs, nullptr);
    QTest::mouseClick(logs, Qt::LeftButton);
    // Must stop the test when nothing was recorded, since the next check reads the first element.
    ASSERT_EQ(fixture.opener->addresses.size(), 1u);
    // The expected address is built through QUrl as well, so a home folder with spaces or other
    // special characters is encoded the same way on both sides.
    EXPECT_EQ(fixture.opener->addresses[0],
              QUrl::fromLocalFile(QString::fromStdString(SocketPath::homeFolder() + "/.config/herdr"))
                  .toString()
                  .toStdString());
    EXPECT_FALSE(shows(section, "diagnostics-logs-problem"));
    // From here the recording opener reports that nothing opened the address, and the next click
    // has to bring up the problem line.
    fixture.opener->answer = false;
    QTest::mouseClick(logs, Qt::LeftButton);
    EXPECT_TRUE(shows(section, "diagnostics-logs-problem"));
}

} // namespace
