#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velquin::text {

// The enumeration case whose wire text is `text`. `texts[n]` is the text of the case whose
// value is n, the same table a case's raw value is read from, so the two stay each other's
// inverse. Exact, case-sensitive comparison.
template <typename Enum, std::size_t count>
std::optional<Enum> enumFromText(const std::array<std::string_view, count> &texts, std::string_view text)
{
    for (std::size_t index = 0; index < count; ++index) {
        if (texts[index] == text)
            return static_cast<Enum>(index);
    }
    return std::nullopt;
}

} // namespace velquin::text
