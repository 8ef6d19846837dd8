/*
 * Converts a host name to its ASCII form through ICU, refusing input that is ill-formed or too
 * long for a 32-bit length before opening the converter.
 */
#include "HerdrClient/Support/Text/DomainNames.h"

#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace velquin::text {

std::optional<std::string> domainNameToASCII(std::string_view name)
{
    if (!isValidUTF8(name) || name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The deleter closes the converter on every return path.
    const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII, &status),
                                                              &uidna_close);
    if (U_FAILURE(status))
        return std::nullopt;

    const auto length = static_cast<std::int32_t>(name.size());
    std::string ascii(name.size() * 4 + 64, '\0');
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    std::int32_t written = uidna_nameToASCII_UTF8(idna.get(), name.data(), length, ascii.data(),
                                                  static_cast<std::int32_t>(ascii.size()), &info, &status);
    // On overflow ICU still reports the length it needs, so a second call with exactly that size
    // suffices; status and info must be reset first.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        ascii.assign(static_cast<std::size_t>(written), '\0');
        written = uidna_nameToASCII_UTF8(idna.get(), name.data(), length, ascii.data(), written, &info, &status);
    }
    // Faults in the name itself are reported in info.errors while status can still signal success,
    // so both are checked.
    if (U_FAILURE(status) || info.errors != 0)
        return std::nullopt;
    ascii.resize(static_cast<std::size_t>(written));
    return ascii;
}

} // namespace velquin::text
