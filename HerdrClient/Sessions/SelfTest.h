#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/Async/Task.h"
#include "HerdrClient/Support/VelquinError.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The setup self-test, the half that runs inside the application: it opens a scratch tab in a
// herdr session, types into its shell the command that starts this program's self-test prompt,
// reads back the answer the prompt leaves in a result file, and closes the tab again. Also holds
// the texts both halves share.
namespace SelfTest {

inline constexpr std::string_view tabLabel = "velquin-test";
// The reporter name under which the prompt reports to herdr.
inline constexpr std::string_view source = "velquin-selftest";
inline constexpr std::string_view header = "Velquin self-test";
inline constexpr std::string_view question = "Did this alert reach you?";

struct Option {
    std::string_view label;
    std::string_view description;
};
inline constexpr std::array<Option, 2> options{{
    {"It works (Recommended)", "Sends 1 to the scratch pane, then closes it"},
    {"Something looks wrong", "Keeps the tab open so you can look"},
}};

// The result file is a few dozen bytes; anything past this is not one of ours.
inline constexpr std::uint64_t maxResultBytes = 64 * 1024;

// What open() started; the caller keeps it to close the tab later.
struct Launch {
    std::string tabID;
    std::string paneID;     // the tab's first pane, where the command was typed
    std::string resultPath; // where the prompt will write its answer

    friend bool operator==(const Launch &, const Launch &) = default;
};

// The answer the prompt read. JSON keys "index", "label", "keepOpen", all required.
struct Result {
    std::int64_t index =
        0; // the picker row counted from 0 (2 is the typed answer); 1 also when cancelled or unanswered
    std::string label;
    bool keepOpen = false; // the scratch tab should stay open for a look

    // Throws JSONError when a key is missing or of another kind; other keys are ignored.
    static Result decode(const JSONValue &value);
    JSONValue encode() const;

    friend bool operator==(const Result &, const Result &) = default;
};

// A herdr request of open() failed. what() is the user-facing description: "<method> → <message>".
class OpenError : public VelquinError {
public:
    OpenError(std::string method, std::string message);

    std::string description() const { return what(); }

    friend bool operator==(const OpenError &lhs, const OpenError &rhs)
    {
        return lhs.method == rhs.method && lhs.message == rhs.message;
    }

    std::string method;
    std::string message;
};

// A command line that would not reach the shell as one line of words: a piece of it holds a
// control character (C0, DEL or C1), which the pane would act on as a key. Nothing was sent.
// what() is the user-facing sentence.
class CommandError : public VelquinError {
public:
    explicit CommandError(std::string what);
};

// The line to type: the executable, the arguments, "--result" and the result path, each quoted
// for a POSIX shell, joined with single spaces. Throws CommandError when any piece holds a
// control character.
std::string promptCommand(const std::string &executable, const std::vector<std::string> &arguments,
                          const std::string &resultPath);

// `text` as one POSIX shell word: single-quoted, each "'" written as "'\''".
std::string shellQuote(std::string_view text);

// A fresh private folder (0700, made with mkdtemp under the temporary folder) and the path of the
// result file inside it, which does not exist yet. close() removes the folder again once it is
// empty. Throws FileError when the folder cannot be made.
std::string makeResultPath();

// Opens the scratch tab ("tab.create", label "velquin-test", not focused), waits `shellSettle`
// on `sleeper` for its shell, then types `command` into the tab's pane and presses enter.
// Throws CommandError (before any request) when `command` holds a control character, and
// OpenError when a request fails: "tab.create" for the tab, "pane.send_text" for either the text
// or the enter key (the tab is then closed and the result file deleted first). A tab created
// without a pane in the reply is closed again. A null `sleeper` means real time.
[[nodiscard]] Task<Launch> open(std::shared_ptr<RequestSending> client, std::string command, std::string resultPath,
                                std::chrono::nanoseconds shellSettle, std::shared_ptr<Sleeper> sleeper = nullptr);

// Closes the scratch tab and deletes the result file; every failure is ignored. Never throws.
[[nodiscard]] Task<> close(std::shared_ptr<RequestSending> client, Launch launch);

// The answer in the result file, or nothing while there is none: the file is missing, not a
// regular file of this user (links are not followed), larger than maxResultBytes, or not a
// complete Result.
std::optional<Result> readResult(const std::string &path);

} // namespace SelfTest

} // namespace velquin
