// The fields the model's desks own: each write reaches the model's own signal for that field and
// no other, a repeated whole value stays silent, and the model's getter shows what was written.
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velquin;
using namespace velquin::viewmodeltest;

namespace {

using Signal = void (VadozViewModel::*)();

// Shared by the cases keyed by agent. The model under test has no session, so the fields have to
// hold a value for an agent that no round ever reported.
const AgentRef agent{"local:a", "p1"};

// One row of the table: the write to perform, the one signal it may raise, and a check through the
// const getter that the value arrived.
struct DeskFieldCase {
    const char *title;
    Signal signal;
    // Called twice in a row, so it must write an equal value each time; a write that adds or
    // toggles would break the test's count.
    std::function<void(VadozViewModel &)> write;
    std::function<bool(const VadozViewModel &)> shows;
};

// gtest finds this by the argument's type, so it has to stay in the same namespace as the struct.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const DeskFieldCase &c, std::ostream *out) { *out << c.title; }

// Every signal here is watched in every case. A new field needs an entry here as well as a case
// below: a case whose signal is absent from this list would have no spy that expects a count of
// one, and its signal would go unchecked.
const std::vector<Signal> deskSignals = {
    &VadozViewModel::interruptingAgentsChanged,    &VadozViewModel::interruptErrorsChanged,
    &VadozViewModel::floorConfirmationsChanged,    &VadozViewModel::sentReceiptsChanged,
    &VadozViewModel::refusalNoticesChanged,        &VadozViewModel::changedUnderYouChanged,
    &VadozViewModel::showsStaleEscalationsChanged, &VadozViewModel::escalationDraftsChanged,
    &VadozViewModel::escalationErrorsChanged,      &VadozViewModel::sentEscalationAnswersChanged,
    &VadozViewModel::sendingEscalationsChanged,    &VadozViewModel::jumpNoticeChanged,
    &VadozViewModel::updateCommandCopiedChanged,
};

class DeskFieldTest : public ::testing::TestWithParam<DeskFieldCase> {};

TEST_P(DeskFieldTest, AWholeValueWriteReachesOnlyItsOwnSignalOnce)
{
    const DeskFieldCase &c = GetParam();
    ModelFixture fixture;
    // The model gets no session and is never started, so no polling can add signals to those of
    // the two writes.
    VadozViewModel &model = fixture.makeModel(std::nullopt, fixture.options());
    // Spies are QObjects, which can be neither copied nor moved, so the vector holds pointers to
    // them.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (Signal signal : deskSignals)
        spies.push_back(std::make_unique<QSignalSpy>(&model, signal));
    // The general signal is counted apart from the field signals, because it is expected whichever
    // field was written.
    QSignalSpy changed(&model, &VadozViewModel::changed);

    // The first write changes the field and the second repeats it, so a count of two would mean
    // that equal values are not recognised.
    c.write(model);
    c.write(model);

    // No events have been processed yet, so the field signals must be raised within the write
    // itself. For each case one spy shows 1 and the other twelve show 0; the index in the message
    // points into the signal list.
    for (std::size_t index = 0; index < deskSignals.size(); ++index)
        EXPECT_EQ(spies[index]->count(), deskSignals[index] == c.signal ? 1 : 0) << "signal #" << index;
    EXPECT_TRUE(c.shows(model));
    // The general change is counted only after the model has settled, so one that arrives late is
    // included. Two writes still give a single change.
    fixture.settle();
    EXPECT_EQ(changed.count(), 1);
}

// Used for both the write and the comparison, so all four fields have to survive the round trip.
const SentReceipt receipt{.headline = "Sent.", .detail = "cleared", .footnote = "keys", .paneTitle = "a"};

// The titles contain spaces, which gtest does not allow in test names, so the cases keep their
// default numbers and the title appears through PrintTo. The two flag cases write true and
// therefore rely on a new model holding false; otherwise even the first write would be silent.
INSTANTIATE_TEST_SUITE_P(
    Desks, DeskFieldTest,
    ::testing::Values(
        DeskFieldCase{"interrupting agents", &VadozViewModel::interruptingAgentsChanged,
                      [](VadozViewModel &m) { m.setInterruptingAgents({agent}); },
                      [](const VadozViewModel &m) { return m.interruptingAgents() == AgentRefSet{agent}; }},
        DeskFieldCase{"interrupt errors", &VadozViewModel::interruptErrorsChanged,
                      [](VadozViewModel &m) {
                          // The outer braces are the map and the inner ones its single entry. The
                          // setter takes the whole map, so entries left out of a later write are
                          // not kept.
                          m.setInterruptErrors({{agent, "failed"}});
                      },
                      [](const VadozViewModel &m) { return m.interruptErrors().at(agent) == "failed"; }},
        DeskFieldCase{"floor confirmations", &VadozViewModel::floorConfirmationsChanged,
                      [](VadozViewModel &m) {
                          // Only the text is compared afterwards; the key is along to complete the
                          // value.
                          m.setFloorConfirmations({{agent, FloorConfirmation{"key", "yes"}}});
                      },
                      [](const VadozViewModel &m) { return m.floorConfirmations().at(agent).text == "yes"; }},
        DeskFieldCase{"sent receipts", &VadozViewModel::sentReceiptsChanged,
                      [](VadozViewModel &m) {
                          m.setSentReceipts({{agent, receipt}});
                      },
                      [](const VadozViewModel &m) { return m.sentReceipts().at(agent) == receipt; }},
        DeskFieldCase{"refusal notices", &VadozViewModel::refusalNoticesChanged,
                      [](VadozViewModel &m) {
                          m.setRefusalNotices({{agent, "refused"}});
                      },
                      [](const VadozViewModel &m) { return m.refusalNotices().at(agent) == "refused"; }},
        DeskFieldCase{"changed under you", &VadozViewModel::changedUnderYouChanged,
                      [](VadozViewModel &m) {
                          // Read back through a lookup for one agent, unlike the neighbouring
                          // cases, which go through the whole map.
                          m.setChangedUnderYou({{agent, "typed"}});
                      },
                      [](const VadozViewModel &m) { return m.changedUnderYouText(agent) == "typed"; }},
        DeskFieldCase{"stale escalations shown", &VadozViewModel::showsStaleEscalationsChanged,
                      [](VadozViewModel &m) { m.setShowsStaleEscalations(true); },
                      [](const VadozViewModel &m) { return m.showsStaleEscalations(); }},
        DeskFieldCase{"escalation drafts", &VadozViewModel::escalationDraftsChanged,
                      [](VadozViewModel &m) {
                          // Escalation fields are keyed by question ID and not by agent, so one
                          // orchestrator can have separate entries for several questions.
                          m.setEscalationDrafts({{"q1", "draft"}});
                      },
                      [](const VadozViewModel &m) { return m.escalationDrafts().at("q1") == "draft"; }},
        DeskFieldCase{"escalation errors", &VadozViewModel::escalationErrorsChanged,
                      [](VadozViewModel &m) {
                          m.setEscalationErrors({{"q1", "lost"}});
                      },
                      [](const VadozViewModel &m) { return m.escalationErrors().at("q1") == "lost"; }},
        DeskFieldCase{"sent escalation answers", &VadozViewModel::sentEscalationAnswersChanged,
                      [](VadozViewModel &m) {
                          m.setSentEscalationAnswers({{"q1", "yes"}});
                      },
                      [](const VadozViewModel &m) { return m.sentEscalationAnswers().at("q1") == "yes"; }},
        DeskFieldCase{"sending escalations", &VadozViewModel::sendingEscalationsChanged,
                      [](VadozViewModel &m) { m.setSendingEscalations({"q1"}); },
                      [](const VadozViewModel &m) { return m.sendingEscalations().contains("q1"); }},
        DeskFieldCase{"jump notice", &VadozViewModel::jumpNoticeChanged,
                      [](VadozViewModel &m) {
                          // The second member is left empty, and the check compares the whole
                          // notice, so it must also stay empty.
                          m.setJumpNotice(JumpNotice{"jumped", std::nullopt});
                      },
                      [](const VadozViewModel &m) {
                          return m.jumpNotice() == JumpNotice{"jumped", std::nullopt};
                      }},
        DeskFieldCase{"update command copied", &VadozViewModel::updateCommandCopiedChanged,
                      [](VadozViewModel &m) { m.setUpdateCommandCopied(true); },
                      [](const VadozViewModel &m) { return m.updateCommandCopied(); }}));

} // namespace
