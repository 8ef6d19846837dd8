/*
 * Turns a snapshot of the self-test into the header and card of the wizard's test alert step.
 * testAlertStepState picks a builder by the phase's kind, and the builder fills a fresh state from
 * the input, so nothing is carried over from an earlier phase. The small helpers make the pieces
 * the builders share. testAlertSessionName stands apart: it supplies a name that fits the input's
 * sessionName.
 */
#include "VelquinApp/Onboarding/TestAlertStepState.h"

#include "HerdrClient/Support/Text/DisplayText.h"

namespace velquin {

namespace {

using Phase = SelfTestPhase::Kind;

// The rows built by tabValue take the tab's name from here, while the header, note and clean-up
// texts spell it out, so a changed SelfTest::tabLabel has to be carried into those texts by hand.
const std::string tabName(SelfTest::tabLabel);

// Splits the value into runs so that only the tab's name is monospaced. With " in session default"
// as `after` there are three runs; with nothing there are two. `after` brings its own leading
// space.
CheckValue tabValue(std::string after = {})
{
    CheckValue value{false, {{"tab ", TextRun::Style::plain}, {tabName, TextRun::Style::mono}}};
    if (!after.empty())
        value.runs.push_back({std::move(after), TextRun::Style::plain});
    return value;
}

// Tests whether a time is present, not its size, so an alert after 0 seconds still counts as
// shown. `otherwise` becomes a std::string and must not be null.
std::string alertShown(const std::optional<double> &alertAfter, const char *otherwise)
{
    return alertAfter ? "shown after " + StepTexts::seconds(*alertAfter) : otherwise;
}

// The step number is fixed text, so adding or removing a wizard step means changing it here.
StepHeaderContent header(std::string title, std::string lede)
{
    return {"Step 5 of 5", "Recommended", false, std::move(title), std::move(lede)};
}

// Serves both before the start and while the tab is being opened; the two differ only in the first
// row's icon, where the wait mark replaces the number 1.
TestAlertStepState plan(const TestAlertStepInput &input)
{
    TestAlertStepState state;
    state.header = header("Send yourself a test alert.",
                          "Velquin opens a scratch tab named velquin-test in your herdr session. It asks one question. "
                          "Your agents are not touched.");
    const bool opening = input.phase.kind == Phase::opening;
    state.card.rows = {
        {opening ? OBCheckIcon::wait() : OBCheckIcon::number(1), "Opens",
         tabValue(" in session " + text::displayField(input.sessionName))},
        {OBCheckIcon::number(2), "Runs", CheckValue::mono(input.executableName + " selftest")},
        {OBCheckIcon::number(3), "You", CheckValue::text("answer from the vadoz")},
        {OBCheckIcon::number(4), "Closes", CheckValue::text("the tab, after your answer")},
    };
    return state;
}

// Follows the test through its waiting phase: the header names the user's next action, and the
// rows below turn from wait to ok one by one.
TestAlertStepState waiting(const TestAlertStepInput &input)
{
    const SelfTestPhase &phase = input.phase;
    TestAlertStepState state;
    // The open card is tested first because alertAfter may be set by then as well, and the advice
    // to click the vadoz would be out of date.
    if (phase.cardOpen)
        state.header =
            header("Answer from the vadoz.", "Press Return or click the RECOMMENDED answer. Velquin re-reads "
                                             "the pane before it sends anything.");
    else if (!phase.alertAfter)
        state.header = header("Look at the vadoz.", "The scratch tab is asking. The vadoz turns coral in a moment.");
    else
        state.header = header("Look at the vadoz.",
                              "It turned coral. Click it" +
                                  (input.shortcutLabel ? ", or press " + *input.shortcutLabel + " to open the card."
                                                       : std::string(" to open the card.")));
    // The Alert and Card rows read separate facts, so either can be ticked without the other. The
    // Answer row stays on wait, since an answer moves the test to another phase.
    state.card.rows = {
        {OBCheckIcon::ok(), "Opened", tabValue()},
        {phase.alertAfter ? OBCheckIcon::ok() : OBCheckIcon::wait(), "Alert",
         CheckValue::text(alertShown(phase.alertAfter, "waiting for the vadoz"))},
        {phase.cardOpen ? OBCheckIcon::ok() : OBCheckIcon::wait(), "Card",
         CheckValue::text(phase.cardOpen ? "open" : "waiting for you")},
        {OBCheckIcon::wait(), "Answer", CheckValue::text("waiting for you")},
    };
    return state;
}

// A missing result falls back to a default one, so the texts can be built without a check.
// keepOpen picks both the header and the clean-up row, which have to agree on whether the tab is
// still there.
TestAlertStepState answered(const TestAlertStepInput &input)
{
    const SelfTestPhase &phase = input.phase;
    const SelfTest::Result result = phase.result.value_or(SelfTest::Result{});
    TestAlertStepState state;
    state.header = result.keepOpen
                       ? header("Your answer reached the pane.",
                                "The scratch tab stays open so you can look. Close it in herdr when you are done.")
                       : header("It works.", "The scratch pane received your answer and closed. This is the same path "
                                             "a real agent's question takes.");
    state.card.tone = OBTone::ok;
    // The index counts from zero and is shown from one: index 0 with the label "Yes" reads as "1.
    // Yes" in curly quotes.
    state.card.rows = {
        {OBCheckIcon::ok(), "Alert", CheckValue::text(alertShown(phase.alertAfter, "shown"))},
        {OBCheckIcon::ok(), "Card", CheckValue::text("RECOMMENDED shown first")},
        {OBCheckIcon::ok(), "Answer",
         CheckValue::text("\u201c" + std::to_string(result.index + 1) + ". " + text::displayField(result.label) +
                          "\u201d reached the pane")},
        {OBCheckIcon::ok(), "Clean up",
         CheckValue::text(result.keepOpen ? "tab velquin-test left open for you" : "tab velquin-test closed")},
    };
    return state;
}

// Each reason fills a different part of the card: a refused tab shows herdr's message, a missing
// session only a title and note, a timeout check rows and a note. A failed phase without details
// is treated as a refused tab.
TestAlertStepState failed(const TestAlertStepInput &input)
{
    const SelfTestFailure failure = input.phase.failure.value_or(SelfTestFailure::openFailed({}));
    TestAlertStepState state;
    state.card.tone = OBTone::bad;
    switch (failure.reason) {
    case SelfTestFailure::Reason::openFailed:
        // Only the title comes from the failure here; the lede is written in place, and the
        // failure's own text goes into the message box below.
        state.header = header(failure.title(), "herdr refused the new tab. Your setup is still complete; a real "
                                               "agent's question uses the same path.");
        state.card.title = "herdr said";
        state.card.message = text::displayText(failure.text);
        state.card.note = "Try again in a normal herdr session, or skip the test.";
        break;
    case SelfTestFailure::Reason::noLocalSession:
        state.header = header(failure.title(), failure.lede());
        state.card.title = "Nothing was opened";
        state.card.note = "The test needs a herdr session on this computer. Start herdr in a terminal, then press "
                          "Try again, or press Finish to end setup without it.";
        break;
    case SelfTestFailure::Reason::timedOut:
        state.header = header(failure.title(), failure.lede());
        state.card.rows = {
            {OBCheckIcon::ok(), "Opened", tabValue()},
            {OBCheckIcon::bad(), "Answer", CheckValue::text("none within 5 minutes")},
            {OBCheckIcon::ok(), "Clean up", CheckValue::text("tab velquin-test closed")},
        };
        state.card.note = "Try again when you can watch the vadoz, or press Finish to end setup without it.";
        break;
    }
    return state;
}

} // namespace

// The switch has no default label, so a compiler that warns about unhandled enum values points
// here when a phase is added.
TestAlertStepState testAlertStepState(const TestAlertStepInput &input)
{
    switch (input.phase.kind) {
    case Phase::idle:
    case Phase::opening: return plan(input);
    case Phase::waiting: return waiting(input);
    case Phase::answered: return answered(input);
    case Phase::failed: return failed(input);
    }
    // Reached only by a kind outside the listed values; the plan is then shown as if the test had
    // not started.
    return plan(input);
}

std::string testAlertSessionName(const std::vector<OnboardingSessionFacts> &connected)
{
    const std::optional<OnboardingSessionFacts> chosen = chosenLocalSession(connected);
    return chosen ? chosen->descriptor.name() : std::string(SessionDescriptor::defaultSessionName);
}

} // namespace velquin
