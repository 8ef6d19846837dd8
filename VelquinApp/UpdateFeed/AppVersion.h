#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// A dotted version of 1 to 8 decimal numbers, ordered number by number with missing places read
// as 0 (so 1.2 == 1.2.0); rawValue is the text it came from, trimmed, and plays no part in order.
class AppVersion {
public:
    static std::optional<AppVersion> parse(std::string_view text);
    // The operating system's version; never missing ("0" when the numbers make no version).
    static AppVersion currentSystem(std::int64_t major, std::int64_t minor, std::int64_t patch);
    // This build's own version.
    static std::optional<AppVersion> current();

    const std::vector<std::int64_t> &components() const { return m_components; }
    const std::string &rawValue() const { return m_rawValue; }
    // Trailing zeros dropped, so equal versions hash alike.
    std::size_t hash() const;

    friend bool operator<(const AppVersion &a, const AppVersion &b) { return compare(a, b) < 0; }
    friend bool operator>(const AppVersion &a, const AppVersion &b) { return compare(a, b) > 0; }
    friend bool operator<=(const AppVersion &a, const AppVersion &b) { return compare(a, b) <= 0; }
    friend bool operator>=(const AppVersion &a, const AppVersion &b) { return compare(a, b) >= 0; }
    friend bool operator==(const AppVersion &a, const AppVersion &b) { return compare(a, b) == 0; }

private:
    AppVersion(std::vector<std::int64_t> components, std::string rawValue)
        : m_components(std::move(components)), m_rawValue(std::move(rawValue))
    {
    }
    static int compare(const AppVersion &a, const AppVersion &b);

    std::vector<std::int64_t> m_components;
    std::string m_rawValue;
};

} // namespace velquin
