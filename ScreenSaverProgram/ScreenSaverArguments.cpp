/*
 * Decides from words and one environment value where to draw. The parser first walks all the
 * words, noting help, root and the last window named, and only then settles the target, so the
 * order of the options does not matter. Window ids from either source go through the same strict
 * number reader, and its refusal becomes an error sentence. On an error the target keeps its
 * default, so callers need to look at the error first.
 */
#include "ScreenSaverProgram/ScreenSaverArguments.h"

#include <cctype>

namespace velquin {

std::optional<std::uint32_t> parseWindowID(std::string_view text)
{
    int base = 10;
    // A bare "0x" is too short to count as a prefix; it is read as decimal and refused at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Ten characters are enough for 4294967295, and ten hexadecimal digits stay below 2 to the
    // power of 40, so the 64-bit sum cannot overflow before the range check.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // For "0x1a" the value goes from 1 to 1 * 16 + 10 = 26.
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    if (value == 0 || value > 0xffffffffull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

ScreenSaverArguments ScreenSaverArguments::parse(const std::vector<std::string> &arguments,
                                                 const std::optional<std::string> &environmentWindow)
{
    ScreenSaverArguments result;
    bool root = false;
    std::optional<std::string> named;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        std::string_view word = arguments[index];
        // One or two leading dashes, as X programs take either.
        if (word.starts_with("--"))
            word.remove_prefix(1);
        if (word == "-h" || word == "-help") {
            result.help = true;
        } else if (word == "-root") {
            root = true;
        } else if (word == "-window-id") {
            // The next word is taken as the id whatever it looks like, so "-window-id -root" ends
            // in the error about "-root" further down.
            if (index + 1 >= arguments.size()) {
                result.error = "velquin-screensaver: -window-id needs the id of a window after it.";
                return result;
            }
            // Stepping the index keeps the id from being read as an option; a later window id
            // replaces an earlier one.
            named = arguments[++index];
        } else if (word.starts_with("-window-id=")) {
            named = std::string(word.substr(std::string_view("-window-id=").size()));
        }
    }
    if (named) {
        const std::optional<std::uint32_t> id = parseWindowID(*named);
        if (!id) {
            result.error = "velquin-screensaver: \"" + *named + "\" is not a window id; give one like 0x1a00003.";
            return result;
        }
        result.target = Target::window;
        result.window = *id;
    } else if (environmentWindow && !environmentWindow->empty()) {
        // Looked at only when no option named a window, so a bad value here does not disturb an
        // explicit id. It does stop "-root", which comes last, while an empty value counts as
        // unset.
        const std::optional<std::uint32_t> id = parseWindowID(*environmentWindow);
        if (!id) {
            result.error = "velquin-screensaver: XSCREENSAVER_WINDOW holds \"" + *environmentWindow +
                           "\", which is not a window id.";
            return result;
        }
        result.target = Target::window;
        result.window = *id;
    } else if (root) {
        result.target = Target::root;
    }
    return result;
}

} // namespace velquin
