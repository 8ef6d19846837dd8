#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velquin::test {

// The real coding agents the test command installs from tests/agents (npm ci into the build tree),
// with the Node runtime pinned beside them. Test tools only: the app never runs them.
class AgentInstall {
public:
    // The install the build names, or the folder in VELQUIN_TEST_AGENTS_DIR when that is set.
    static AgentInstall located();

    explicit AgentInstall(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    const std::filesystem::path &folder() const { return m_folder; }
    // The folder of the agents' programs (node_modules/.bin).
    std::filesystem::path binFolder() const { return m_folder / "node_modules/.bin"; }
    // pi's own package. An extension gets pi's copies of the modules pi shares with it (typebox, pi's
    // own packages), which Node finds from here: this folder's node_modules first, then the install's.
    std::filesystem::path piPackage() const { return m_folder / "node_modules/@earendil-works/pi-coding-agent"; }
    // The pinned Node runtime when it is installed for this machine, else node on the PATH.
    std::string node() const;
    // PATH for an agent: the pinned Node first (pi needs a newer one than Debian's), then the agents.
    std::string path() const;
    // The program `name` in binFolder, or a sentence saying it is missing and how to install it.
    std::optional<std::string> problem(const std::string &name) const;

private:
    std::filesystem::path m_folder;
};

} // namespace velquin::test
