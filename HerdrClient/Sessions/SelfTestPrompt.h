#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/SelfTest.h"

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquin {

// The half of the setup self-test that runs in the scratch pane: it plays a pi agent asking one
// question. It publishes an ask file, tells herdr the pane holds a blocked pi agent carrying the
// ask's token (the pane meanwhile says it waits for herdr), draws a numbered picker and reads the
// answer from its standard input (keys pressed in the pane, or sent to it when the user answers in
// the vadoz), then retracts the ask and writes the answer to the result file.
//
// Plain blocking POSIX code on standard input and output: it runs before (and instead of) any Qt
// application object, in a pane that may have no display.
class SelfTestPrompt {
public:
    // What the prompt needs from its surroundings.
    struct Environment {
        std::string paneID;                   // empty when unknown
        std::optional<std::string> herdrPath; // herdr's command-line tool; none when not found
        std::filesystem::path asksDirectory;  // receives the ask file
        std::string resultPath;               // where the answer is written

        // From the process environment: HERDR_PANE_ID, HERDR_BIN_PATH, VELQUIN_HERDR_BINARY,
        // PI_CODING_AGENT_DIR (its folder's "velquin/asks"; unset: "<home>/.pi/agent/velquin/asks")
        // and the search folders of ExecutableLocator.
        static Environment current(std::string resultPath, const ExecutableLocator::Environment &environment);
        // The same with the home folder given rather than that of the current user.
        static Environment current(std::string resultPath, const ExecutableLocator::Environment &environment,
                                   const std::string &homeFolder);
    };

    static constexpr int screenWidth = 50;
    // After an ESC, this long without another byte makes it a key of its own (cancel) rather than
    // the start of an arrow key's sequence.
    static constexpr std::chrono::milliseconds loneEscapeWait{50};

    // 12 characters from "A-Za-z0-9-_", each drawn uniformly from the system's secure source.
    static std::string makeID();

    // `runner` must outlive the prompt.
    SelfTestPrompt(Environment environment, CommandRunning &runner, std::string id);
    ~SelfTestPrompt();
    SelfTestPrompt(const SelfTestPrompt &) = delete;
    SelfTestPrompt &operator=(const SelfTestPrompt &) = delete;

    // 0 answered (in any way), 1 failed before the picker was shown, 2 not inside a herdr pane. A
    // hang-up, termination or interrupt signal ends the process with 130 after restoring the
    // terminal and retracting the ask.
    int run();

    // The ask file's bytes: one compact JSON object with sorted keys. Throws JSONError.
    std::string askJSON(std::chrono::system_clock::time_point now) const;
    // The whole picker text, lines joined with CR LF, the rule lines `width` wide.
    std::string screen(int width) const;
    // Reads standard input until an answer is given or the input ends.
    SelfTest::Result readUntilAnswered();
    // One input byte outside an escape sequence: an answer, or nothing yet.
    std::optional<SelfTest::Result> handle(unsigned char byte);
    // Clears the pane's token, releases the agent, deletes the ask file and removes the folders the
    // prompt made for it, those that are empty. Never fails; harmless twice.
    void retract();

    const Environment &environment() const { return m_env; }
    const std::string &id() const { return m_id; }
    std::filesystem::path askFile() const;

private:
    void installSignalCleanup();
    void stopSignalWatcher();
    void watchSignals();
    void publishAskFile();
    void removeMadeFolders();
    void enterRawMode();
    void leaveRawMode();
    void draw();
    void runHerdr(std::vector<std::string> arguments);

    const Environment m_env;
    CommandRunning &m_runner;
    const std::string m_id;
    int m_cursor = 0;
    std::string m_typed;
    termios m_original{};
    // Also read by the signal watcher, which may restore the terminal while the main thread reads.
    std::atomic<bool> m_rawMode{false};
    // The folders publishing made (outermost first): a person without pi must not find a pi folder
    // after the test. Also taken back by the signal watcher, hence the lock.
    std::mutex m_madeFoldersLock;
    std::vector<std::filesystem::path> m_madeFolders;

    // The signal watcher: the three signals are blocked in every thread and taken by one thread
    // with sigwait-like reads of a signalfd, so a signal arriving during a blocking read of
    // standard input is handled at once, and nothing runs in signal-handler context.
    int m_signalFD = -1;
    int m_stopPipe[2] = {-1, -1};
    bool m_signalsBlocked = false;
    sigset_t m_previousMask{};
    std::thread m_signalWatcher;
};

} // namespace velquin
