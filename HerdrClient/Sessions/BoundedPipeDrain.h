#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin {

// Keeps the newest bytes read from a pipe: at most `maximumBytes`, the oldest dropped first, so a
// chatty child can never grow our memory.
class BoundedPipeDrain {
public:
    static constexpr std::size_t defaultMaximumBytes = 65536;

    explicit BoundedPipeDrain(std::size_t maximumBytes = defaultMaximumBytes) : m_maximumBytes(maximumBytes) {}

    void append(std::string_view bytes);
    const std::string &captured() const { return m_captured; }
    std::size_t maximumBytes() const { return m_maximumBytes; }

private:
    std::size_t m_maximumBytes;
    std::string m_captured;
};

} // namespace velquin
