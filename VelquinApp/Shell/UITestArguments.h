#pragma once

#include "HerdrClient/Protocol/AgentRef.h"
#include "VelquinApp/Settings/AppShortcutID.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the automation commands read their argument. Every reader gives nothing for an argument it
// cannot take whole, so the command then does nothing.
namespace velquin::UITestArguments {

// A decimal integer of T's width: an optional "+" or "-", then decimal digits only (no spaces),
// within T's range.
template <std::integral T>
std::optional<T> integer(std::string_view text);

// The pieces between space characters; empty pieces are dropped, so leading, trailing and
// repeated spaces separate nothing.
std::vector<std::string> words(std::string_view text);

// True only for exactly "on".
bool isOn(std::string_view text);

// Exactly two words: a session id and a pane id.
std::optional<AgentRef> agentRef(std::string_view text);

struct ShortcutAssignment {
    AppShortcutID id;
    GlobalKeyboardShortcut shortcut;

    friend bool operator==(const ShortcutAssignment &, const ShortcutAssignment &) = default;
};

// Exactly four words: a shortcut id, a key code (unsigned 16-bit), the modifier flags (unsigned,
// decimal; only the Shift, Control, Option and Command bits are kept) and the key label.
std::optional<ShortcutAssignment> shortcutAssignment(std::string_view text);

struct WindowSnapshotRequest {
    std::string title;
    std::string path;

    friend bool operator==(const WindowSnapshotRequest &, const WindowSnapshotRequest &) = default;
};

// At least two words: the title words joined by single spaces, then the file path.
std::optional<WindowSnapshotRequest> windowSnapshot(std::string_view text);

} // namespace velquin::UITestArguments
