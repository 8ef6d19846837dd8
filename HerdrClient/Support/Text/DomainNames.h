#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin::text {

// A host name in its ASCII form by UTS #46 (non-transitional, no STD3 rules), the way URL
// parsers see it: "ＬＯＣＡＬＨＯＳＴ" and "local\u00ADhost" become "localhost", "bücher"
// becomes "xn--bcher-kva". Nothing when the name is not valid (ill-formed UTF-8 included).
std::optional<std::string> domainNameToASCII(std::string_view name);

} // namespace velquin::text
