#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Why no terminal app was brought forward.
class TerminalPresentationFailure {
public:
    enum class Kind {
        ambiguous,                  // several supported terminals run, none in front (appNames)
        applicationUnavailable,     // the chosen app could not be opened (appName)
        noSupportedTerminalRunning, // an automatic choice found no running terminal
    };

    // `appNames` are stored sorted ascending without repeats.
    static TerminalPresentationFailure ambiguous(std::vector<std::string> appNames);
    static TerminalPresentationFailure applicationUnavailable(std::string appName);
    static TerminalPresentationFailure noSupportedTerminalRunning();

    Kind kind() const { return m_kind; }
    const std::vector<std::string> &appNames() const { return m_appNames; } // ambiguous only
    const std::string &appName() const { return m_appName; }                // applicationUnavailable only

    friend bool operator==(const TerminalPresentationFailure &, const TerminalPresentationFailure &) = default;

private:
    TerminalPresentationFailure(Kind kind, std::vector<std::string> appNames, std::string appName);

    Kind m_kind;
    std::vector<std::string> m_appNames;
    std::string m_appName;
};

// The outcome of bringing a terminal app to the front.
class TerminalPresentation {
public:
    enum class Kind { presented, unavailable };

    // `appName`: the display name of the app brought forward.
    static TerminalPresentation presented(std::string appName);
    static TerminalPresentation unavailable(TerminalPresentationFailure failure);

    Kind kind() const { return m_kind; }
    const std::string &appName() const { return m_appName; }                                // presented only
    const std::optional<TerminalPresentationFailure> &failure() const { return m_failure; } // unavailable only

    friend bool operator==(const TerminalPresentation &, const TerminalPresentation &) = default;

private:
    TerminalPresentation(Kind kind, std::string appName, std::optional<TerminalPresentationFailure> failure);

    Kind m_kind;
    std::string m_appName;
    std::optional<TerminalPresentationFailure> m_failure;
};

// Brings the user's terminal app to the front. Never throws: every failure is a value. Resolves on
// the main thread; a started app is waited for without blocking it.
class TerminalPresenting {
public:
    virtual ~TerminalPresenting() = default;
    [[nodiscard]] virtual Task<TerminalPresentation> present() = 0;
};

} // namespace velquin
