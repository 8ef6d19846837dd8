#pragma once

#include <string>
#include <string_view>

namespace velquin {

// The text with every code point that could hide or reorder what a person reads written out as
// "⟨U+XXXX⟩": the bidirectional embeddings, overrides and isolates (U+202A–202E, U+2066–2069) and
// every C0 control but line feed and tab. Everything else, ill-formed bytes included (as U+FFFD),
// stays as it is. For display only: what is copied or sent keeps the original text.
std::string withVisibleControlCharacters(std::string_view text);

} // namespace velquin
