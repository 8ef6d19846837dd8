#include "VelquinApp/Shell/UITestHooks.h"

#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/FakeNotificationAuthorizer.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Shell/UITestArguments.h"
#include "VelquinApp/Shell/UITestChannel.h"
#include "VelquinApp/Shell/UITestPictures.h"
#include "VelquinApp/Shell/UITestState.h"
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

std::optional<std::string> variable(const SocketPath::Environment &environment, std::string_view name)
{
    const auto found = environment.find(name);
    if (found == environment.end())
        return std::nullopt;
    return found->second;
}

std::string privateRuntimeFolder(const SocketPath::Environment &environment)
{
    return RuntimeFolder::location(variable(environment, "XDG_RUNTIME_DIR"));
}

// The index of the selected prompt's first choice of `kind`.
std::optional<std::int64_t> firstChoice(const VadozViewModel &model, InteractionChoiceKind kind)
{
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

void sayDisabled(const std::string &reason)
{
    std::cerr << "velquin: UI-automation hooks disabled: " << reason << "\n";
}

// Commands answer what the card draws, exactly as a click on it does.
DrawnPrompt drawn(const VadozViewModel &model) { return model.drawnPrompt().value_or(DrawnPrompt{}); }

} // namespace

// One command: its word, what it does, and whether the dump follows (the picture commands write
// their own when they get as far as a picture).

struct UITestHooks::Row {
    std::string_view word;
    void (*run)(UITestHooks &hooks, VadozViewModel &model, const std::string &argument);
    bool dumpAfter;
};

// Looked up in this order; the first equal word wins.
const UITestHooks::Row UITestHooks::rows[] = {
    {"click", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.toggle(); }, true},
    {"enter", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.answerRecommendedSelected(drawn(model)); },
     true},
    {"choose",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         // Passed on as it is: the model's answer gate refuses an index the prompt does not have.
         if (const std::optional<std::int64_t> index = UITestArguments::integer<std::int64_t>(argument))
             model.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*index), drawn(model));
     },
     true},
    {"check",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         // "<index> on|off", as a click on a check box row of the card.
         const std::vector<std::string> words = UITestArguments::words(argument);
         if (words.size() != 2)
             return;
         if (const std::optional<std::int64_t> index = UITestArguments::integer<std::int64_t>(words[0]))
             model.respondToSelectedInteraction(
                 InteractionResponseIntent::setChoice(*index, UITestArguments::isOn(words[1])), drawn(model));
     },
     true},
    {"type-floor",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         model.setSelectedFloorConfirmation(argument);
     },
     true},
    {"approve",
     [](UITestHooks &, VadozViewModel &model, const std::string &) {
         model.respondToSelectedInteraction(InteractionResponseIntent::approve(), drawn(model));
     },
     true},
    {"deny", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.denySelected(drawn(model)); }, true},
    {"text", [](UITestHooks &, VadozViewModel &model, const std::string &argument) { model.setReplyText(argument); },
     true},
    {"keep-draft", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.confirmSelectedDraftReuse(); },
     true},
    {"discard-draft", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.discardSelectedDraft(); },
     true},
    {"send-text", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.sendText(); }, true},
    {"escalation-answer",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) { model.answerEscalation(argument, drawn(model)); },
     true},
    {"reread", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.reReadSelected(); }, true},
    {"previous",
     [](UITestHooks &, VadozViewModel &model, const std::string &) {
         model.respondToSelectedInteraction(InteractionResponseIntent::navigatePrevious(), drawn(model));
     },
     true},
    {"submit", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.submit(); }, true},
    {"overview", [](UITestHooks &, VadozViewModel &model, const std::string &) { model.showOverview(); }, true},
    {"collapse", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.collapse(); }, true},
    {"select",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         if (std::optional<AgentRef> agent = UITestArguments::agentRef(argument))
             model.selectPane(std::move(*agent));
     },
     true},
    {"expand-root",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         if (const std::optional<AgentRef> agent = UITestArguments::agentRef(argument))
             model.toggleRootExpansion(*agent);
     },
     true},
    {"toggle-stale",
     [](UITestHooks &, VadozViewModel &model, const std::string &) {
         model.setShowsStaleEscalations(!model.showsStaleEscalations());
     },
     true},
    {"snapshot", [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { hooks.snapshot(argument); },
     false},
    {"setup", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.onboardingCommand(); }, true},
    {"permissions", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.onboardingCommand(); },
     true},
    {"upgrade", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.onboardingCommand(); }, true},
    {"press", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.onboardingCommand(); }, true},
    {"hotkey-send",
     [](UITestHooks &, VadozViewModel &model, const std::string &) {
         model.performHotKey(AgentHotKey::Action::of(AgentHotKey::Action::Kind::sendRecommended));
     },
     true},
    {"shortcut-assign",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         Settings *settings = model.settings();
         std::optional<UITestArguments::ShortcutAssignment> assignment = UITestArguments::shortcutAssignment(argument);
         // The refusal shows in the settings' shortcut feedback, which the dump carries.
         if (settings && assignment)
             (void)settings->assign(std::move(assignment->shortcut), assignment->id);
     },
     true},
    {"shortcut-disable",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         Settings *settings = model.settings();
         const std::optional<AppShortcutID> id = appShortcutIDFromRawValue(argument);
         if (settings && id)
             settings->disable(*id);
     },
     true},
    {"shortcut-reset",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         Settings *settings = model.settings();
         const std::optional<AppShortcutID> id = appShortcutIDFromRawValue(argument);
         if (settings && id)
             settings->resetShortcut(*id);
     },
     true},
    {"shortcuts-reset",
     [](UITestHooks &, VadozViewModel &model, const std::string &) {
         if (Settings *settings = model.settings()) {
             settings->setShortcutFeedback(std::nullopt);
             settings->setShortcutOverrides({});
             settings->setScreenSaverShortcut(std::nullopt);
         }
     },
     true},
    {"shortcut-capture",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         if (Settings *settings = model.settings())
             settings->setIsCapturingShortcut(UITestArguments::isOn(argument));
     },
     true},
    {"shortcut-carbon",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { hooks.pressAgentHotKey(argument); },
     true},
    {"notif-revoke", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.revokeNotifications(); },
     true},
    {"update-checks", [](UITestHooks &hooks, VadozViewModel &, const std::string &) { hooks.onboardingCommand(); },
     true},
    {"screensaver-extra",
     [](UITestHooks &, VadozViewModel &model, const std::string &argument) {
         if (Settings *settings = model.settings())
             settings->setScreenSaverExtraEnabled(UITestArguments::isOn(argument));
     },
     true},
    {"window-snapshot",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { hooks.windowSnapshot(argument); },
     false},
    {"snapshot-board",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { hooks.snapshotBoard(argument); }, false},
    {"snapshot-shortcuts",
     [](UITestHooks &hooks, VadozViewModel &, const std::string &argument) { hooks.snapshotShortcuts(argument); },
     true},
};

// --- switches and places -----------------------------------------------------------------------

bool UITestHooks::isEnabled(const SocketPath::Environment &environment)
{
    return variable(environment, hooksVariable) == "1";
}

bool UITestHooks::isHeadless(const SocketPath::Environment &environment)
{
    return isEnabled(environment) && variable(environment, headlessVariable) == "1";
}

std::string UITestHooks::channelPath(const SocketPath::Environment &environment)
{
    if (std::optional<std::string> given = variable(environment, channelVariable))
        return *given;
    return privateRuntimeFolder(environment) + "/ui-hooks.sock";
}

std::string UITestHooks::dumpPath(const SocketPath::Environment &environment)
{
    if (std::optional<std::string> given = variable(environment, dumpVariable))
        return *given;
    return privateRuntimeFolder(environment) + "/velquin-pi-ui.json";
}

std::optional<std::string> UITestHooks::folderProblem(const std::filesystem::path &folder)
{
    const std::string shown = "\"" + folder.string() + "\"";
    // Opened without following a link, and checked through that descriptor.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return "the folder " + shown + " is a link or no folder";
        return "cannot open the folder " + shown + ": " + std::strerror(errno);
    }
    struct stat status {};
    const int statResult = ::fstat(descriptor, &status);
    const int statError = errno;
    ::close(descriptor);
    if (statResult != 0)
        return "cannot examine the folder " + shown + ": " + std::strerror(statError);
    if (status.st_uid != ::geteuid())
        return "the folder " + shown + " belongs to another user";
    if ((status.st_mode & 0777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 0777));
        return "the folder " + shown + " has mode " + mode + ", not 0700";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> UITestHooks::picturePath(std::string_view argument,
                                                              const std::filesystem::path &dumpFolder)
{
    if (argument.empty())
        return std::nullopt;
    const std::filesystem::path given{std::string(argument)};
    for (const std::filesystem::path &part : given) {
        if (part == "..")
            return std::nullopt;
    }
    const std::filesystem::path folder = dumpFolder.lexically_normal();
    const std::filesystem::path path = (given.is_absolute() ? given : folder / given).lexically_normal();
    if (!path.has_filename())
        return std::nullopt;
    const std::filesystem::path inside = path.lexically_relative(folder);
    if (inside.empty() || inside == "." || *inside.begin() == "..")
        return std::nullopt;
    // A link below the dump folder could lead the picture anywhere.
    std::filesystem::path walked = folder;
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
    if (!isEnabled(environment))
        return nullptr;
    std::cerr << "velquin: warning: UI-automation hooks are on: any process of this user that reaches their "
                 "socket can drive Velquin.\n";

    // The private runtime folder holds whatever the environment does not place elsewhere.
    if (!variable(environment, channelVariable) || !variable(environment, dumpVariable)) {
        try {
            RuntimeFolder::ensure(privateRuntimeFolder(environment));
        } catch (const std::exception &error) {
            sayDisabled(error.what());
            return nullptr;
        }
    }
    std::filesystem::path places[2];
    const std::string givenPlaces[2] = {channelPath(environment), dumpPath(environment)};
    for (int index = 0; index < 2; ++index) {
        const char *what = index == 0 ? "channel" : "dump";
        if (givenPlaces[index].empty()) {
            sayDisabled(std::string("the ") + what + " path is empty");
            return nullptr;
        }
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(givenPlaces[index], error);
        if (error || !absolute.lexically_normal().has_filename()) {
            sayDisabled(std::string("the ") + what + " path \"" + givenPlaces[index] + "\" names no file");
            return nullptr;
        }
        places[index] = absolute.lexically_normal();
        if (const std::optional<std::string> problem = folderProblem(places[index].parent_path())) {
            sayDisabled(std::string("the ") + what + " path \"" + givenPlaces[index] + "\": " + *problem);
            return nullptr;
        }
    }

    std::shared_ptr<FakeNotificationAuthorizer> fake;
    if (const std::optional<std::string> answer = variable(environment, fakeNotificationsVariable)) {
        fake = std::make_shared<FakeNotificationAuthorizer>(
            answer == "deny" ? AgentNotificationAuthorization::denied : AgentNotificationAuthorization::authorized,
            std::make_shared<TimerSleeper>());
    }
    std::unique_ptr<UITestHooks> hooks(new UITestHooks(model, places[1], isHeadless(environment), std::move(fake)));
    std::string error;
    UITestHooks *target = hooks.get();
    hooks->m_channel = UITestChannel::listen(
        places[0],
        [target](const std::string &action, const std::string &argument) { target->perform(action, argument); }, error);
    if (!hooks->m_channel) {
        sayDisabled(error);
        return nullptr;
    }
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

NotificationAuthorizing *UITestHooks::notificationAuthorizer() const { return m_fakeNotifications.get(); }

const std::filesystem::path &UITestHooks::channelFile() const { return m_channel->path(); }

void UITestHooks::setAgentHotKeys(AgentHotKeys *hotKeys) { m_agentHotKeys = hotKeys; }

void UITestHooks::setOnboarding(QPointer<OnboardingWindowController> onboarding) { m_onboarding = onboarding; }

// --- commands -------------------------------------------------------------------------------------

void UITestHooks::perform(const std::string &action, const std::string &argument)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!m_model)
        return;
    for (const Row &row : rows) {
        if (row.word != action)
            continue;
        row.run(*this, *m_model, argument);
        if (row.dumpAfter)
            dump();
        return;
    }
    dump();
}

void UITestHooks::dump()
{
    if (!m_model)
        return;
    UITestState::writeDump(UITestState::dumpObject(*m_model, m_model->now()), m_dumpFile);
}

// Through the prompt's text-entry choice, with the typed reply as it is.
void UITestHooks::sendText()
{
    const std::optional<std::int64_t> index = firstChoice(*m_model, InteractionChoiceKind::textEntry);
    if (!index)
        return;
    std::string reply = m_model->replyText();
    if (reply.empty())
        return;
    m_model->respondToSelectedInteraction(InteractionResponseIntent::submitChoiceText(*index, std::move(reply)),
                                          drawn(*m_model));
}

void UITestHooks::submit()
{
    if (const std::optional<std::int64_t> index = firstChoice(*m_model, InteractionChoiceKind::submit))
        m_model->respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*index), drawn(*m_model));
}

void UITestHooks::collapse() { m_model->collapse(); }

std::optional<std::filesystem::path> UITestHooks::picturePath(const std::string &argument) const
{
    return picturePath(argument, m_dumpFile.parent_path());
}

void UITestHooks::snapshot(const std::string &argument)
{
    const std::optional<std::filesystem::path> file = picturePath(argument);
    if (file && UITestPictures::snapshotPanel(*file))
        dump();
}

void UITestHooks::snapshotBoard(const std::string &argument)
{
    const std::optional<std::filesystem::path> file = picturePath(argument);
    if (file && UITestPictures::snapshotBoard(*m_model, *file))
        dump();
}

void UITestHooks::snapshotShortcuts(const std::string &argument)
{
    Settings *settings = m_model->settings();
    const std::optional<std::filesystem::path> file = picturePath(argument);
    if (settings && file)
        (void)UITestPictures::snapshotShortcuts(*settings, *file);
}

// The setup windows are looked for only among the onboarding controller's; without one there is
// no window to find and so neither a picture nor a dump.
void UITestHooks::windowSnapshot(const std::string &argument)
{
    const std::optional<UITestArguments::WindowSnapshotRequest> request = UITestArguments::windowSnapshot(argument);
    if (!request || m_onboarding.isNull())
        return;
    // A controller's windows are looked up by request->title here once the setup subsystem exists.
}

// "setup", "permissions", "upgrade", "press" and "update-checks" act through the onboarding
// controller. No start-up assigns one yet, so they find none and change nothing.
void UITestHooks::onboardingCommand()
{
    if (m_onboarding.isNull())
        return;
    // The controller's operations are called here once the setup subsystem exists.
}

// The chord id as a real press of that registered chord hands it to the agent hot keys.
void UITestHooks::pressAgentHotKey(const std::string &argument)
{
    const std::optional<std::uint32_t> chordID = UITestArguments::integer<std::uint32_t>(argument);
    if (chordID && m_agentHotKeys)
        m_agentHotKeys->pressChord(*chordID);
}

// Only the simulated permission changes; nobody is told.
void UITestHooks::revokeNotifications()
{
    if (m_fakeNotifications)
        m_fakeNotifications->setAuthorization(AgentNotificationAuthorization::denied);
}

} // namespace velquin
