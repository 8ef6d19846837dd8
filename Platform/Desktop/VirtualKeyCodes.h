#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// The app stores keys as virtual key codes that follow the US layout's key positions (1 is S, 18
// the key that types 1, 36 Return, 123 to 126 the arrows). These tables tie them to X keysyms and
// to Qt's key numbers.
struct VirtualKey {
    std::uint16_t code = 0;
    // The text the key types without modifiers ("s", "1", "["), or its name ("F1", "Home") where
    // it types none that a label could show; empty for the keys with a fixed label.
    std::string characters;
};

// The unshifted X keysym of a virtual key code; none for a code the table does not know.
std::optional<std::uint32_t> keysymForVirtualKey(std::uint16_t code);
// The virtual key of a Qt key (Qt::Key), shifted symbols mapped back to their key ("!" is the key
// of "1"); none for keys without a place in the table.
std::optional<VirtualKey> virtualKeyForQtKey(int qtKey);

} // namespace velquin
