/*
 * Brings text to NFC through ICU and compares texts in that form. If ICU reports an error, the
 * input comes back unchanged, so canonicallyEqual then compares that side by its original bytes.
 */
#include "HerdrClient/Support/Text/Normalization.h"

#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <cstdint>
#include <limits>

namespace velquin::text {

namespace {

constexpr std::size_t maxICULength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

} // namespace

std::string nfcNormalized(std::string_view text)
{
    // ASCII is always in NFC; so is text ICU cannot take, as far as we can tell.
    if (isASCII(text) || text.size() > maxICULength)
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    // The instance is a shared one owned by ICU and must not be deleted.
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr)
        return std::string(text);
    std::string result;
    // The sink appends to result; the input size is only a capacity hint.
    icu::StringByteSink<std::string> sink(&result, static_cast<std::int32_t>(text.size()));
    nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink, nullptr, status);
    if (U_FAILURE(status))
        return std::string(text);
    return result;
}

bool canonicallyEqual(std::string_view lhs, std::string_view rhs)
{
    // Identical bytes need no normalization, which spares the common case two conversions.
    if (lhs == rhs)
        return true;
    return nfcNormalized(lhs) == nfcNormalized(rhs);
}

} // namespace velquin::text
