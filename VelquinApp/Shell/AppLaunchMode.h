#pragma once

#include <string>
#include <vector>

namespace velquin {

// What this run of the program is: the menu-bar application, a full-screen screen save, or the
// terminal self-test prompt that the setup wizard starts in a scratch herdr tab.
class AppLaunchMode {
public:
    enum class Kind { selfTestPrompt, normal, screenSave };

    static AppLaunchMode selfTestPrompt(std::string resultPath);
    static AppLaunchMode normal();
    static AppLaunchMode screenSave();

    // `arguments` is the whole argument vector, element 0 the path the program was started by.
    // Never fails: anything not recognised is the normal application.
    static AppLaunchMode fromArguments(const std::vector<std::string> &arguments);

    Kind kind() const { return m_kind; }
    // Where the self-test prompt writes its answer; empty for the other modes.
    const std::string &resultPath() const { return m_resultPath; }

    friend bool operator==(const AppLaunchMode &, const AppLaunchMode &) = default;

private:
    AppLaunchMode(Kind kind, std::string resultPath);

    Kind m_kind;
    std::string m_resultPath;
};

} // namespace velquin
