/*
 * Turns argument text into typed values, with an empty optional for anything that does not fit.
 * The compound readers first split the text with words(), check the number of pieces, and then
 * convert or move each piece. Numbers go through integer(), which gathers an unsigned 64-bit
 * magnitude and applies the sign and the target's range at the end.
 */
#include "VelquinApp/Shell/UITestArguments.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace velquin::UITestArguments {

template <std::integral T>
std::optional<T> integer(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    constexpr std::uint64_t maxMagnitude = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    for (const char character : text) {
        if (character < '0' || character > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(character - '0');
        // Tests before multiplying, so the magnitude cannot wrap. The maximum is
        // 18446744073709551615: after 1844674407370955161 a digit 5 still fits, while a 6 lowers
        // the quotient to 1844674407370955160 and is refused.
        if (magnitude > (maxMagnitude - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        if constexpr (std::is_signed_v<T>) {
            // The most negative value has no positive twin, so it is built from one less.
            const auto largest = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
            if (magnitude == 0)
                return T{0};
            if (magnitude - 1 > largest)
                return std::nullopt;
            // For a 64-bit T, "-9223372036854775808" gives magnitude - 1 = 9223372036854775807,
            // which T can hold; negating it and taking one more reaches the minimum without signed
            // overflow.
            return static_cast<T>(-static_cast<T>(magnitude - 1) - 1);
        } else {
            // An unsigned target accepts "-0" as zero but refuses "-1".
            if (magnitude != 0)
                return std::nullopt;
            return T{0};
        }
    }
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(magnitude);
}

// The template's body lives in this file, so other files can link only against the types
// instantiated here; a new width needs its own line.
template std::optional<std::int64_t> integer<std::int64_t>(std::string_view);
template std::optional<std::uint16_t> integer<std::uint16_t>(std::string_view);
template std::optional<std::uint32_t> integer<std::uint32_t>(std::string_view);
template std::optional<std::uint64_t> integer<std::uint64_t>(std::string_view);

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> pieces;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // Without a further space, find() returns npos and substr() takes the whole rest, which is
        // the last piece.
        const std::string_view piece = text.substr(0, space);
        if (!piece.empty())
            pieces.emplace_back(piece);
        if (space == std::string_view::npos)
            break;
        text.remove_prefix(space + 1);
    }
    return pieces;
}

bool isOn(std::string_view text) { return text == "on"; }

std::optional<AgentRef> agentRef(std::string_view text)
{
    std::vector<std::string> pieces = words(text);
    if (pieces.size() != 2)
        return std::nullopt;
    return AgentRef{std::move(pieces[0]), std::move(pieces[1])};
}

std::optional<ShortcutAssignment> shortcutAssignment(std::string_view text)
{
    std::vector<std::string> pieces = words(text);
    if (pieces.size() != 4)
        return std::nullopt;
    const std::optional<AppShortcutID> id = appShortcutIDFromRawValue(pieces[0]);
    const std::optional<std::uint16_t> keyCode = integer<std::uint16_t>(pieces[1]);
    const std::optional<std::uint64_t> flags = integer<std::uint64_t>(pieces[2]);
    if (!id || !keyCode || !flags)
        return std::nullopt;
    // Unknown flag bits are masked off rather than refused, unlike a bad number or id.
    return ShortcutAssignment{
        *id, GlobalKeyboardShortcut{*keyCode, *flags & GlobalKeyboardShortcut::modifierBits, std::move(pieces[3])}};
}

std::optional<WindowSnapshotRequest> windowSnapshot(std::string_view text)
{
    std::vector<std::string> pieces = words(text);
    if (pieces.size() < 2)
        return std::nullopt;
    WindowSnapshotRequest request;
    // The last word is the path, so a path cannot contain a space. "My  Window /tmp/a.png" gives
    // the title "My Window", its double space reduced to one.
    request.path = std::move(pieces.back());
    pieces.pop_back();
    for (const std::string &piece : pieces) {
        if (!request.title.empty())
            request.title += ' ';
        request.title += piece;
    }
    return request;
}

} // namespace velquin::UITestArguments
