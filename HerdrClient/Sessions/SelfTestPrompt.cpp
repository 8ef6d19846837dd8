#include "HerdrClient/Sessions/SelfTestPrompt.h"

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/State/PiAgentFolders.h"
#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Random/RandomBytes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

namespace velquin {

namespace {

constexpr std::string_view idAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t idLength = 12;
constexpr std::string_view recommendedMark = " (Recommended)";
constexpr std::string_view notInPaneMessage = "velquin self-test: run this inside a herdr pane\n";
constexpr std::string_view waitingMessage = "Waiting for herdr to take the question\u2026\n";
constexpr unsigned char escape = 27;

// Standard output and error may be gone (a closed pane); what cannot be written is dropped.
void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string withoutRecommendedMark(std::string_view label)
{
    std::string text(label);
    for (std::size_t at = text.find(recommendedMark); at != std::string::npos; at = text.find(recommendedMark, at))
        text.erase(at, recommendedMark.size());
    return text;
}

SelfTest::Result cancelled() { return {1, "Cancelled", false}; }

} // namespace

SelfTestPrompt::Environment SelfTestPrompt::Environment::current(std::string resultPath,
                                                                 const ExecutableLocator::Environment &environment)
{
    return current(std::move(resultPath), environment, SocketPath::homeFolder());
}

SelfTestPrompt::Environment SelfTestPrompt::Environment::current(std::string resultPath,
                                                                 const ExecutableLocator::Environment &environment,
                                                                 const std::string &homeFolder)
{
    Environment result;

    // The folder the app reads asks from, whatever set it.
    result.asksDirectory = PiAgentFolders::asksDirectory(environment, homeFolder);

    // herdr names its own tool in the panes it starts; otherwise the usual override, then the search.
    if (const auto bin = environment.find("HERDR_BIN_PATH");
        bin != environment.end() && ExecutableLocator::isExecutableFile(bin->second))
        result.herdrPath = bin->second;
    else
        result.herdrPath = ExecutableLocator::locate("herdr", environment);

    if (const auto pane = environment.find("HERDR_PANE_ID"); pane != environment.end())
        result.paneID = pane->second;
    result.resultPath = std::move(resultPath);
    return result;
}

std::string SelfTestPrompt::makeID()
{
    std::array<unsigned char, idLength> bytes{};
    fillRandomBytes(bytes);
    // 256 is a multiple of the alphabet's 64, so every byte maps onto it evenly and none needs to
    // be drawn again.
    static_assert(256 % idAlphabet.size() == 0);
    std::string id;
    for (const unsigned char byte : bytes)
        id += idAlphabet[byte % idAlphabet.size()];
    return id;
}

SelfTestPrompt::SelfTestPrompt(Environment environment, CommandRunning &runner, std::string id)
    : m_env(std::move(environment)), m_runner(runner), m_id(std::move(id))
{
}

SelfTestPrompt::~SelfTestPrompt() { stopSignalWatcher(); }

std::filesystem::path SelfTestPrompt::askFile() const { return m_env.asksDirectory / (m_id + ".json"); }

int SelfTestPrompt::run()
{
    if (m_env.paneID.empty() || !m_env.herdrPath) {
        writeAll(STDERR_FILENO, notInPaneMessage);
        return 2;
    }
    installSignalCleanup();

    try {
        publishAskFile();
        // Each report may take herdr's whole time limit; the pane says why it is not the picker yet.
        writeAll(STDOUT_FILENO, waitingMessage);
        // Without the token the application cannot tie the ask to this pane: starting herdr must work.
        // It goes first, so the application never sees the pane blocked without its question.
        m_runner.run(*m_env.herdrPath,
                     {"pane", "report-metadata", m_env.paneID, "--source", std::string(SelfTest::source), "--token",
                      "nh=v1:" + m_id},
                     CommandRunning::herdrTimeLimit);
    } catch (const std::exception &error) {
        retract();
        writeAll(STDERR_FILENO, "velquin self-test: " + std::string(error.what()) + "\n");
        return 1;
    }

    // The picker is on the screen before the pane is reported blocked: the application reads the
    // screen as soon as it hears, and its alert must carry the question, not the waiting line.
    enterRawMode();
    draw();
    runHerdr({"pane", "report-agent", m_env.paneID, "--source", std::string(SelfTest::source), "--agent", "pi",
              "--state", "blocked"});
    const SelfTest::Result answer = readUntilAnswered();
    leaveRawMode();
    retract();

    try {
        writeFileAtomically(m_env.resultPath, answer.encode().serialized(),
                            AtomicWriteOptions{.fileMode = 0600, .missingFolderMode = std::nullopt});
    } catch (const std::exception &) {
        // The driver then sees no answer; the pane still shows what was chosen.
    }

    std::string confirmation =
        "\n\u2713 Answer received: " + std::to_string(answer.index + 1) + ". " + answer.label + "\n";
    if (answer.keepOpen)
        confirmation += "This tab stays open so you can look. Close it when you are done.\n";
    writeAll(STDOUT_FILENO, confirmation);
    return 0;
}

std::string SelfTestPrompt::askJSON(std::chrono::system_clock::time_point now) const
{
    const double milliseconds = std::round(std::chrono::duration<double, std::milli>(now.time_since_epoch()).count());
    JSONValue::Array labels;
    for (const SelfTest::Option &option : SelfTest::options)
        labels.emplace_back(option.label);
    const JSONValue ask = JSONValue::object({
        {"v", 1},
        {"id", m_id},
        {"kind", "question"},
        {"pane", m_env.paneID},
        {"q", SelfTest::question},
        {"header", SelfTest::header},
        {"options", JSONValue(std::move(labels))},
        {"rec", 0},
        {"since", JSONValue::number(milliseconds)},
    });
    return ask.serialized();
}

std::string SelfTestPrompt::screen(int width) const
{
    std::string rule;
    for (int i = 0; i < width; ++i)
        rule += "\u2500";

    std::vector<std::string> lines{
        "Velquin opened this scratch tab to test alerts. Your agents are not touched.",
        "",
        rule,
        "",
        "  " + std::string(SelfTest::header),
        "",
        " " + std::string(SelfTest::question),
        "",
    };
    for (int row = 0; row < 3; ++row) {
        const std::string marker = row == m_cursor ? "\u276f" : " ";
        std::string label;
        std::string_view description;
        if (row < 2) {
            label = SelfTest::options[static_cast<std::size_t>(row)].label;
            description = SelfTest::options[static_cast<std::size_t>(row)].description;
        } else {
            label = m_typed.empty() ? "Type something." : m_typed;
        }
        lines.push_back(marker + " " + std::to_string(row + 1) + ". " + label);
        if (!description.empty())
            lines.push_back("     " + std::string(description));
    }
    lines.insert(lines.end(), {"", rule, "", " Enter to select \u00b7 \u2191/\u2193 to navigate"});

    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += lines[i];
    }
    return text;
}

SelfTest::Result SelfTestPrompt::readUntilAnswered()
{
    std::string pending; // an escape sequence being read
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return {1, "No answer (input closed)", true};

        if (!pending.empty() || byte == escape) {
            pending.push_back(static_cast<char>(byte));
            if (pending.size() == 1) {
                // An arrow key sends its whole sequence at once; an ESC with nothing after it is
                // the escape key itself, which backs out of the question.
                pollfd input{STDIN_FILENO, POLLIN, 0};
                int ready = 0;
                do
                    ready = ::poll(&input, 1, static_cast<int>(loneEscapeWait.count()));
                while (ready < 0 && errno == EINTR);
                if (ready == 0)
                    return cancelled();
                continue;
            }
            if (pending.size() < 3)
                continue;
            if (pending[2] == 'B')
                m_cursor = std::min(m_cursor + 1, 2);
            else if (pending[2] == 'A')
                m_cursor = std::max(m_cursor - 1, 0);
            pending.clear();
            draw();
            continue;
        }

        if (std::optional<SelfTest::Result> answer = handle(byte))
            return *answer;
        draw();
    }
}

std::optional<SelfTest::Result> SelfTestPrompt::handle(unsigned char byte)
{
    switch (byte) {
    case 3: return cancelled();
    case 8:
    case 127:
        if (m_cursor == 2 && !m_typed.empty())
            m_typed.pop_back();
        return std::nullopt;
    case 10:
    case 13:
        if (m_cursor < 2)
            return SelfTest::Result{m_cursor,
                                    withoutRecommendedMark(SelfTest::options[static_cast<std::size_t>(m_cursor)].label),
                                    m_cursor == 1};
        if (m_typed.empty())
            return std::nullopt;
        return SelfTest::Result{2, m_typed, true};
    default:
        if (byte >= 32 && byte <= 126) {
            m_cursor = 2;
            m_typed.push_back(static_cast<char>(byte));
        }
        return std::nullopt;
    }
}

void SelfTestPrompt::retract()
{
    if (m_env.herdrPath && !m_env.paneID.empty()) {
        runHerdr({"pane", "report-metadata", m_env.paneID, "--source", std::string(SelfTest::source), "--clear-token",
                  "nh"});
        runHerdr({"pane", "release-agent", m_env.paneID, "--source", std::string(SelfTest::source), "--agent", "pi"});
    }
    ::unlink(askFile().c_str());
    removeMadeFolders();
}

void SelfTestPrompt::removeMadeFolders()
{
    const std::lock_guard lock(m_madeFoldersLock);
    // Innermost first; rmdir leaves a folder that holds anything (another agent's ask, say), and
    // then its parents too. Either way the folders are no longer ours to remove later.
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        ::rmdir(folder->c_str());
    m_madeFolders.clear();
}

void SelfTestPrompt::runHerdr(std::vector<std::string> arguments)
{
    try {
        m_runner.run(*m_env.herdrPath, arguments, CommandRunning::herdrTimeLimit);
    } catch (const std::exception &) {
        // Reports to herdr are best effort: the prompt works the same without them.
    }
}

void SelfTestPrompt::publishAskFile()
{
    {
        // Held while the folders are made, so a signal's retract waits and then sees every one.
        const std::lock_guard lock(m_madeFoldersLock);
        createMissingFolders(m_env.asksDirectory, 0700, &m_madeFolders);
    }
    // Written beside its final name and renamed over it, so a reader never finds half an ask.
    const std::string bytes = askJSON(std::chrono::system_clock::now());
    writeFileAtomically(askFile(), bytes, AtomicWriteOptions::privateData());
}

void SelfTestPrompt::installSignalCleanup()
{
    if (m_signalWatcher.joinable())
        return;
    sigset_t watched;
    ::sigemptyset(&watched);
    for (const int signal : {SIGHUP, SIGTERM, SIGINT})
        ::sigaddset(&watched, signal);
    // Blocked before the watcher starts, so every thread (the watcher and any later one) inherits
    // the block and the signals wait in the signalfd for the watcher alone.
    if (::pthread_sigmask(SIG_BLOCK, &watched, &m_previousMask) != 0)
        return;
    m_signalsBlocked = true;
    m_signalFD = ::signalfd(-1, &watched, SFD_CLOEXEC);
    if (m_signalFD < 0 || ::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        stopSignalWatcher();
        return;
    }
    m_signalWatcher = std::thread(&SelfTestPrompt::watchSignals, this);
}

void SelfTestPrompt::watchSignals()
{
    std::array<pollfd, 2> sources{{{m_signalFD, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}}};
    for (;;) {
        if (::poll(sources.data(), sources.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (sources[1].revents != 0)
            return;
        if (sources[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(m_signalFD, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
                continue;
            leaveRawMode();
            retract();
            ::_exit(130);
        }
    }
}

void SelfTestPrompt::stopSignalWatcher()
{
    if (m_signalWatcher.joinable()) {
        const char wake = 0;
        while (::write(m_stopPipe[1], &wake, 1) < 0 && errno == EINTR) {
        }
        m_signalWatcher.join();
    }
    for (int *fd : {&m_signalFD, &m_stopPipe[0], &m_stopPipe[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (m_signalsBlocked) {
        ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        m_signalsBlocked = false;
    }
}

void SelfTestPrompt::enterRawMode()
{
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &m_original) != 0)
        return;
    termios raw = m_original;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0)
        m_rawMode = true;
    writeAll(STDOUT_FILENO, "\x1b[?25l");
}

void SelfTestPrompt::leaveRawMode()
{
    writeAll(STDOUT_FILENO, "\x1b[?25h");
    if (m_rawMode.exchange(false))
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_original);
}

void SelfTestPrompt::draw() { writeAll(STDOUT_FILENO, "\x1b[2J\x1b[H" + screen(screenWidth)); }

} // namespace velquin
