/*
 * Scans decoded code points, not bytes, because UTF-8 continuation bytes can fall in 0x80 to 0x9F
 * and would pass for C1 controls.
 */
#include "HerdrClient/Actions/UserTextScreening.h"

#include "HerdrClient/Support/Text/UTF8.h"

namespace velquin {

bool holdsKeyPressControls(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeCodePoint(text, offset);
        const char32_t c = decoded.codePoint;
        if ((c < 0x20 && c != U'\t' && c != U'\n') || (c >= 0x7F && c <= 0x9F))
            return true;
        offset += decoded.length;
    }
    return false;
}

} // namespace velquin
