#include "VelquinApp/UpdateFeed/AppVersion.h"

#include "VelquinBuildInfo.h"

#include <algorithm>
#include <functional>

namespace velquin {

namespace {

constexpr std::size_t maxComponents = 8;
constexpr std::size_t maxDigits = 9;

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

std::optional<AppVersion> AppVersion::parse(std::string_view text)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::vector<std::int64_t> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (piece.empty() || piece.size() > maxDigits || components.size() == maxComponents)
            return std::nullopt;
        std::int64_t value = 0;
        for (const char c : piece) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        components.push_back(value);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return AppVersion(std::move(components), std::string(text));
}

AppVersion AppVersion::currentSystem(std::int64_t major, std::int64_t minor, std::int64_t patch)
{
    const std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (std::optional<AppVersion> version = parse(text))
        return *version;
    return *parse("0");
}

std::optional<AppVersion> AppVersion::current() { return parse(VelquinBuildInfo::version); }

int AppVersion::compare(const AppVersion &a, const AppVersion &b)
{
    const std::size_t length = std::max(a.m_components.size(), b.m_components.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t left = i < a.m_components.size() ? a.m_components[i] : 0;
        const std::int64_t right = i < b.m_components.size() ? b.m_components[i] : 0;
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

std::size_t AppVersion::hash() const
{
    std::size_t kept = m_components.size();
    while (kept > 1 && m_components[kept - 1] == 0)
        --kept;
    std::size_t seed = std::hash<std::size_t>{}(kept);
    for (std::size_t i = 0; i < kept; ++i)
        seed ^= std::hash<std::int64_t>{}(m_components[i]) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

} // namespace velquin
