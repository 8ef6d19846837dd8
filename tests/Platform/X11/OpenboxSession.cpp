/*
 * Starts openbox on a given display with a generated configuration, then lets tests start further
 * programs there. The constructor writes rc.xml into the temporary folder, launches openbox
 * through the same start() that tests use, and polls managed() until the root window shows that
 * openbox has taken over. start() records each child in m_children, and that order decides the
 * order in which the destructor stops them.
 */
#include "Platform/X11/OpenboxSession.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "Platform/X11/X11Connection.h"
#include "support/ChildProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace velquin::test {
namespace {

constexpr std::chrono::seconds startLimit{20};

// Whether a window manager announces itself on the display's root and publishes `desktops`.
bool managed(const std::string &display, int desktops)
{
    // A fresh connection for each poll; a display that cannot be reached counts as not managed
    // yet, and the constructor tries again.
    const std::unique_ptr<X11Connection> x11 = X11Connection::open(display);
    if (!x11)
        return false;
    xcb_connection_t *c = x11->connection();
    // Reads the first 32-bit value of a root property, or -1 when there is none. The type is left
    // open because the check property holds a window and the desktop count a cardinal.
    const auto cardinal = [&](const char *name) -> long {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, x11->root(), x11->atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
        long value = -1;
        // A property that does not exist still gets a reply, with format 0 and no value to read.
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    };
    // Both must hold: with 2 desktops asked for, a window manager that announced itself but still
    // publishes 1 is not ready.
    return cardinal("_NET_SUPPORTING_WM_CHECK") > 0 && cardinal("_NET_NUMBER_OF_DESKTOPS") == desktops;
}

} // namespace

std::string OpenboxSession::programPath(const std::string &name)
{
    return ExecutableLocator::locate(name, SocketPath::processEnvironment()).value_or("");
}

OpenboxSession::OpenboxSession(std::string display, int desktops, const std::string &applicationRules)
    : m_display(std::move(display))
{
    const std::string openbox = programPath("openbox");
    if (openbox.empty())
        throw std::runtime_error("openbox is not installed");
    const std::string config = m_folder.file("rc.xml");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before openbox is started to read it. The rules go in unescaped and must be well-formed XML.
    std::ofstream(config) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          << "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                          << "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                          << "  <desktops><number>" << desktops
                          << "</number><firstdesk>1</firstdesk><popupTime>0</popupTime></desktops>\n"
                          << "  <applications>" << applicationRules << "</applications>\n"
                          << "</openbox_config>\n";
    start({openbox, "--config-file", config});
    const auto deadline = std::chrono::steady_clock::now() + startLimit;
    while (!managed(m_display, desktops)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // A constructor that throws gets no destructor call, so openbox has to be stopped here
            // or it would outlive the test.
            for (const pid_t child : m_children)
                test::stopChildProcess(child);
            throw std::runtime_error("openbox did not take over " + m_display);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

OpenboxSession::~OpenboxSession()
{
    // Programs first, the window manager (started first) last.
    for (auto child = m_children.rbegin(); child != m_children.rend(); ++child)
        test::stopChildProcess(*child);
}

pid_t OpenboxSession::start(const std::vector<std::string> &command)
{
    // posix_spawn wants pointers to mutable characters. They point into this copy, which must stay
    // unchanged until the spawn.
    std::vector<std::string> arguments = command;
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The display is the session's, not ours; HOME keeps openbox's own files out of the user's.
    std::vector<std::string> variables;
    // The old entries are dropped rather than followed by new ones, since with duplicates it is up
    // to the program which one it sees. The compared lengths include the equals sign, so a name
    // that merely starts with HOME stays.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "HOME=", 5) != 0)
            variables.emplace_back(*entry);
    }
    variables.push_back("DISPLAY=" + m_display);
    variables.push_back("HOME=" + m_folder.path().string());
    // Filled only once the list of variables is complete, because a growing vector moves its
    // strings and would leave these pointers dangling.
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // There is no PATH search here, hence the program path as first element. Errors come back as
    // the return value, and a failed start is never recorded as a child.
    const int spawned = ::posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + command.front());
    m_children.push_back(pid);
    return pid;
}

} // namespace velquin::test
