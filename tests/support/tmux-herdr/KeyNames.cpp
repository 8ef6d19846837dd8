/*
 * Translates herdr key names into the words of tmux's send-keys by trying one form after another:
 * a single character, a name from the table, a function key, then a ctrl or alt combination. The
 * first form that fits decides, and a key that fits none yields nothing. Single characters are
 * tested before the name is lowercased, so "A" stays "A" while "Enter" and "ENTER" are the same
 * key.
 */
#include "KeyNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>
#include <utility>

namespace velquin::tmuxherdr {

namespace {

std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The left-hand names must be lowercase, because the lookup compares them with a lowered key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> namedKeys{{
    {"enter", "Enter"},  {"return", "Enter"}, {"esc", "Escape"},       {"escape", "Escape"}, {"up", "Up"},
    {"down", "Down"},    {"left", "Left"},    {"right", "Right"},      {"tab", "Tab"},       {"shift+tab", "BTab"},
    {"backtab", "BTab"}, {"space", "Space"},  {"backspace", "BSpace"}, {"delete", "DC"},     {"home", "Home"},
    {"end", "End"},      {"pageup", "PPage"}, {"pagedown", "NPage"},   {"insert", "IC"},     {"pgup", "PPage"},
    {"pgdn", "NPage"},   {"del", "DC"},
}};

bool isSingleCharacter(std::string_view key)
{
    if (key.empty())
        return false;
    // The lead byte tells how long the UTF-8 character is: 0xC3 gives 2, so the two bytes of "é"
    // count as one character. A continuation byte in front gives 0, which no key matches.
    const auto lead = static_cast<unsigned char>(key[0]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    return length == key.size() && (length > 1 || std::isprint(lead));
}

} // namespace

std::optional<TmuxKey> tmuxKey(std::string_view herdrKey)
{
    if (isSingleCharacter(herdrKey)) {
        if (herdrKey == " ")
            return TmuxKey{"Space", false};
        return TmuxKey{std::string(herdrKey), true};
    }
    const std::string name = lowered(herdrKey);
    for (const auto &[herdr, tmux] : namedKeys)
        if (name == herdr)
            return TmuxKey{std::string(tmux), false};

    // Function keys f1..f12.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
        std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // At most two digits get here, so stoi cannot overflow; "f0" and "f13" fail the range
        // check.
        const int number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 12)
            return TmuxKey{"F" + std::to_string(number), false};
        return std::nullopt;
    }

    // ctrl+<letter>, alt+<letter or digit>.
    for (const auto &[prefix, tmuxPrefix, digits] :
         {std::tuple{std::string_view("ctrl+"), std::string_view("C-"), false},
          std::tuple{std::string_view("alt+"), std::string_view("M-"), true}}) {
        if (name.rfind(prefix, 0) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const auto c = rest.empty() ? 0 : static_cast<unsigned char>(rest[0]);
        // "Ctrl+C" has become "ctrl+c" and gives "C-c"; "alt+1" gives "M-1", but "ctrl+1" gives
        // nothing.
        if (rest.size() == 1 && (std::isalpha(c) || (digits && std::isdigit(c))))
            return TmuxKey{std::string(tmuxPrefix) + rest, false};
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace velquin::tmuxherdr
