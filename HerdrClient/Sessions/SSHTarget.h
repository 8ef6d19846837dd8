#pragma once

#include <string_view>

namespace velquin {

// Whether a text may be handed to ssh as its destination argument.
namespace SSHTarget {

// False for the empty text, a text starting with "-" (ssh would read an option), and a text with
// any white space, line break, control or format character (categories Z*, Cc, Cf). Nothing else
// is checked: no syntax, port or length; letters outside ASCII are fine.
bool isValid(std::string_view target);

// True when some code point is white space, a line break, a control or a format character.
bool containsSpaceOrControl(std::string_view text);

} // namespace SSHTarget

} // namespace velquin
