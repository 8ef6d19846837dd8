#pragma once

#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"
#include "support/UIChannelClient.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {

// The real velquin program without windows (the automation's headless run on the offscreen
// platform), watching the herdr at `herdrSocket`, driven through its automation channel. Its output
// and the dumps a test keeps stay in `folder`; its home is a short private folder (the channel is a
// Unix socket in it). Ended when the object goes.
class HeadlessVelquin {
public:
    // Throws std::runtime_error, with the app's output, when its channel does not answer. `environment`
    // adds to or overrides the app's own variables (pi's agent folder, for one). With `asDefaultSession`
    // the stand-in is reached through the default socket path of the app's home, as a person's own
    // herdr is: the app then treats it as this machine's default session (which reads pi's asks).
    HeadlessVelquin(const std::filesystem::path &folder, const std::string &herdrSocket,
                    const std::map<std::string, std::optional<std::string>> &environment = {},
                    bool asDefaultSession = false);
    ~HeadlessVelquin();

    // Sends one command and returns the dump written after it.
    JSONValue command(const std::string &action, const std::string &argument = {});
    // Has the app write its dump again, changing nothing, and returns it.
    JSONValue freshDump();
    // Asks for fresh dumps until `reached` holds; whether it did within `limit`. `last` is the last dump.
    bool dumpReaches(const std::function<bool(const JSONValue &)> &reached, std::chrono::milliseconds limit);
    const JSONValue &lastDump() const { return m_lastDump; }
    // Copies the current dump to `name`.json in the folder.
    void keepDump(const std::string &name) const;
    std::string output() const;

    // Small readers of the dump.
    static std::string text(const JSONValue &object, std::string_view key);
    static std::vector<std::string> strings(const JSONValue *array);

private:
    std::filesystem::path m_folder;
    TemporaryFolder m_home{"vq-agents-app"};
    std::filesystem::path m_dumpPath;
    std::optional<LaunchedProgram> m_app;
    std::unique_ptr<UIChannelClient> m_channel;
    JSONValue m_lastDump;
};

} // namespace velquin::test
