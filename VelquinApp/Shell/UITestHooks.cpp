/*
 * Turns the UI-automation hooks on when the environment asks for it and carries out the driver's
 * text commands against the view model, the settings and the setup windows. make() settles where
 * the socket and the dump go, checks their folders, builds the hooks object and then opens the
 * channel, whose handler calls perform(). perform() looks the word up in a table of rows, runs the
 * matching function and, depending on the row, writes the JSON dump before the answer goes back.
 * Picture commands place their files under the dump's folder. The hot keys and the setup
 * controller arrive after construction, so commands that need them answer with a sentence until
 * then.
 */
#include "VelquinApp/Shell/UITestHooks.h"

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/FakeNotificationAuthorizer.h"
#include "VelquinApp/Onboarding/OnboardingAction.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowController.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/SettingsView.h"
#include "VelquinApp/Shell/UITestArguments.h"
#include "VelquinApp/Shell/UITestChannel.h"
#include "VelquinApp/Shell/UITestMenuState.h"
#include "VelquinApp/Shell/UITestOnboardingState.h"
#include "VelquinApp/Shell/UITestPictures.h"
#include "VelquinApp/Shell/UITestSessionsState.h"
#include "VelquinApp/Shell/UITestState.h"
#include "VelquinApp/Shell/UITestWindowState.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <system_error>

namespace velquin {

namespace {

constexpr std::string_view hooksVariable = "VELQUIN_PI_UI_HOOKS";
constexpr std::string_view headlessVariable = "VELQUIN_PI_UI_HEADLESS";
constexpr std::string_view channelVariable = "VELQUIN_PI_UI_CHANNEL";
constexpr std::string_view dumpVariable = "VELQUIN_PI_UI_DUMP";
constexpr std::string_view fakeNotificationsVariable = "VELQUIN_PI_FAKE_NOTIFICATIONS";

// Keeps "not set" apart from "set to nothing": a variable holding an empty string comes back as
// "", not as none. The path functions below rely on this, so an empty path is reported by make()
// and does not silently become the default.
std::optional<std::string> variable(const SocketPath::Environment &environment, std::string_view name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

// Works out the folder's name; make() passes the same result to RuntimeFolder::ensure before
// anything is placed in it.
std::string privateRuntimeFolder(const SocketPath::Environment &environment)
{
    return RuntimeFolder::choose(variable(environment, "XDG_RUNTIME_DIR")).folder;
}

// The index of the selected prompt's first choice of `kind`.
std::optional<std::int64_t> firstChoice(const VadozViewModel &model, InteractionChoiceKind kind)
{
    // The index counts all the prompt's choices, not just those of the wanted kind, because it is
    // sent back to the model as a choice index. With a textEntry choice second and a submit choice
    // third, asking for submit gives 2.
    const std::optional<PaneInteractionState> state = model.selectedInteractionState();
    if (!state || !state->interaction)
        return std::nullopt;
    const std::vector<InteractionChoice> &choices = state->interaction->choices;
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (choices[index].kind == kind)
            return static_cast<std::int64_t>(index);
    }
    return std::nullopt;
}

// Goes to standard error since there is no channel yet to answer on; make() returns null right
// after each call, and the caller gets no hooks.
void sayDisabled(const std::string &reason)
{
    std::cerr << "velquin: UI-automation hooks disabled: " << reason << "\n";
}

// Commands answer what the card draws, exactly as a click on it does.
DrawnPrompt drawn(const VadozViewModel &model) { return model.drawnPrompt().value_or(DrawnPrompt{}); }

} // namespace

// One command: its word, what it does, and whether the dump follows (the picture commands write
// their own when they get as far as a picture). A command that cannot act says why in a sentence,
// which the driver receives as the command's error.

struct UITestHooks::Row {
    // A view of the string literal in the table, so the text outlives each lookup.
    std::string_view word;
    // A plain function pointer: the table's lambdas can capture nothing and reach everything
    // through these three parameters.
    Refusal (*run)(UITestHooks &hooks, VadozViewModel &model, const std::string &argument);
    bool dumpAfter;
};

namespace {

using Refusal = std::optional<std::string>;

// Sentences shared by several commands. Returning one copies it into the optional that becomes the
// command's error.
const std::string noSettings = "Velquin has no preferences in this run.";
const std::string notANumber = "The argument is not a whole number in range.";
const std::string notAnAgent = "The argument must be a session id and a pane id.";
const std::string noShortcut = "There is no shortcut with that id.";

Refusal withSettings(VadozViewModel &model, const std::function<void(Settings &)> &act)
{
    // Asks the model for its settings on each command, so the pointer is not kept between
    // commands. `act` runs at most once and before this returns, which is why callers may capture
    // their locals by reference.
    Settings *settings = model.settings();
    if (!settings)
        return noSettings;
    act(*settings);
    return std::nullopt;
}

Refusal withShortcut(VadozViewModel &model, const std::string &argument,
                     const std::function<void(Settings &, AppShortcutID)> &act)
{
    // The id is checked before the settings, so an unknown id is answered with noShortcut even in
    // a run without preferences.
    const std::optional<AppShortcutID> id = appShortcutIDFromRawValue(argument);
    if (!id)
        return noShortcut;
    return withSettings(model, [&](Settings &settings) { act(settings, *id); });
}

} // namespace

// Looked up in this order; the first equal word wins.
const UITestHooks::Row UITestHooks::rows[] = {
    {"click",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.toggle();
         return std::nullopt;
     },
     true},
    {"enter",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.answerRecommendedSelected(drawn(model));
         return std::nullopt;
     },
     true},
    {"choose",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         // Passed on as it is: the model's answer gate refuses an index the prompt does not have.
         const std::optional<std::int64_t> index = UITestArguments::integer<std::int64_t>(argument);
         // Text that gives no integer stops here; the model is not called and the row's dump still
         // follows.
         if (!index)
             return notANumber;
         model.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*index), drawn(model));
         return std::nullopt;
     },
     true},
    {"check",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         // "<index> on|off", as a click on a check box row of the card.
         const std::vector<std::string> words = UITestArguments::words(argument);
         // "2 on" splits into two words: row 2, switched on. "2" alone or "2 on now" is refused by
         // the count.
         if (words.size() != 2)
             return std::string("check takes a row number and on or off, as in \"2 on\".");
         const std::optional<std::int64_t> index = UITestArguments::integer<std::int64_t>(words[0]);
         if (!index)
             return notANumber;
         // The first word has been checked as a number, but the second is not refused here
         // whatever it says: isOn turns it into true or false.
         model.respondToSelectedInteraction(
             InteractionResponseIntent::setChoice(*index, UITestArguments::isOn(words[1])), drawn(model));
         return std::nullopt;
     },
     true},
    {"type-floor",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         model.setSelectedFloorConfirmation(argument);
         return std::nullopt;
     },
     true},
    {"approve",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.respondToSelectedInteraction(InteractionResponseIntent::approve(), drawn(model));
         return std::nullopt;
     },
     true},
    {"deny",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.denySelected(drawn(model));
         return std::nullopt;
     },
     true},
    {"text",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         // Sets the reply and sends nothing. A driver that wants to answer with typed text issues
         // this first and "send-text" afterwards, which reads the reply back from the model.
         model.setReplyText(argument);
         return std::nullopt;
     },
     true},
    {"keep-draft",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.confirmSelectedDraftReuse();
         return std::nullopt;
     },
     true},
    {"discard-draft",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.discardSelectedDraft();
         return std::nullopt;
     },
     true},
    {"send-text", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { return hooks.sendText(); }, true},
    {"escalation-answer",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         model.answerEscalation(argument, drawn(model));
         return std::nullopt;
     },
     true},
    {"reread",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.reReadSelected();
         return std::nullopt;
     },
     true},
    {"previous",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.respondToSelectedInteraction(InteractionResponseIntent::navigatePrevious(), drawn(model));
         return std::nullopt;
     },
     true},
    {"submit", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { return hooks.submit(); }, true},
    {"overview",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.showOverview();
         return std::nullopt;
     },
     true},
    {"collapse",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.collapse();
         return std::nullopt;
     },
     true},
    {"select",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         // Not const, unlike in "expand-root", because the reference is moved into selectPane.
         std::optional<AgentRef> agent = UITestArguments::agentRef(argument);
         if (!agent)
             return notAnAgent;
         model.selectPane(std::move(*agent));
         return std::nullopt;
     },
     true},
    {"expand-root",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         const std::optional<AgentRef> agent = UITestArguments::agentRef(argument);
         if (!agent)
             return notAnAgent;
         model.toggleRootExpansion(*agent);
         return std::nullopt;
     },
     true},
    {"toggle-stale",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         // A toggle: the result depends on the current value, so sending the command twice
         // restores the first state.
         model.setShowsStaleEscalations(!model.showsStaleEscalations());
         return std::nullopt;
     },
     true},
    {"snapshot",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { return hooks.snapshot(argument); },
     false},
    {"setup",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &) {
         // The inner function returns no refusal once the window call is made; a refusal can still
         // come from withOnboarding itself when there is no controller.
         return hooks.withOnboarding([](OnboardingWindowController &windows) -> Refusal {
             windows.showSetup();
             return std::nullopt;
         });
     },
     true},
    {"permissions",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &) {
         return hooks.withOnboarding([](OnboardingWindowController &windows) -> Refusal {
             windows.showPermissions();
             return std::nullopt;
         });
     },
     true},
    {"upgrade",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &) {
         return hooks.withOnboarding([](OnboardingWindowController &windows) -> Refusal {
             windows.showUpgradeNotice();
             return std::nullopt;
         });
     },
     true},
    {"press",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) {
         return hooks.withOnboarding([&argument](OnboardingWindowController &windows) -> Refusal {
             // The label is translated into an action and performed on the setup's model directly,
             // without going through a button widget.
             const std::optional<OnboardingAction> action = OnboardingActions::fromLabel(argument);
             if (!action)
                 return "No setup button is labelled \"" + argument + "\".";
             windows.model().perform(*action);
             return std::nullopt;
         });
     },
     true},
    {"hotkey-send",
     [](UITestHooks &, VadozViewModel &model, const std::string &) -> Refusal {
         model.performHotKey(AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended));
         return std::nullopt;
     },
     true},
    {"shortcut-assign",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) -> Refusal {
         // Kept modifiable because the shortcut is moved out of it below. The id is a separate
         // member, so moving the shortcut does not disturb it.
         std::optional<UITestArguments::ShortcutAssignment> assignment = UITestArguments::shortcutAssignment(argument);
         if (!assignment)
             return std::string("The argument must be a shortcut id, a key code, modifier flags and a key label.");
         // The refusal shows in the settings' shortcut feedback, which the dump carries.
         return withSettings(model, [&assignment](Settings &settings) {
             (void)settings.assign(std::move(assignment->shortcut), assignment->id);
         });
     },
     true},
    {"shortcut-disable",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         // The braces in this lambda discard any result of the call, so once the id and the
         // settings exist the command is answered as done.
         return withShortcut(model, argument, [](Settings &settings, AppShortcutID id) { settings.disable(id); });
     },
     true},
    {"shortcut-reset",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         return withShortcut(model, argument, [](Settings &settings, AppShortcutID id) { settings.resetShortcut(id); });
     },
     true},
    {"shortcuts-reset",
     [](UITestHooks &, VadozViewModel &model, const std::string &) {
         // Resets in three steps: the feedback, then the overrides as a whole, then the screen
         // saver shortcut, which is held apart from the overrides and needs its own call.
         return withSettings(model, [](Settings &settings) {
             settings.setShortcutFeedback(std::nullopt);
             settings.setShortcutOverrides({});
             settings.setScreenSaverShortcut(std::nullopt);
         });
     },
     true},
    {"shortcut-capture",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         return withSettings(model, [&argument](Settings &settings) {
             settings.setIsCapturingShortcut(UITestArguments::isOn(argument));
         });
     },
     true},
    {"shortcut-carbon",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { return hooks.pressAgentHotKey(argument); },
     true},
    {"notif-revoke", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { return hooks.revokeNotifications(); },
     true},
    {"update-checks",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) {
         // Uses the settings of the setup's model, not those of the view model as the other
         // settings commands do. Without a setup controller the answer is therefore the one about
         // setup windows, and noSettings comes only after that.
         return hooks.withOnboarding([&argument](OnboardingWindowController &windows) -> Refusal {
             Settings *settings = windows.model().settings();
             if (!settings)
                 return noSettings;
             settings->setAutomaticUpdateChecks(UITestArguments::isOn(argument));
             return std::nullopt;
         });
     },
     true},
    {"screensaver-extra",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         return withSettings(model, [&argument](Settings &settings) {
             settings.setScreenSaverExtraEnabled(UITestArguments::isOn(argument));
         });
     },
     true},
    {"window-snapshot",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { return hooks.windowSnapshot(argument); },
     false},
    {"snapshot-board",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { return hooks.snapshotBoard(argument); },
     false},
    {"snapshot-shortcuts",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { return hooks.snapshotShortcuts(argument); },
     true},
};

// --- switches and places -----------------------------------------------------------------------

bool UITestHooks::isEnabled(const SocketPath::Environment &environment)
{
    // Exactly "1" counts. An unset variable compares unequal to any text, and "true", "yes" or ""
    // leave the hooks off as well.
    return variable(environment, hooksVariable) == "1";
}

bool UITestHooks::isHeadless(const SocketPath::Environment &environment)
{
    // The headless variable has no effect by itself: with the hooks off this is false even when it
    // is set to "1".
    return isEnabled(environment) && variable(environment, headlessVariable) == "1";
}

std::string UITestHooks::channelPath(const SocketPath::Environment &environment)
{
    // A given path is returned as it stands, relative or empty; make() turns it into an absolute
    // one and checks it.
    if (std::optional<std::string> given = variable(environment, channelVariable))
        return *given;
    return privateRuntimeFolder(environment) + "/ui-hooks.sock";
}

// Follows the same rule as channelPath. When both variables are unset the dump and the socket
// share the private runtime folder, so one ensure call in make() serves both.
std::string UITestHooks::dumpPath(const SocketPath::Environment &environment)
{
    if (std::optional<std::string> given = variable(environment, dumpVariable))
        return *given;
    return privateRuntimeFolder(environment) + "/velquin-pi-ui.json";
}

// Gives none when the folder is a real directory of the effective user with mode 0700, otherwise a
// phrase that make() appends to its message. The examination goes through one open descriptor, so
// all the checks concern the same directory even if the name is changed meanwhile.
std::optional<std::string> UITestHooks::folderProblem(const std::filesystem::path &folder)
{
    const std::string shown = "\"" + folder.string() + "\"";
    // Opened without following a link, and checked through that descriptor.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW and O_DIRECTORY make a link or a plain file as the last part of the path fail
    // with one of these two codes. Links earlier in the path are still followed by the system.
    if (descriptor < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return "the folder " + shown + " is a link or no folder";
        return "cannot open the folder " + shown + ": " + std::strerror(errno);
    }
    struct stat status {};
    const int statResult = ::fstat(descriptor, &status);
    // Saved before close(), which may overwrite errno and would make the message name the wrong
    // cause.
    const int statError = errno;
    ::close(descriptor);
    if (statResult != 0)
        return "cannot examine the folder " + shown + ": " + std::strerror(statError);
    // Compared with the effective user, the identity under which the process creates its files.
    if (status.st_uid != ::geteuid())
        return "the folder " + shown + " belongs to another user";
    // Just the nine permission bits are compared, so the file type and the sticky or set-id bits
    // play no part. The match is exact: 0750 is refused for being too open, and 0500 is refused
    // too.
    if ((status.st_mode & 0777) != 0700) {
        // Four octal digits and the ending zero take five bytes, since the masked value is at most
        // 0777.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 0777));
        return "the folder " + shown + " has mode " + mode + ", not 0700";
    }
    return std::nullopt;
}

// Turns a picture command's argument into an absolute path below the dump folder, or none. For the
// folder /run/demo, "shots/one.png" gives /run/demo/shots/one.png, and an absolute argument is
// accepted when it lies below the same folder.
std::optional<std::filesystem::path> UITestHooks::picturePath(std::string_view argument,
                                                              const std::filesystem::path &dumpFolder)
{
    if (argument.empty())
        return std::nullopt;
    const std::filesystem::path given{std::string(argument)};
    // Checked on the raw argument, because normalising removes "name/.." pairs and the test would
    // then miss them. The rule is strict: "a/../b.png" is refused although it would end inside the
    // folder.
    for (const std::filesystem::path &part : given) {
        if (part == "..")
            return std::nullopt;
    }
    const std::filesystem::path folder = dumpFolder.lexically_normal();
    const std::filesystem::path path = (given.is_absolute() ? given : folder / given).lexically_normal();
    // Refuses an argument that ends in a slash, such as "shots/", as well as ".", since neither
    // names a file.
    if (!path.has_filename())
        return std::nullopt;
    // Compares by path parts, not by leading characters. From /run/demo, the path /run/demo2/x.png
    // becomes "../demo2/x.png" and is refused by its first part, although the text starts alike.
    // The folder itself gives ".".
    const std::filesystem::path inside = path.lexically_relative(folder);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return std::nullopt;
    // A link below the dump folder could lead the picture anywhere.
    std::filesystem::path walked = folder;
    // Tests each part from the folder downwards, the file name included. lstat looks at the link
    // itself, not its target; a part that does not exist yet fails lstat and is let through, so
    // new file names work.
    for (const std::filesystem::path &part : inside) {
        walked /= part;
        struct stat status {};
        if (::lstat(walked.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return std::nullopt;
    }
    return path;
}

// --- life -----------------------------------------------------------------------------------------

std::unique_ptr<UITestHooking> UITestHooks::make(VadozViewModel &model, const SocketPath::Environment &environment)
{
    // Null means that the app runs without hooks. The order below matters: folders are checked
    // before the socket is opened, and the object exists before the channel that calls it.
    if (!isEnabled(environment))
        return nullptr;
    // Printed before the checks, so a "disabled" message may still follow it.
    std::cerr << "velquin: warning: UI-automation hooks are on: any process of this user that reaches their "
                 "socket can drive Velquin.\n";

    // The private runtime folder holds whatever the environment does not place elsewhere.
    if (!variable(environment, channelVariable) || !variable(environment, dumpVariable)) {
        // Skipped when both places are given, so the runtime folder is not touched then. A failure
        // disables the hooks and does not escape into start-up.
        try {
            RuntimeFolder::ensure(privateRuntimeFolder(environment));
        } catch (const std::exception &error) {
            sayDisabled(error.what());
            return nullptr;
        }
    }
    // Index 0 is the channel and index 1 the dump, in step with givenPlaces and with the uses of
    // `places` further down.
    std::filesystem::path places[2];
    const std::string givenPlaces[2] = {channelPath(environment), dumpPath(environment)};
    for (int index = 0; index < 2; ++index) {
        const char *what = index == 0 ? "channel" : "dump";
        // Reached when a variable is set but empty, which variable() passes on as "".
        if (givenPlaces[index].empty()) {
            sayDisabled(std::string("the ") + what + " path is empty");
            return nullptr;
        }
        std::error_code error;
        // Resolved against the working directory once, here, so a later change of directory does
        // not move the files. Started in /tmp/demo, "ui.sock" becomes /tmp/demo/ui.sock;
        // "/tmp/demo/" is refused because it ends without a file name.
        const std::filesystem::path absolute = std::filesystem::absolute(givenPlaces[index], error);
        if (error || !absolute.lexically_normal().has_filename()) {
            sayDisabled(std::string("the ") + what + " path \"" + givenPlaces[index] + "\" names no file");
            return nullptr;
        }
        places[index] = absolute.lexically_normal();
        // The folder of a given path must already exist with the right owner and mode: nothing
        // here creates it, as ensure deals with the runtime folder alone.
        if (const std::optional<std::string> problem = folderProblem(places[index].parent_path())) {
            sayDisabled(std::string("the ") + what + " path \"" + givenPlaces[index] + "\": " + *problem);
            return nullptr;
        }
    }

    std::shared_ptr<FakeNotificationAuthorizer> fake;
    // Being set is what switches the simulation on. "deny" starts it as denied; any other value,
    // an empty one included, starts it as authorized.
    if (const std::optional<std::string> answer = variable(environment, fakeNotificationsVariable)) {
        fake = std::make_shared<FakeNotificationAuthorizer>(
            answer == "deny" ? AgentNotificationAuthorization::denied : AgentNotificationAuthorization::authorized,
            std::make_shared<TimerSleeper>());
    }
    std::unique_ptr<UITestHooks> hooks(new UITestHooks(model, places[1], isHeadless(environment), std::move(fake)));
    std::string error;
    // The handler keeps the object's own address, which stays the same when the unique_ptr is
    // handed to the caller. A reference to the local `hooks` would dangle once make() returns.
    UITestHooks *target = hooks.get();
    hooks->m_channel = UITestChannel::listen(
        places[0],
        [target](const std::string &action, const std::string &argument) { return target->perform(action, argument); },
        error);
    // Returning here also destroys the hooks object just built, so no half-started one reaches the
    // caller.
    if (!hooks->m_channel) {
        sayDisabled(error);
        return nullptr;
    }
    // Gives the driver a state to read before its first command. Neither the setup controller nor
    // the hot keys have been set at this point, so the onboarding value in this first dump is
    // null.
    hooks->dump();
    return hooks;
}

UITestHooks::UITestHooks(VadozViewModel &model, std::filesystem::path dumpFile, bool headless,
                         std::shared_ptr<FakeNotificationAuthorizer> fakeNotifications)
    : m_model(&model), m_dumpFile(std::move(dumpFile)), m_headless(headless),
      m_fakeNotifications(std::move(fakeNotifications))
{
}

UITestHooks::~UITestHooks() = default;

// The pointer is borrowed: the hooks hold a share of the object, so a caller must not delete it.
// It is null when the permission is not simulated.
NotificationAuthorizing *UITestHooks::notificationAuthorizer() const { return m_fakeNotifications.get(); }

// Dereferences without a test because make() hands out hooks only once the channel is listening.
const std::filesystem::path &UITestHooks::channelFile() const { return m_channel->path(); }

void UITestHooks::setAgentHotKeys(AgentHotKeys *hotKeys) { m_agentHotKeys = hotKeys; }

void UITestHooks::setOnboarding(QPointer<OnboardingWindowController> onboarding) { m_onboarding = onboarding; }

// --- commands -------------------------------------------------------------------------------------

std::optional<std::string> UITestHooks::perform(const std::string &action, const std::string &argument)
{
    // Commands touch the view model and widgets, which belong to the main thread. Q_ASSERT is
    // checked in debug builds and by default drops out of release builds.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!m_model)
        return std::string("The vadoz model is gone.");
    for (const Row &row : rows) {
        if (row.word != action)
            continue;
        // The answer is held back until the dump is written. The channel replies once this
        // function returns, so a driver that has read the reply finds the dump of that command
        // already there.
        Refusal refusal = row.run(*this, *m_model, argument);
        // Depends on the row and not on the outcome: a refused command with this flag set is
        // dumped too. Rows with false call dump() themselves at the point where they have a
        // picture.
        if (row.dumpAfter)
            dump();
        return refusal;
    }
    // An unknown word changes nothing but still refreshes the dump before the error is returned.
    dump();
    return "There is no command \"" + action + "\".";
}

void UITestHooks::dump()
{
    // Tested again here, although perform() has tested it, because a command runs between the two.
    if (!m_model)
        return;
    // A default QJsonValue is null, and that is what the dump carries while there is no setup
    // controller.
    QJsonValue onboarding;
    if (m_onboarding)
        onboarding = UITestOnboardingState::object(m_onboarding->model(), *m_model, m_agentHotKeys.data());
    // Builds the main object first and then adds four more keys to it. QJsonObject::insert
    // replaces a value already stored under the same key, so these names must not be used by
    // dumpObject for anything else.
    QJsonObject object = UITestState::dumpObject(*m_model, m_model->now(), onboarding);
    object.insert(QStringLiteral("menu"), UITestMenuState::openMenu());
    object.insert(QStringLiteral("settingsWindow"),
                  UITestWindowState::window(QString::fromLatin1(SettingsView::windowTitleText)));
    object.insert(QStringLiteral("sessions"), UITestSessionsState::object(m_model->registry()));
    object.insert(QStringLiteral("panel"), UITestWindowState::vadozPanel());
    UITestState::writeDump(object, m_dumpFile);
}

// Through the prompt's text-entry choice, with the typed reply as it is.
UITestHooks::Refusal UITestHooks::sendText()
{
    // The three refusals go from the general to the particular: no prompt, no text-entry choice,
    // no text. The model is called only when all three are present, so a refused command leaves
    // the reply as it was.
    const std::optional<PaneInteractionState> state = m_model->selectedInteractionState();
    if (!state || !state->interaction)
        return std::string("No prompt is selected.");
    const std::optional<std::int64_t> index = firstChoice(*m_model, InteractionChoiceKind::textEntry);
    if (!index)
        return std::string("The selected prompt takes no typed answer.");
    // A copy, so that moving it into the intent below does not take the text out of the model.
    std::string reply = m_model->replyText();
    if (reply.empty())
        return std::string("There is no reply text to send.");
    m_model->respondToSelectedInteraction(InteractionResponseIntent::submitChoiceText(*index, std::move(reply)),
                                          drawn(*m_model));
    return std::nullopt;
}

UITestHooks::Refusal UITestHooks::submit()
{
    // Finds the prompt's submit choice and selects it by index. If that choice is the fourth one,
    // this sends the same intent as the command "choose" with 3.
    const std::optional<PaneInteractionState> state = m_model->selectedInteractionState();
    if (!state || !state->interaction)
        return std::string("No prompt is selected.");
    const std::optional<std::int64_t> index = firstChoice(*m_model, InteractionChoiceKind::submit);
    if (!index)
        return std::string("The selected prompt has no submit choice.");
    m_model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*index), drawn(*m_model));
    return std::nullopt;
}

std::optional<std::filesystem::path> UITestHooks::picturePath(const std::string &argument) const
{
    // The dump file was made absolute and its folder examined by make(), so its parent is a
    // checked folder.
    return picturePath(argument, m_dumpFile.parent_path());
}

namespace {

const std::string outsideDumpFolder = "The picture's path must name a file inside the dump folder.";

std::string notWritten(const std::filesystem::path &file)
{
    return "The picture could not be written to \"" + file.string() + "\".";
}

} // namespace

UITestHooks::Refusal UITestHooks::snapshot(const std::string &argument)
{
    const std::optional<std::filesystem::path> file = picturePath(argument);
    if (!file)
        return outsideDumpFolder;
    // A false result is reported as "no panel", and the dump is left as it was, since this row
    // does not dump by itself.
    if (!UITestPictures::snapshotPanel(*file))
        return std::string("No vadoz panel is visible.");
    dump();
    return std::nullopt;
}

UITestHooks::Refusal UITestHooks::snapshotBoard(const std::string &argument)
{
    const std::optional<std::filesystem::path> file = picturePath(argument);
    if (!file)
        return outsideDumpFolder;
    // Draws from the model and not from a visible panel, so unlike "snapshot" it has no refusal
    // about a missing one.
    const bool written = UITestPictures::snapshotBoard(*m_model, *file);
    // The dump follows whether or not a picture came out; the answer tells which.
    dump();
    if (!written)
        return notWritten(*file);
    return std::nullopt;
}

UITestHooks::Refusal UITestHooks::snapshotShortcuts(const std::string &argument)
{
    // The settings come before the path check, so without preferences the answer is noSettings
    // whatever the argument says.
    Settings *settings = m_model->settings();
    if (!settings)
        return noSettings;
    const std::optional<std::filesystem::path> file = picturePath(argument);
    if (!file)
        return outsideDumpFolder;
    // No dump() here: this row has its dump flag set, so perform() writes it after success and
    // refusal alike.
    if (!UITestPictures::snapshotShortcuts(*settings, *file))
        return notWritten(*file);
    return std::nullopt;
}

// The setup windows are looked for only among the onboarding controller's.
UITestHooks::Refusal UITestHooks::windowSnapshot(const std::string &argument)
{
    const std::optional<UITestArguments::WindowSnapshotRequest> request = UITestArguments::windowSnapshot(argument);
    if (!request)
        return std::string("The argument must be a window title and then a file path.");
    // Capturing the local request by reference works because withOnboarding runs the function
    // before it returns.
    return withOnboarding([this, &request](OnboardingWindowController &windows) -> Refusal {
        QWidget *window = windows.window(request->title);
        // The window is looked for before the path is judged, so a wrong title is reported first
        // when both are wrong.
        if (!window)
            return "No setup window titled \"" + request->title + "\" is open.";
        const std::optional<std::filesystem::path> file = picturePath(request->path);
        if (!file)
            return outsideDumpFolder;
        UITestPictures::snapshotWindow(*window, *file);
        // Needed because the row's dump flag is off; the early refusals above leave without a new
        // dump.
        dump();
        return std::nullopt;
    });
}

// The one gate to the setup windows. The controller is held weakly, so the pointer is null before
// setOnboarding and again once the controller is destroyed; the refusal covers both cases and
// `act` is not run.
UITestHooks::Refusal UITestHooks::withOnboarding(const std::function<Refusal(OnboardingWindowController &)> &act)
{
    if (m_onboarding.isNull())
        return std::string("Setup has no windows in this run.");
    return act(*m_onboarding);
}

// The chord id as a real press of that registered chord hands it to the agent hot keys.
UITestHooks::Refusal UITestHooks::pressAgentHotKey(const std::string &argument)
{
    // The number is checked before the hot keys, so a bad argument gives notANumber even when no
    // hot keys exist.
    const std::optional<std::uint32_t> chordID = UITestArguments::integer<std::uint32_t>(argument);
    if (!chordID)
        return notANumber;
    if (!m_agentHotKeys)
        return std::string("The agent hot keys do not exist in this run.");
    m_agentHotKeys->pressChord(*chordID);
    return std::nullopt;
}

// Only the simulated permission changes; nobody is told.
UITestHooks::Refusal UITestHooks::revokeNotifications()
{
    // The object exists only when the fake-notifications variable was set at start, so the real
    // permission is not reached from here.
    if (!m_fakeNotifications)
        return std::string("Notification permission is not simulated in this run.");
    m_fakeNotifications->setAuthorization(AgentNotificationAuthorization::denied);
    return std::nullopt;
}

} // namespace velquin
