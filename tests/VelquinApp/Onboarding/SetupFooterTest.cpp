// The setup window's footer rows: which buttons, hints and spacers each step shows in each state.

#include "VelquinApp/Onboarding/SetupFooter.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Outcome = HerdrSetupReport::Outcome;
using ExtensionKind = PiExtensionInstalling::Status::Kind;
using Authorization = AgentNotificationAuthorization;

// A row as one line, leading to trailing: "ghost Skip setup | ~ | hint ... | primary Set up".
std::string describe(const SetupFooterRow &row)
{
    // The variant is tried as a button, a hint and a progress item in turn. What is left is
    // written as "~", the spacer, so an item kind added later would also read as "~" until it gets
    // a branch here.
    std::string text;
    for (const SetupFooterItem &item : row) {
        // The separator goes in front of an item, not after it, so a row has no trailing bar and
        // an empty row gives an empty string. This works because each branch below adds some text.
        if (!text.empty())
            text += " | ";
        if (const auto *button = std::get_if<OBButtonState>(&item)) {
            // A kind that is neither primary nor ghost reads as "normal".
            const char *kind = button->kind == OBButtonKind::primary ? "primary "
                               : button->kind == OBButtonKind::ghost ? "ghost "
                                                                     : "normal ";
            text += kind + button->title() + (button->disabled ? " (disabled)" : "");
            // These two checks run on each button of each row described, so the tables below cover
            // size and label without naming them. They are EXPECTs, so a failure is reported and
            // the text is still built for the comparison.
            EXPECT_FALSE(button->small) << "footer buttons are full size";
            EXPECT_FALSE(button->label) << "footer buttons show their action's label";
        } else if (const auto *hint = std::get_if<SetupFooterHint>(&item)) {
            text += "hint " + hint->text;
        } else if (const auto *progress = std::get_if<SetupFooterProgress>(&item)) {
            text += "spinner " + progress->text;
        } else {
            text += "~";
        }
    }
    return text;
}

// Makes a finished check from a report in which just the outcome is set. The other fields keep
// their defaults, so the rows expected below depend on the outcome alone.
HerdrCheckPhase checked(Outcome outcome)
{
    HerdrSetupReport report;
    report.outcome = outcome;
    return HerdrCheckPhase::checked(report);
}

TEST(SetupFooterTest, WelcomeOffersSkipSetupAndSetUpAroundTheNoPermissionsHint)
{
    EXPECT_EQ(describe(SetupFooter::welcome()),
              "ghost Skip setup | ~ | hint Permissions needed to start: none | primary Set up");
    EXPECT_EQ(describe(SetupFooter::login()), "~ | primary Continue");
}

// The row is tested as a function of two inputs, the check phase and whether a skip is offered. A
// check that has not finished shows a spinner where the button would be. Ready and choose sessions
// both continue, and the three failing outcomes lead to another check.
TEST(SetupFooterTest, TheHerdrStepWaitsForItsCheckThenContinuesOrChecksAgain)
{
    struct Case {
        const char *name;
        HerdrCheckPhase check;
        bool offersSkip;
        std::string row;
    };
    // The part shared by the rows, ending in a separator so that a button or spinner can be
    // appended directly. "Skip" goes in front of it, which puts it at the leading end of the row.
    const std::string hint = "hint Reads only. Nothing in herdr changes. | ~ | ";
    // "Too old" appears with both values of offersSkip, to show that the flag adds the ghost
    // button and leaves the primary one as it is.
    const Case cases[] = {
        {"idle", HerdrCheckPhase::idle(), false, hint + "spinner checking"},
        {"checking", HerdrCheckPhase::checking(), false, hint + "spinner checking"},
        {"ready", checked(Outcome::ready), false, hint + "primary Continue"},
        {"choose sessions", checked(Outcome::chooseSessions), false, hint + "primary Continue"},
        {"not installed", checked(Outcome::notInstalled), true, "ghost Skip | " + hint + "primary Check again"},
        {"not running", checked(Outcome::notRunning), true, "ghost Skip | " + hint + "primary Check again"},
        {"too old", checked(Outcome::tooOld), true, "ghost Skip | " + hint + "primary Check again"},
        {"too old, no skip offered", checked(Outcome::tooOld), false, hint + "primary Check again"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(SetupFooter::herdr(c.check, c.offersSkip)), c.row) << c.name;
}

// Continue is enabled for authorized and for denied, since a refusal is an answer too. It stays
// disabled for unknown and notDetermined.
TEST(SetupFooterTest, NotificationsContinueOnlyOnceTheDesktopHasAnswered)
{
    struct Case {
        bool asking;
        Authorization authorization;
        bool serviceMissing;
        std::string row;
    };
    const std::string ask = "hint Velquin turns notifications on only when you press Allow. | ~ | ";
    const std::string answered = "hint You can change this at any time. | ~ | primary Continue";
    const std::string missing = "hint No notification service answers. Not now passes this step. | ~ | ";
    // The order of precedence is part of what is tested. While asking is true the "press Allow"
    // row wins, even over an authorization already given (second case) or a missing service (last
    // case). The missing service hint needs asking to be false.
    const Case cases[] = {
        {true, Authorization::unknown, false, ask + "primary Continue (disabled)"},
        {true, Authorization::authorized, false, ask + "primary Continue (disabled)"},
        {false, Authorization::authorized, false, answered},
        {false, Authorization::denied, false, answered},
        {false, Authorization::unknown, false, ask + "primary Continue (disabled)"},
        {false, Authorization::notDetermined, false, ask + "primary Continue (disabled)"},
        {false, Authorization::unknown, true, missing + "primary Continue (disabled)"},
        {true, Authorization::unknown, true, ask + "primary Continue (disabled)"},
    };
    // These cases have no name, so the three inputs are printed on failure. The authorization is
    // cast because a scoped enum has no stream output of its own.
    for (const Case &c : cases)
        EXPECT_EQ(describe(SetupFooter::notifications(c.asking, c.authorization, c.serviceMissing)), c.row)
            << c.asking << " " << static_cast<int>(c.authorization) << " " << c.serviceMissing;
}

// An error from the last install outranks the kind on disk: the same notInstalled gives a disabled
// Continue without an error and "Try again" with one. The different row ends in its spacer, with
// no button in the footer, while harness and piMissing can continue.
TEST(SetupFooterTest, TheHookupsRowFollowsTheExtensionOnDisk)
{
    struct Case {
        const char *name;
        ExtensionKind kind;
        std::optional<std::string> error;
        std::int64_t bytes;
        std::string row;
    };
    // The byte count matters just in the installed rows. There 3456 bytes read as 3.5 KB, and a
    // count of 0 still gives the full sentence, with 0.0 KB.
    const Case cases[] = {
        {"failed install", ExtensionKind::notInstalled, "The folder is read-only.", 0,
         "ghost Skip | ~ | primary Try again"},
        {"not installed", ExtensionKind::notInstalled, std::nullopt, 0, "ghost Skip | ~ | primary Continue (disabled)"},
        {"installed", ExtensionKind::installed, std::nullopt, 3456,
         "hint Wrote 1 file: velquin-signal.ts (3.5 KB). Nothing else changed. | ~ | primary Continue"},
        {"installed without an installer", ExtensionKind::installed, std::nullopt, 0,
         "hint Wrote 1 file: velquin-signal.ts (0.0 KB). Nothing else changed. | ~ | primary Continue"},
        {"different", ExtensionKind::different, std::nullopt, 0,
         "hint Replace saves yours as velquin-signal.ts.bak first. | ~"},
        {"harness", ExtensionKind::harness, std::nullopt, 0, "~ | primary Continue"},
        {"pi missing", ExtensionKind::piMissing, std::nullopt, 0, "~ | primary Continue"},
    };
    for (const Case &c : cases) {
        PiExtensionInstalling::Status status;
        status.kind = c.kind;
        EXPECT_EQ(describe(SetupFooter::hookups(status, c.error, c.bytes)), c.row) << c.name;
    }
}

TEST(SetupFooterTest, TheWrittenSizeIsThousandsOfBytesWithOneDecimal)
{
    struct Case {
        std::int64_t bytes;
        const char *size;
    };
    for (const Case &c : {Case{0, "0.0 KB"}, Case{999, "1.0 KB"}, Case{1024, "1.0 KB"}, Case{3456, "3.5 KB"},
                          Case{12049, "12.0 KB"}, Case{1234567, "1234.6 KB"}})
        EXPECT_EQ(SetupFooter::writtenFileText(c.bytes),
                  std::string("Wrote 1 file: velquin-signal.ts (") + c.size + "). Nothing else changed.");
}

// The desktop's locale may write a decimal comma; the footer says the size as the card beside it
// does, with a point.
TEST(SetupFooterTest, TheWrittenSizeReadsAsTheCardsWhateverTheLocale)
{
    // Copied into a string, because the buffer setlocale returns may be overwritten by the calls
    // below, and the name is needed to restore the locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const char *comma = nullptr;
    // The same locale goes by different spellings on different systems, so the first one that is
    // installed is taken. A setlocale call that fails returns null and changes nothing, so the
    // skip below leaves the locale as it was.
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_ALL, name)) {
            comma = name;
            break;
        }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Both texts are made while the comma locale is in force, and the locale is put back before
    // anything is compared. It belongs to the whole process, so leaving it set would reach the
    // tests that run after this one.
    const std::string written = SetupFooter::writtenFileText(3456);
    const std::string card = StepTexts::kilobytes(3456);
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(written, "Wrote 1 file: velquin-signal.ts (3.5 KB). Nothing else changed.") << comma;
    EXPECT_EQ(card, "3.5 KB") << comma;
}

// Waiting has no button, just a hint, because the answer is given outside this window. After a
// failure the ghost button reads "Finish" and not "Skip", and the two failures tested give the
// same row, so the reason does not show in the footer.
TEST(SetupFooterTest, TheTestAlertRowFollowsTheSelfTestPhase)
{
    struct Case {
        const char *name;
        SelfTestPhase phase;
        std::string row;
    };
    const Case cases[] = {
        {"idle", SelfTestPhase::idle(), "ghost Skip | ~ | primary Send a test alert"},
        {"opening", SelfTestPhase::opening(), "ghost Skip | ~ | primary Send a test alert (disabled)"},
        {"waiting",
         SelfTestPhase::waiting(SelfTest::Launch{"t1", "p1", "/tmp/r.json"}, "local:default", TimePoint{}, std::nullopt,
                                false),
         "hint Nothing is sent until you answer. | ~"},
        {"answered", SelfTestPhase::answered(SelfTest::Result{0, "It works", false}, 1.5),
         "hint Setup is complete. Reopen it from the tray menu: Setup & permissions\u2026 | ~ | primary Finish"},
        {"timed out", SelfTestPhase::failed(SelfTestFailure::timedOut()), "ghost Finish | ~ | primary Try again"},
        {"open failed", SelfTestPhase::failed(SelfTestFailure::openFailed("tab.create \u2192 refused")),
         "ghost Finish | ~ | primary Try again"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(describe(SetupFooter::testAlert(c.phase)), c.row) << c.name;
}

// The default button is looked up in a built row, and the result is empty when that row has no
// enabled primary button. Both ways to get there are tested: a primary button that is disabled,
// and a row with a spinner and no button.
TEST(SetupFooterTest, ReturnPressesTheEnabledPrimaryButtonOnly)
{
    EXPECT_EQ(SetupFooter::defaultButton(SetupFooter::welcome())->action, OnboardingAction::setUp);
    EXPECT_FALSE(SetupFooter::defaultButton(SetupFooter::notifications(false, Authorization::unknown, false)))
        << "a disabled Continue is no default";
    EXPECT_FALSE(SetupFooter::defaultButton(SetupFooter::herdr(HerdrCheckPhase::checking(), false)));
    // This row holds two enabled buttons with the ghost one first, so taking the first enabled
    // button would give Finish.
    EXPECT_EQ(
        SetupFooter::defaultButton(SetupFooter::testAlert(SelfTestPhase::failed(SelfTestFailure::timedOut())))->action,
        OnboardingAction::tryAgain)
        << "the ghost Finish is not the default";
}

} // namespace
} // namespace velquin
