// The agent hookups step's builder: the card for every state of the pi extension (the write
// failure with its manual command among them) and the rows of herdr's integrations.

#include "StepStateTestValues.h"

#include "VelquinApp/Onboarding/HookupsStepState.h"
#include "VelquinApp/Onboarding/ManualCopyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velquin {
namespace {

using namespace test;
using Kind = PiExtensionInstalling::Status::Kind;
using Card = ExtensionCardContent::Kind;
using testing::ElementsAre;

// Each test makes an extension status, wraps it in a HookupsStepInput and checks the state that
// hookupsStepState returns: header, extension card and integration rows. The helper status() picks
// the path that fits the kind, and input() adds the installer's plan or leaves it out, which
// decides whether sizes and the hash have real values. To keep expectations short, controls() and
// integrationLines() flatten buttons and rows into lines of text. The manual copy command is also
// tested directly, since its quoting has to hold for paths the card tests do not use.
const std::string ourFile = "/home/ada/.pi/agent/extensions/velquin-signal.ts";

// Gives a path to the three kinds that describe a file on disk; notInstalled and piMissing leave
// it at its default.
PiExtensionInstalling::Status status(Kind kind)
{
    PiExtensionInstalling::Status s;
    s.kind = kind;
    if (kind == Kind::installed || kind == Kind::different)
        s.path = ourFile;
    // The harness file has another name, with "pi-" in front, so it can lie in the same folder as
    // the app's own copy. The harness test depends on that for its second copy.
    if (kind == Kind::harness)
        s.path = "/home/ada/.pi/agent/extensions/pi-velquin-signal.ts";
    return s;
}

// Passing false stands for an app without an installer: plan and bundled path stay at their
// defaults, and the builder has to manage without them.
HookupsStepInput input(PiExtensionInstalling::Status extension, bool hasInstaller = true)
{
    HookupsStepInput in;
    in.status = std::move(extension);
    in.hasInstaller = hasInstaller;
    if (hasInstaller) {
        // The size 4213 shows as "4.2 KB", which tells that a KB is 1000 bytes here; dividing by
        // 1024 would give 4.1. Of the hash the card shows the first twelve characters.
        in.plan = {ourFile, 4213, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"};
        // The space in the folder name is needed: it makes the write failure test fail if the
        // command leaves the path unquoted.
        in.bundledPath = "/opt/Velquin Dev/share/velquin/velquin-signal.ts";
    }
    in.abbreviatingHome = &homeShortened;
    // Ignores its argument, so the expected date does not depend on the time zone or locale of the
    // machine.
    in.dayText = [](TimePoint) { return std::string("5 Mar"); };
    return in;
}

// Turns each control into one line that starts with its kind, so a test can compare a whole button
// row, order included. The switch has no default branch; a kind without a case would add no line
// and go unnoticed until a length check fails.
std::vector<std::string> controls(const std::vector<StepControl> &list)
{
    std::vector<std::string> lines;
    for (const StepControl &control : list) {
        switch (control.kind) {
        case StepControl::Kind::button:
            // The "as" part appears when a control replaces the action's usual label, as in
            // "button Remove as Remove velquin-signal.ts".
            lines.push_back("button " + std::string(OnboardingActions::label(control.action)) +
                            (control.label ? " as " + *control.label : std::string()));
            break;
        case StepControl::Kind::hint: lines.push_back("hint " + control.text); break;
        case StepControl::Kind::code: lines.push_back("code " + control.text); break;
        case StepControl::Kind::launchSwitch: lines.push_back(control.on ? "switch on" : "switch off"); break;
        }
    }
    return lines;
}

// A missing pi changes the lede, which then says there is nothing to install.
TEST(HookupsStepStateTest, TheHeaderNamesTheStepAndSaysWhenPiIsMissing)
{
    const HookupsStepState installed = hookupsStepState(input(status(Kind::installed)));
    EXPECT_EQ(installed.header.eyebrow, "Step 2 of 5");
    EXPECT_EQ(installed.header.tag, "Only for pi users");
    EXPECT_FALSE(installed.header.required);
    EXPECT_EQ(installed.header.title, "Connect your agents.");
    EXPECT_EQ(installed.header.lede, "pi needs one small extension so its questions reach the vadoz. claude and codex "
                                     "need nothing from Velquin.");
    EXPECT_EQ(
        hookupsStepState(input(status(Kind::piMissing))).header.lede,
        "pi is not on this computer, so there is nothing to install. claude and codex need nothing from Velquin.");
}

// An error on a missing file turns the card into a failure card with a command to copy. The text
// starts with the target path, then gives the reason.
TEST(HookupsStepStateTest, AWriteFailureShowsTheReasonAndTheCommandToRunByHand)
{
    struct Case {
        std::string error;
        std::string text;
    };
    // An error that contains "permission denied" anywhere is cut down to those words and gains the
    // sentence about the folder, so the path in the first case is not shown twice. Other errors
    // appear as they came. The match is case-sensitive: "Permission Denied" passes through without
    // the folder sentence.
    const std::vector<Case> cases{
        {ourFile + ": permission denied",
         "~/.pi/agent/extensions/velquin-signal.ts: permission denied. The folder is not writable for you. Run this "
         "yourself, or skip:"},
        {"mkdir: read-only file system (permission denied, errno 13)",
         "~/.pi/agent/extensions/velquin-signal.ts: permission denied. The folder is not writable for you. Run this "
         "yourself, or skip:"},
        {"No space left on device",
         "~/.pi/agent/extensions/velquin-signal.ts: No space left on device. Run this yourself, or skip:"},
        {"Permission Denied",
         "~/.pi/agent/extensions/velquin-signal.ts: Permission Denied. Run this yourself, or skip:"},
    };
    for (const Case &c : cases) {
        HookupsStepInput in = input(status(Kind::notInstalled));
        in.error = c.error;
        const ExtensionCardContent card = hookupsStepState(in).card;
        EXPECT_EQ(card.kind, Card::writeFailure) << c.error;
        EXPECT_EQ(card.tone, OBTone::bad);
        EXPECT_EQ(card.title, "Could not write the extension");
        EXPECT_EQ(card.badge, (StepBadgeContent{"nothing changed", OBBadgeKind::warn}));
        EXPECT_EQ(card.text, c.text);
        // The source is in single quotes because of its space, while the target stays bare, since
        // a shell does not expand ~ inside quotes.
        EXPECT_EQ(card.command, "cp '/opt/Velquin Dev/share/velquin/velquin-signal.ts' ~/.pi/agent/extensions/");
    }
}

// Inside single quotes a shell leaves $HOME and backticks alone, so only the quote character
// itself needs care. For "it's" the command closes the quote, adds an escaped one and opens a new
// one, giving 'it'\''s'. The doubled backslash in the expected text is C++ escaping for a single
// one.
TEST(HookupsStepStateTest, TheManualCommandKeepsAnyPathOneShellWordOnOneLine)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/usr/share/velquin/velquin-signal.ts", "cp '/usr/share/velquin/velquin-signal.ts' ~/.pi/agent/extensions/"},
        {"/opt/it's $HOME/`x`/velquin-signal.ts",
         "cp '/opt/it'\\''s $HOME/`x`/velquin-signal.ts' ~/.pi/agent/extensions/"},
    };
    for (const auto &[path, command] : cases) {
        EXPECT_EQ(manualCopyCommand(path), command);
        // A line break in the pasted command could make a terminal run the first half at once.
        EXPECT_EQ(manualCopyCommand(path).find('\n'), std::string::npos);
    }
}

// A leftover error must not hide the card of a file that is there, or of a missing pi. Without an
// installer nothing could have been written, so the plain notInstalled card stays.
TEST(HookupsStepStateTest, AnErrorCountsOnlyForAMissingFileWithAnInstaller)
{
    for (Kind kind : {Kind::installed, Kind::harness, Kind::different, Kind::piMissing}) {
        HookupsStepInput in = input(status(kind));
        in.error = "anything";
        EXPECT_NE(hookupsStepState(in).card.kind, Card::writeFailure) << static_cast<int>(kind);
    }
    HookupsStepInput without = input(status(Kind::notInstalled), false);
    without.error = "anything";
    EXPECT_EQ(hookupsStepState(without).card.kind, Card::notInstalled);
}

TEST(HookupsStepStateTest, TheInstalledAndMissingBlocksSayWhatTheFileDoes)
{
    const std::optional<PermissionContent> installed = hookupsStepState(input(status(Kind::installed))).card.permission;
    // Ends the test when the block is absent, because the lines below dereference the optional.
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->name, "pi \u00b7 velquin-signal extension");
    EXPECT_EQ(installed->location, "~/.pi/agent/extensions/velquin-signal.ts");
    EXPECT_EQ(installed->badge, (StepBadgeContent{"Installed", OBBadgeKind::on}));
    EXPECT_EQ(installed->lets, "See a pi question the moment pi asks it, with its options and the RECOMMENDED one.");
    EXPECT_EQ(installed->cannot, "Run commands, change pi settings, or read other extensions. It writes only "
                                 "~/.pi/agent/velquin/asks/ (mode 600).");
    EXPECT_EQ(installed->turnOff, "Press Remove here, or delete the file. pi reloads extensions on its next start.");
    EXPECT_EQ(installed->without, "Restart running pi sessions to load it. New ones load it on start.");
    // The twelve characters are the start of the plan's hash, not a hash of the file at the shown
    // path.
    EXPECT_THAT(controls(installed->actions), ElementsAre("code sha256 0123456789ab", "button Remove"));

    const std::optional<PermissionContent> missing =
        hookupsStepState(input(status(Kind::notInstalled))).card.permission;
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->badge, (StepBadgeContent{"1 file \u00b7 4.2 KB", OBBadgeKind::optional}));
    EXPECT_EQ(missing->without, "Without it, pi asks still show after 30 s, from herdr's blocked status.");
    // What the extension lets the user do reads the same before and after installing; badge,
    // buttons and the "without" line are what differ.
    EXPECT_EQ(missing->lets, installed->lets);
    EXPECT_THAT(controls(missing->actions), ElementsAre("button View source", "button Install extension"));
}

// Without a plan the builder falls back to the usual target path, and the size reads 0.0 KB
// instead of failing.
TEST(HookupsStepStateTest, WithoutAnInstallerTheFixedPathAndZeroSizesShow)
{
    const ExtensionCardContent missing = hookupsStepState(input(status(Kind::notInstalled), false)).card;
    EXPECT_EQ(missing.permission->location, "~/.pi/agent/extensions/velquin-signal.ts");
    EXPECT_EQ(missing.permission->badge.text, "1 file \u00b7 0.0 KB");
    PiExtensionInstalling::Status there = status(Kind::installed);
    // A path unlike the usual one proves that the installed block does not take its location from
    // the status.
    there.path = "/elsewhere/velquin-signal.ts";
    const ExtensionCardContent installed = hookupsStepState(input(there, false)).card;
    EXPECT_EQ(installed.permission->location, "~/.pi/agent/extensions/velquin-signal.ts");
    EXPECT_EQ(installed.permission->actions.at(0).text, "sha256 ");
}

TEST(HookupsStepStateTest, TheHarnessCardNamesTheLinkAndTheSecondCopy)
{
    // Starts with neither a resolved path nor a second copy, which gives the calm form of the
    // card: no warning and no buttons.
    PiExtensionInstalling::Status harness = status(Kind::harness);
    const ExtensionCardContent alone = hookupsStepState(input(harness)).card;
    EXPECT_EQ(alone.tone, OBTone::ok);
    EXPECT_EQ(alone.title, "pi \u00b7 velquin-signal extension");
    EXPECT_EQ(alone.badge, (StepBadgeContent{"Active", OBBadgeKind::on}));
    EXPECT_EQ(alone.text, "~/.pi/agent/extensions/pi-velquin-signal.ts is already active. It came from your own pi "
                          "setup (Brenlow), not from Velquin, so nothing is installed.");
    EXPECT_EQ(alone.warning, std::nullopt);
    EXPECT_TRUE(alone.buttons.empty());

    // The resolved path adds the "linked from" part of the sentence, shortened like other paths.
    harness.resolvedPath = "/home/ada/brenlow/ext/velquin-signal.ts";
    // The extra copy brings the warning and a Remove button. Its label names velquin-signal.ts, so
    // it cannot be taken for removing the harness file.
    harness.alsoAppCopy = true;
    const ExtensionCardContent twice = hookupsStepState(input(harness)).card;
    EXPECT_EQ(twice.tone, OBTone::amber);
    EXPECT_EQ(twice.text, "~/.pi/agent/extensions/pi-velquin-signal.ts is already active, linked from "
                          "~/brenlow/ext/velquin-signal.ts. It came from your own pi setup (Brenlow), not from "
                          "Velquin, so nothing is installed.");
    EXPECT_EQ(
        twice.warning,
        "A second copy, velquin-signal.ts, is also there. Two copies show every ask twice; remove the extra one.");
    EXPECT_THAT(controls(twice.buttons), ElementsAre("button Remove as Remove velquin-signal.ts"));
}

// The date is shown when the status has one, and the three buttons stay the same in all cases.
TEST(HookupsStepStateTest, TheDifferentFileCardComparesSizesAndOffersThreeAnswers)
{
    struct Case {
        std::int64_t size;
        bool dated;
        bool hasInstaller;
        std::string text;
    };
    // Sizes round to one decimal: 3900 gives 3.9 KB and 999 gives 1.0 KB. The third case has no
    // installer, so the app's own size shows as 0.0 KB as well.
    const std::vector<Case> cases{
        {3900, true, true,
         "~/.pi/agent/extensions/velquin-signal.ts differs from the copy in this app (yours: 3.9 KB, changed 5 Mar; "
         "ours: 4.2 KB). Velquin did not change it."},
        {3900, false, true,
         "~/.pi/agent/extensions/velquin-signal.ts differs from the copy in this app (yours: 3.9 KB; ours: 4.2 KB). "
         "Velquin did not change it."},
        {0, false, false,
         "~/.pi/agent/extensions/velquin-signal.ts differs from the copy in this app (yours: 0.0 KB; ours: 0.0 KB). "
         "Velquin did not change it."},
        {999, false, true,
         "~/.pi/agent/extensions/velquin-signal.ts differs from the copy in this app (yours: 1.0 KB; ours: 4.2 KB). "
         "Velquin did not change it."},
    };
    for (const Case &c : cases) {
        PiExtensionInstalling::Status different = status(Kind::different);
        different.size = c.size;
        // Just the presence of a time counts, since the dayText callback answers "5 Mar" for any
        // value.
        if (c.dated)
            different.modified = TimePoint{};
        const ExtensionCardContent card = hookupsStepState(input(different, c.hasInstaller)).card;
        EXPECT_EQ(card.tone, OBTone::amber);
        EXPECT_EQ(card.title, "A different velquin-signal.ts is already there");
        EXPECT_EQ(card.badge, (StepBadgeContent{"kept", OBBadgeKind::amber}));
        EXPECT_EQ(card.text, c.text);
        EXPECT_THAT(controls(card.buttons),
                    ElementsAre("button Show difference", "button Replace (backup kept)", "button Keep mine"));
        // The last button, "Keep mine", is the highlighted one, so the prominent answer is the one
        // that leaves the user's file alone.
        EXPECT_EQ(card.buttons.back().buttonKind, OBButtonKind::primary);
    }
}

// The plain tone and the "not found" badge present a missing pi as a normal state, not as an
// error.
TEST(HookupsStepStateTest, WithoutPiTheCardSaysSo)
{
    const ExtensionCardContent card = hookupsStepState(input(status(Kind::piMissing))).card;
    EXPECT_EQ(card.tone, OBTone::plain);
    EXPECT_EQ(card.title, "pi");
    EXPECT_EQ(card.badge, (StepBadgeContent{"not found", OBBadgeKind::never}));
    EXPECT_EQ(card.text,
              "No ~/.pi/agent folder. If you install pi later, open Setup & permissions to add the extension.");
}

// Builds the step with the given reports and writes each row as "title / subtitle", followed by
// its badge and code if it has them.
std::vector<std::string> integrationLines(const std::vector<HerdrIntegrationReport> &reports,
                                          std::optional<std::string> failure = std::nullopt)
{
    HookupsStepInput in = input(status(Kind::installed));
    in.integrations = reports;
    in.integrationsFailure = std::move(failure);
    std::vector<std::string> lines;
    for (const IntegrationRowContent &row : hookupsStepState(in).integrations) {
        // The parentheses around the conditional matter: + binds tighter than ?:, so without them
        // a dimmed row would yield "(dim) " and lose its title and subtitle.
        std::string line = (row.dimTitle ? "(dim) " : "") + row.title + " / " + row.subtitle;
        if (row.badge)
            line += " / badge " + row.badge->text;
        if (row.code)
            line += " / code " + *row.code;
        lines.push_back(line);
    }
    return lines;
}

// Integrations that are not installed share one dimmed row at the end, with no command to run; the
// others keep the order of the reports.
TEST(HookupsStepStateTest, IntegrationsKeepTheirOrderAndGatherTheMissingOnesLast)
{
    using State = HerdrIntegrationReport::State;
    // An empty list says whether herdr answered with none or its command could not tell.
    EXPECT_THAT(integrationLines({}), ElementsAre("claude, codex / herdr reports no integrations"));
    // The failure text takes the place of "reports no integrations", so a command that could not
    // run is not mistaken for an empty answer.
    EXPECT_THAT(integrationLines({}, "Couldn't find the herdr command. Check that it is installed."),
                ElementsAre("claude, codex / herdr's integrations could not be listed: Couldn't find the herdr "
                            "command. Check that it is installed."));
    EXPECT_THAT(
        integrationLines({{"amp", State::notInstalled, "not installed"}, {"pi", State::notInstalled, "not installed"}}),
        ElementsAre("(dim) amp, pi / not installed \u00b7 optional"));
    // "amp" and "pi" stand at both ends of the list and still join in the last row. A current hook
    // gets a fixed subtitle and a badge, while outdated and unknown ones keep herdr's own words
    // and add the install command with their name.
    EXPECT_THAT(integrationLines({{"amp", State::notInstalled, "not installed"},
                                  {"claude", State::current, "hook current"},
                                  {"codex", State::outdated, "hook v1, v3 available"},
                                  {"droid", State::unknown, "something odd"},
                                  {"pi", State::notInstalled, "not installed"}}),
                ElementsAre("claude / herdr status hook / badge Current",
                            "codex / hook v1, v3 available / code herdr integration install codex",
                            "droid / something odd / code herdr integration install droid",
                            "(dim) amp, pi / not installed \u00b7 optional"));
    EXPECT_EQ(hookupsStepState(input(status(Kind::installed))).integrationsHeading,
              "herdr integrations \u00b7 installed by herdr, not by Velquin");
}

} // namespace
} // namespace velquin
