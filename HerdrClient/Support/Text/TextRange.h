#pragma once

#include <cstddef>

namespace velquin::text {

// A byte range [begin, end) of a UTF-8 text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t length() const { return end - begin; }

    friend bool operator==(const TextRange &, const TextRange &) = default;
};

} // namespace velquin::text
