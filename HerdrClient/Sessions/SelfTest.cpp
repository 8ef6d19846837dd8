/*
 * Drives a scratch tab through requests to herdr, while the answer comes back through a file. One
 * path from makeResultPath has to go into both promptCommand, so the typed program knows where to
 * write, and open, which carries it in the Launch. Nothing is kept here between calls: the Launch
 * holds what close needs to undo the work. Failed requests leave open as OpenError, whereas close
 * swallows them and readResult turns an absent or malformed file into an empty optional.
 */
#include "HerdrClient/Sessions/SelfTest.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Sessions/ShellQuoting.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Files/FileError.h"
#include "HerdrClient/Support/Text/UTF8.h"
#include "HerdrClient/Support/VelquinError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stop_token>
#include <system_error>
#include <utility>

namespace velquin::SelfTest {

namespace {

// Ties creation to cleanup: makeResultPath builds the folder name from it, and removeResultFolder
// touches only folders whose name starts with it.
constexpr std::string_view resultFolderPrefix = "velquin-selftest-";
constexpr std::string_view resultFileName = "result.json";

// Tab (0x09), DEL (0x7f) and U+0085 are caught; a space (0x20) and U+00A0 pass.
bool isControlCharacter(char32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7f && codePoint <= 0x9f); }

// The pane's terminal would act on a control character as a key (a line feed runs the line early,
// an escape starts a sequence), so such a command is never typed.
void refuseControlCharacters(std::string_view text, std::string_view what)
{
    // Checks code points, not bytes: "À" is C3 80 in UTF-8, and its second byte alone would look
    // like a C1 control.
    for (const char32_t codePoint : text::codePoints(text)) {
        if (isControlCharacter(codePoint))
            throw CommandError("The self-test command can't be typed: " + std::string(what) +
                               " holds a control character. Nothing was sent.");
    }
}

// Rethrows the stored exception to get its type back, so the pointer must not be null.
std::string describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HerdrError &error) {
        if (error.kind == HerdrError::Kind::api)
            return error.code + ": " + error.message;
        return error.userMessage();
    } catch (const std::exception &error) {
        return userMessage(error);
    } catch (...) {
        return "unknown error";
    }
}

// A missing object or key gives null rather than an exception, so open can test both ids together.
const std::string *textMember(const JSONValue &reply, std::string_view object, std::string_view key)
{
    const JSONValue *inner = reply.member(object);
    const JSONValue *value = inner ? inner->member(key) : nullptr;
    return value ? value->stringValue() : nullptr;
}

// The result folder goes with its file when it is one that makeResultPath made; rmdir leaves a
// folder that still holds anything.
void removeResultFolder(const std::string &resultPath)
{
    // For /tmp/velquin-selftest-Ab12Cd/result.json the folder name matches and rmdir is tried; for
    // /home/me/result.json the folder is "me" and stays.
    const std::filesystem::path folder = std::filesystem::path(resultPath).parent_path();
    if (folder.filename().string().starts_with(resultFolderPrefix))
        ::rmdir(folder.c_str());
}

} // namespace

Result Result::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "SelfTest.Result");
    Result result;
    result.index = reader.requiredInt("index");
    result.label = reader.requiredString("label");
    result.keepOpen = reader.requiredBool("keepOpen");
    return result;
}

JSONValue Result::encode() const
{
    // The prompt writes with this and readResult reads with decode, so a key renamed here must be
    // renamed there too.
    return JSONValue::object({{"index", index}, {"label", label}, {"keepOpen", keepOpen}});
}

// The base is initialised before the members, so the joined text is built while both parameters
// are still intact; only then are they moved from.
OpenError::OpenError(std::string method, std::string message)
    : VelquinError(method + " \u2192 " + message), method(std::move(method)), message(std::move(message))
{
}

CommandError::CommandError(std::string what) : VelquinError(what) {}

std::string shellQuote(std::string_view text) { return singleQuotedShellWord(text); }

std::string promptCommand(const std::string &executable, const std::vector<std::string> &arguments,
                          const std::string &resultPath)
{
    // Quoting can't replace these checks: the terminal handles a control character before the
    // shell ever parses the quotes.
    refuseControlCharacters(executable, "the executable path");
    for (const std::string &argument : arguments)
        refuseControlCharacters(argument, "an argument");
    refuseControlCharacters(resultPath, "the result path");

    // With "/opt/my app" and the argument "a b", the line is '/opt/my app' 'a b' '--result' and
    // then the quoted path.
    std::string command = shellQuote(executable);
    for (const std::string &argument : arguments)
        command += ' ' + shellQuote(argument);
    command += ' ' + shellQuote("--result");
    command += ' ' + shellQuote(resultPath);
    return command;
}

std::string makeResultPath()
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    // mkdtemp overwrites the six X in this buffer, so the string holds the real folder name
    // afterwards.
    std::string folder = (base / (std::string(resultFolderPrefix) + "XXXXXX")).string();
    // mkdtemp makes the folder 0700 under a name nobody else could have planted.
    if (::mkdtemp(folder.data()) == nullptr)
        throw FileError(FileError::Kind::createFolder, folder, errno);
    return (std::filesystem::path(folder) / resultFileName).string();
}

Task<Launch> open(std::shared_ptr<RequestSending> client, std::string command, std::string resultPath,
                  std::chrono::nanoseconds shellSettle, std::shared_ptr<Sleeper> sleeper)
{
    refuseControlCharacters(command, "the command");
    if (!sleeper)
        sleeper = std::make_shared<TimerSleeper>();

    JSONValue createParams = JSONValue::object({{"label", std::string(tabLabel)}, {"focus", false}});
    JSONValue reply;
    std::exception_ptr failure;
    try {
        Task<JSONValue> creating = client->request("tab.create", std::move(createParams));
        reply = co_await creating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw OpenError("tab.create", describe(failure));

    const std::string *tabID = textMember(reply, "tab", "tab_id");
    const std::string *paneID = textMember(reply, "root_pane", "pane_id");
    if (!tabID || !paneID) {
        // A tab without a pane to type into is of no use; it would only be left behind.
        if (tabID) {
            JSONValue closeParams = JSONValue::object({{"tab_id", *tabID}});
            try {
                Task<JSONValue> closing = client->request("tab.close", std::move(closeParams));
                co_await closing;
            } catch (...) {
            }
        }
        throw OpenError("tab.create", "no tab or pane in the reply");
    }
    // The ids are copied out of the reply, and from here on the result path lives only in the
    // launch.
    Launch launch{*tabID, *paneID, std::move(resultPath)};

    // Time for the new pane's shell to show its prompt; a pause that ends early changes nothing.
    Task<bool> settling = sleeper->sleep(shellSettle, std::stop_token());
    co_await settling;

    try {
        JSONValue textParams = PaneSendTextParams{launch.paneID, std::move(command)}.encode();
        Task<JSONValue> typing = client->request("pane.send_text", std::move(textParams));
        co_await typing;
        // Enter is a separate request, made only after the text request has completed, so it can't
        // overtake the text.
        JSONValue keysParams = PaneSendKeysParams{launch.paneID, {"enter"}}.encode();
        Task<JSONValue> pressing = client->request("pane.send_keys", std::move(keysParams));
        co_await pressing;
    } catch (...) {
        // C++ forbids co_await inside a handler, so the failure is kept and the tab is closed
        // after the block.
        failure = std::current_exception();
    }
    if (failure) {
        Task<> closing = close(client, launch);
        co_await closing;
        throw OpenError("pane.send_text", describe(failure));
    }
    co_return launch;
}

Task<> close(std::shared_ptr<RequestSending> client, Launch launch)
{
    JSONValue params = JSONValue::object({{"tab_id", launch.tabID}});
    try {
        Task<JSONValue> closing = client->request("tab.close", std::move(params));
        co_await closing;
    } catch (...) {
        // A tab that is already gone needs no closing.
    }
    ::unlink(launch.resultPath.c_str());
    // Has to follow the unlink, since rmdir only removes an empty folder. Both run even when the
    // close request failed.
    removeResultFolder(launch.resultPath);
}

std::optional<Result> readResult(const std::string &path)
{
    // Only a regular file of our own user counts: nobody else may put an answer there.
    struct stat status {};
    // lstat examines a link itself rather than its target, so a link fails the regular-file test.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    const BoundedFileRead read = readBoundedFile(path, maxResultBytes, {.followSymlinks = false});
    if (!read.isOk())
        return std::nullopt;
    try {
        // {"index":0,"label":"It works"} parses but lacks keepOpen, so decode throws and the
        // caller gets nothing instead of a half-filled Result.
        return Result::decode(JSONValue::parse(read.bytes));
    } catch (const JSONError &) {
        return std::nullopt;
    }
}

} // namespace velquin::SelfTest
