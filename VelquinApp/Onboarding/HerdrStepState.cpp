/*
 * Turns the result of the herdr check into the texts, check rows and extra block of the wizard's
 * step, without widgets or stored state. herdrStepState() reduces the phase to an optional report
 * and passes it to one helper for each part. No report means the check has not finished, and each
 * helper has its own answer for that; otherwise the report's outcome picks the content. Equal
 * input and equal callback results give an equal state, which lets the caller compare two states
 * to see whether to redraw.
 */
#include "VelquinApp/Onboarding/HerdrStepState.h"

#include "HerdrClient/Support/Text/DisplayText.h"

#include <array>

namespace velquin {

namespace {

using Outcome = HerdrSetupReport::Outcome;

// An idle check reads the same as a running one, since both arrive here without a report.
std::string title(const std::optional<HerdrSetupReport> &report)
{
    if (!report)
        return "Looking for herdr\u2026";
    switch (report->outcome) {
    case Outcome::ready: return "herdr is running. Velquin can see it.";
    case Outcome::notInstalled: return "herdr is not installed on this computer.";
    case Outcome::notRunning: return "herdr is installed, but no session is running.";
    case Outcome::tooOld: return "This herdr is too old for Velquin.";
    case Outcome::chooseSessions:
        // Three sessions give "Three herdr sessions are running.", twelve give "12 herdr sessions
        // are running."
        return HerdrStepTexts::count(report->sessions.size()) + " herdr sessions are running.";
    }
    return {};
}

std::string lede(const std::optional<HerdrSetupReport> &report)
{
    if (!report)
        return "Three quick checks. Nothing is changed.";
    switch (report->outcome) {
    case Outcome::ready: return "Velquin talks to herdr through its local socket. It never starts or stops herdr.";
    case Outcome::notInstalled: return "Velquin shows agents that run inside herdr, so it needs herdr first.";
    case Outcome::notRunning: return "Start herdr in any terminal. Velquin finds it within 10 seconds.";
    case Outcome::tooOld:
        // The minimum comes from the same constants as the note in the Version row, so the two
        // can't disagree.
        return "Velquin needs herdr " + std::string(HerdrPingInfo::minimumVersion) + " (protocol " +
               std::to_string(HerdrPingInfo::minimumProtocol) +
               ") or newer. Your sessions keep running while you update.";
    case Outcome::chooseSessions: return "Pick which ones to watch. You can change this later in Setup & permissions.";
    }
    return {};
}

CheckRowContent notChecked(std::string key)
{
    return {OBCheckIcon::notChecked(), std::move(key), CheckValue::dim("not checked")};
}

// For the picker, where a session without a summary simply shows no text. The ready check doesn't
// use this helper because it has to tell a missing summary from an empty one.
std::string summaryFor(const HerdrStepInput &input, const std::optional<std::string> &name)
{
    if (!input.agentSummary)
        return {};
    return input.agentSummary(name).value_or("");
}

std::vector<CheckRowContent> checks(const HerdrStepInput &input, const std::optional<HerdrSetupReport> &report)
{
    if (!report) {
        std::vector<CheckRowContent> rows;
        // The same four keys, in the same order, as a finished ready check with a version, so the
        // rows keep their places when the results arrive.
        for (const char *key : {"herdr CLI", "Session", "Version", "Agents visible"})
            rows.push_back({OBCheckIcon::wait(), key, CheckValue::bar()});
        return rows;
    }
    // Shortens the home folder first and prepares the path for display last, so whatever the
    // callback returns is covered too. Without a callback the full path is shown.
    const auto home = [&input](const std::string &path) {
        return text::displayField(input.abbreviatingHome ? input.abbreviatingHome(path) : path);
    };
    // Judged by the path alone, whatever the outcome: a report can be ready and still show the
    // command line tool as not found.
    const CheckRowContent cli =
        report->cliPath ? CheckRowContent{OBCheckIcon::ok(), "herdr CLI", CheckValue::mono(home(*report->cliPath))}
                        : CheckRowContent{OBCheckIcon::bad(), "herdr CLI", CheckValue::text("not found on PATH")};
    // Stays empty when herdr gave no ping. The cases below then leave the row out or show "not
    // checked" instead.
    std::optional<CheckRowContent> version;
    if (report->ping) {
        CheckValue value = CheckValue::text(text::displayField(report->ping->summary()));
        if (report->ping->isSupported() && report->outcome != Outcome::chooseSessions)
            value.runs.push_back({"  (needs " + std::string(HerdrPingInfo::minimumVersion) + " \u00b7 " +
                                      std::to_string(HerdrPingInfo::minimumProtocol) + " or newer)",
                                  TextRun::Style::dim});
        version = CheckRowContent{report->ping->isSupported() ? OBCheckIcon::ok() : OBCheckIcon::bad(), "Version",
                                  std::move(value)};
    }
    // Points into the report, or is null when it lists no sessions. The single-session outcomes
    // describe this first one.
    const SessionDescriptor *first = report->sessions.empty() ? nullptr : &report->sessions.front();

    std::vector<CheckRowContent> rows{cli};
    switch (report->outcome) {
    case Outcome::ready: {
        const std::string name =
            text::displayField(first ? first->name() : std::string(SessionDescriptor::defaultSessionName));
        // A ready report may come without a session list; the default session name and default
        // socket path stand in then.
        const std::string path = first ? first->serverSocketPath : report->defaultSocketPath;
        rows.push_back(
            {OBCheckIcon::ok(), "Session",
             CheckValue{false, {{name + " \u00b7 ", TextRun::Style::plain}, {home(path), TextRun::Style::mono}}}});
        if (version)
            rows.push_back(*version);
        // With no session to name, the callback is asked with an empty optional, which means any
        // session.
        const std::optional<std::string> summary =
            input.agentSummary ? input.agentSummary(first ? std::optional<std::string>(first->name()) : std::nullopt)
                               : std::nullopt;
        rows.push_back(
            summary ? CheckRowContent{OBCheckIcon::ok(), "Agents visible", CheckValue::text(*summary)}
                    : CheckRowContent{OBCheckIcon::wait(), "Agents visible", CheckValue::text("connecting\u2026")});
        break;
    }
    case Outcome::notInstalled:
        rows.push_back(
            {OBCheckIcon::bad(), "Session", CheckValue::text("no socket at " + home(report->defaultSocketPath))});
        rows.push_back(notChecked("Version"));
        rows.push_back(notChecked("Agents visible"));
        break;
    case Outcome::notRunning:
        rows.push_back({OBCheckIcon::bad(), "Session", CheckValue::text("no running server (socket missing)")});
        rows.push_back(notChecked("Version"));
        rows.push_back(notChecked("Agents visible"));
        break;
    case Outcome::tooOld:
        rows.push_back({OBCheckIcon::ok(), "Session",
                        CheckValue::text(text::displayField(
                            first ? first->name() : std::string(SessionDescriptor::defaultSessionName)))});
        if (version)
            rows.push_back(*version);
        rows.push_back(notChecked("Agents visible"));
        break;
    // No Session or Agents row here: with several sessions one row could not speak for all of
    // them, and the picker lists socket and summary for each.
    case Outcome::chooseSessions:
        if (version)
            rows.push_back(*version);
        break;
    }
    return rows;
}

HerdrStepExtra extra(const HerdrStepInput &input, const std::optional<HerdrSetupReport> &report)
{
    HerdrStepExtra block;
    if (!report)
        return block;
    // Tested before the outcome switch because the picker can also be wanted when the outcome is
    // ready, for example with one running session that was ignored before. The other outcomes
    // never show it.
    if (input.showsSessionPicker && (report->outcome == Outcome::ready || report->outcome == Outcome::chooseSessions)) {
        block.kind = HerdrStepExtra::Kind::sessionPicker;
        for (const SessionDescriptor &session : report->sessions) {
            const std::string path =
                input.abbreviatingHome ? input.abbreviatingHome(session.serverSocketPath) : session.serverSocketPath;
            // The name goes in raw because the switch writes it back and the watched set is
            // searched by it; only the path is prepared for display.
            block.sessions.push_back({session.name(), text::displayField(path), summaryFor(input, session.name()),
                                      input.watchedSessions.contains(session.name())});
        }
        return block;
    }
    switch (report->outcome) {
    case Outcome::ready:
    case Outcome::chooseSessions: break;
    case Outcome::notInstalled:
        block.kind = HerdrStepExtra::Kind::installGuide;
        block.title = "Install herdr";
        // Without a site to open, the text names none and no action is set, so the card gets no
        // button.
        if (OnboardingActions::herdrSiteDomain.empty()) {
            block.text = "Follow herdr\u2019s install guide, start herdr in your terminal, then press Check again.";
        } else {
            block.text = "Follow the install guide at " + std::string(OnboardingActions::herdrSiteDomain) +
                         ", start herdr in your terminal, then press Check again.";
            block.action = OnboardingAction::openHerdrSite;
        }
        break;
    case Outcome::notRunning:
        block.kind = HerdrStepExtra::Kind::startCommand;
        block.command = "herdr";
        // Must be set together with this kind, because the widget code reads the action without
        // checking it.
        block.action = OnboardingAction::copyHerdrCommand;
        break;
    case Outcome::tooOld:
        block.kind = HerdrStepExtra::Kind::updateHerdr;
        block.title = "Update herdr, then come back";
        block.text = "Use the same way you installed it. Velquin does not update herdr for you.";
        break;
    }
    return block;
}

} // namespace

namespace HerdrStepTexts {

std::string count(std::size_t number)
{
    static constexpr std::array<const char *, 10> words{"Zero", "One", "Two",   "Three", "Four",
                                                        "Five", "Six", "Seven", "Eight", "Nine"};
    // The bound check keeps the index inside the ten words: 9 gives "Nine", 10 gives "10".
    return number < words.size() ? words[number] : std::to_string(number);
}

} // namespace HerdrStepTexts

HerdrStepState herdrStepState(const HerdrStepInput &input)
{
    // The report counts only in the checked phase, even if another phase carried one. The
    // conditional yields a temporary copy, and binding it to a const reference keeps it alive to
    // the end of the function.
    const std::optional<HerdrSetupReport> &report =
        input.herdr.kind == HerdrCheckPhase::Kind::checked ? input.herdr.report : std::nullopt;
    HerdrStepState state;
    state.header = {"Step 1 of 5", "Required", true, title(report), lede(report)};
    state.checks = checks(input, report);
    state.extra = extra(input, report);
    // Waits for a finished check, so the advice to skip doesn't appear while herdr is still being
    // looked for.
    if (report && input.offersSkip)
        state.skipHint = "Does herdr run only on other machines? Press Skip, then add them in Velquin's settings.";
    return state;
}

} // namespace velquin
