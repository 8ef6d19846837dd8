#pragma once

#include <string>
#include <string_view>

namespace velquin::text {

// The text in Unicode Normalization Form C. Text that ICU cannot take is returned unchanged.
std::string nfcNormalized(std::string_view text);

// Whole-text equality after NFC of both sides: "é" typed as one code point equals "e" followed by
// the combining acute accent. No trimming, no case folding.
bool canonicallyEqual(std::string_view lhs, std::string_view rhs);

} // namespace velquin::text
