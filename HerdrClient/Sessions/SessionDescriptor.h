#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velquin {

// One herdr session the app can watch: on this machine, or on a host reached over ssh.
struct SessionDescriptor {
    // Where the session lives, and its herdr session name.
    class Kind {
    public:
        enum class Case { local, remote };

        static Kind local(std::string name);
        // `target`: the ssh destination exactly as the user entered it.
        static Kind remote(std::string target, std::string name);

        Case kindCase() const { return m_value.index() == 0 ? Case::local : Case::remote; }
        const std::string &name() const;
        // The target of a remote session; absent for a local one.
        std::optional<std::string> sshTarget() const;

        friend bool operator==(const Kind &, const Kind &) = default;

    private:
        struct Local {
            std::string name;
            friend bool operator==(const Local &, const Local &) = default;
        };
        struct Remote {
            std::string target;
            std::string name;
            friend bool operator==(const Remote &, const Remote &) = default;
        };
        explicit Kind(std::variant<Local, Remote> value) : m_value(std::move(value)) {}

        std::variant<Local, Remote> m_value;
    };

    // herdr's name for its default session; compared exactly ("Default" is an ordinary name).
    static constexpr std::string_view defaultSessionName = "default";
    static constexpr std::string_view localDefaultID = "local:default";

    // The local default session at `socketPath`, default and running.
    static SessionDescriptor localDefault(std::string socketPath);

    Kind kind;
    // The session's herdr socket on the machine where herdr runs (a remote path for a remote one).
    std::string serverSocketPath;
    bool isDefault = false;
    bool isRunning = false;

    // "local:<name>" or "ssh:<target>/<name>".
    std::string id() const;
    bool isRemote() const { return kind.kindCase() == Kind::Case::remote; }
    const std::string &name() const { return kind.name(); }
    std::optional<std::string> sshTarget() const { return kind.sshTarget(); }
    // The name; for a remote session the target, followed by " · " and the name unless it is
    // the default session.
    std::string label() const;
    // What a user types to attach to the session. Shown, never run: any name or target that a
    // shell would read differently is single-quoted.
    std::string attachCommand() const;

    friend bool operator==(const SessionDescriptor &, const SessionDescriptor &) = default;
};

// The text itself when it is made only of [A-Za-z0-9@%+=:,./_-] (and not empty), else the text
// in single quotes with each ' written as '\''.
std::string shellQuotedForDisplay(std::string_view text);

} // namespace velquin

template <>
struct std::hash<velquin::SessionDescriptor::Kind> {
    std::size_t operator()(const velquin::SessionDescriptor::Kind &kind) const noexcept;
};

template <>
struct std::hash<velquin::SessionDescriptor> {
    std::size_t operator()(const velquin::SessionDescriptor &descriptor) const noexcept;
};
