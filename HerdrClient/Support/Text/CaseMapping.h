#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "HerdrClient/Support/Text/TextRange.h"

// Locale-independent case operations: the Unicode default lower-case mapping (never Turkish or
// Lithuanian rules, whatever the user's locale) and comparisons under default case folding, so
// "STRASSE" equals "straße" and "ΣΊΣΥΦΟΣ" equals "σίσυφος". Ill-formed bytes pass through
// unchanged.
namespace velquin::text {

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The text under default case folding, the form every comparison below uses.
std::string caseFolded(std::string_view text);

bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs);

// The first (or last) place where `needle` occurs in `text` ignoring case, as a byte range of
// `text`. A match never starts or ends inside the folding of one code point: "ss" is found in
// "straße" (as "ß"), "s" is not found in "ß". The empty needle is found at the start (or end).
std::optional<TextRange> findIgnoringCase(std::string_view text, std::string_view needle);
std::optional<TextRange> findLastIgnoringCase(std::string_view text, std::string_view needle);

bool containsIgnoringCase(std::string_view text, std::string_view needle);

} // namespace velquin::text
