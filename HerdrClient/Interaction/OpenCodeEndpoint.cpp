/*
 * Accepts a URL text only when it names a loopback host over plain HTTP, and writes such an
 * endpoint back as text. parseLoopback cuts the text into host, port and path and gives each to a
 * helper that returns its normal form or nothing; the first refusal ends the parse with no reason
 * given. Hosts are compared by value after normalising, so different spellings of one address give
 * the same string. No name is looked up and nothing is sent.
 */
#include "HerdrClient/Interaction/OpenCodeEndpoint.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/DomainNames.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace velquin {

namespace {

// Stops at the colon; the "//" is tested on its own, after the query and fragment check.
constexpr std::string_view scheme = "http:";
constexpr std::uint32_t loopbackIPv4 = 0x7F000001;

// Gives -1 for anything but a hex digit. addressNumber uses it for every base and then refuses
// digits too large for the base.
int hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// One part of a dotted address in C notation: an optional "+", then "0x" hex, a leading "0"
// octal, else decimal.
std::optional<std::uint64_t> addressNumber(std::string_view digits)
{
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    int base = 10;
    // Hex is tested first, since both prefixes start with 0. A lone "0" has neither and reads as
    // decimal zero, while "0x" leaves nothing and is refused below.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() >= 2 && digits[0] == '0') {
        base = 8;
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : digits) {
        const int number = hexValue(digit);
        // "010" is octal and gives 8; "09" is refused because 9 is not below 8.
        if (number < 0 || number >= base)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(number);
        // Testing after each digit keeps the value within 32 bits, so the next multiplication
        // cannot overflow 64.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return value;
}

// An IPv4 address in any of the classic forms URL parsers accept: one to four parts, the last
// filling the bytes the others leave ("127.1" is 127.0.0.1, "2130706433" too).
std::optional<std::uint32_t> ipv4Address(std::string_view text)
{
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        // The fourth part takes all the remaining text, dots included, and addressNumber refuses a
        // dot. So "1.2.3.4.5" and "127.0.0.1." both fail.
        const bool last = dot == std::string_view::npos || part == 3;
        const std::optional<std::uint64_t> number = addressNumber(last ? text : text.substr(0, dot));
        if (!number)
            return std::nullopt;
        if (!last) {
            if (*number > 0xFF)
                return std::nullopt;
            address = (address << 8) | static_cast<std::uint32_t>(*number);
            text.remove_prefix(dot + 1);
            continue;
        }
        // For "127.1" the last part is number 1, so three bytes are free: 1 fits, and 127 shifted
        // by 24 bits, or 1, is 0x7F000001. A lone part may fill all four bytes and needs no test,
        // as addressNumber caps it.
        const int freeBytes = 4 - part;
        if (freeBytes < 4 && *number >> (8 * freeBytes) != 0)
            return std::nullopt;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(address) << (8 * freeBytes)) | *number);
    }
    return std::nullopt;
}

bool isLoopbackIPv6(std::string_view literal)
{
    // A zone ("%25eth0") or a future address form never names this host's ::1.
    const std::string text(literal);
    in6_addr address{};
    // inet_pton needs a null-terminated string, hence the copy. Comparing the parsed bytes makes
    // "0:0:0:0:0:0:0:1" the same as "::1".
    return ::inet_pton(AF_INET6, text.c_str(), &address) == 1 &&
           std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
}

// The normal form of a host that is loopback, else nothing.
std::optional<std::string> loopbackHost(std::string_view hostText)
{
    if (hostText.starts_with('[')) {
        // A lone "[" fails the first test, so size() - 2 cannot wrap around.
        if (!hostText.ends_with(']') || !isLoopbackIPv6(hostText.substr(1, hostText.size() - 2)))
            return std::nullopt;
        return std::string("::1");
    }
    const bool ascii = text::isASCII(hostText);
    std::optional<std::string> name =
        ascii ? std::optional(text::lowercased(hostText)) : text::domainNameToASCII(hostText);
    // A name spelled with other characters must come out as a plain host name or address.
    if (!name || (!ascii && name->find('+') != std::string::npos))
        return std::nullopt;
    if (const std::optional<std::uint32_t> address = ipv4Address(*name))
        return *address == loopbackIPv4 ? std::optional<std::string>("127.0.0.1") : std::nullopt;
    if (*name == "localhost")
        return name;
    return std::nullopt;
}

// The two layers tell apart a bad port (outer empty) and no port given (inner empty). "localhost:"
// counts as no port.
std::optional<std::optional<std::uint16_t>> portNumber(std::string_view digits)
{
    if (digits.empty())
        return std::optional<std::uint16_t>();
    std::uint32_t value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        // Refuses "65536" and keeps a long digit string from overflowing. Leading zeros vanish, so
        // "0080" is 80.
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(value));
}

bool isUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Sees ASCII bytes other than "%" only; normalizedPath deals with the rest before asking.
bool isForbiddenInPath(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F ||
           std::string_view(" \"<>\\^`{|}").find(static_cast<char>(byte)) != std::string_view::npos;
}

void appendEscape(std::string &out, unsigned char byte)
{
    constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

// The path in its fully encoded normal form, or nothing when a strict parser refuses it. Each
// byte of an ill-formed UTF-8 sequence stands for one U+FFFD, as URL parsers read it.
std::optional<std::string> normalizedPath(std::string_view path)
{
    std::string out;
    for (std::size_t index = 0; index < path.size(); ++index) {
        const auto byte = static_cast<unsigned char>(path[index]);
        if (byte == '%') {
            // Both digits must lie inside the path, so a "%" in one of the last two places is
            // refused.
            const int high = index + 2 < path.size() ? hexValue(path[index + 1]) : -1;
            const int low = high >= 0 ? hexValue(path[index + 2]) : -1;
            if (low < 0)
                return std::nullopt;
            const auto decoded = static_cast<unsigned char>(high * 16 + low);
            // "%7e" becomes "~", but "%2f" becomes "%2F" and stays escaped, so it never turns into
            // a path separator.
            if (isUnreserved(decoded))
                out += static_cast<char>(decoded);
            else
                appendEscape(out, decoded);
            index += 2;
        } else if (byte >= 0x80) {
            const text::DecodedCodePoint decoded = text::decodeCodePoint(path, index);
            const std::string_view bytes = path.substr(index, decoded.length);
            // U+FFFD may also be written in the path itself, so the bytes decide. A real one is
            // escaped below and skipped whole; an ill-formed byte is replaced, and the loop moves
            // on by that byte alone.
            if (decoded.codePoint == text::replacementCharacter && bytes != "\uFFFD") {
                out += "%EF%BF%BD";
                continue;
            }
            for (const char part : bytes)
                appendEscape(out, static_cast<unsigned char>(part));
            // The loop adds the last step itself: a two-byte character moves the index by 1 here
            // and 1 there.
            index += decoded.length - 1;
        } else if (isForbiddenInPath(byte)) {
            return std::nullopt;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace

std::optional<OpenCodeEndpoint> OpenCodeEndpoint::parseLoopback(std::string_view urlText)
{
    // The scheme is compared as written: "HTTP://" is refused.
    if (!urlText.starts_with(scheme))
        return std::nullopt;
    std::string_view rest = urlText.substr(scheme.size());
    if (rest.find_first_of("?#") != std::string_view::npos || !rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    const std::size_t pathStart = rest.find('/');
    const std::string_view authority = rest.substr(0, pathStart);
    // Any "@" names user information, even an empty one.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;

    std::string_view hostText = authority;
    std::string_view portText;
    // An IPv6 host has colons of its own, so it is cut at "]" before a port is looked for. The
    // brackets stay on, as loopbackHost knows the form by them.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        hostText = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return std::nullopt;
        if (!after.empty())
            portText = after.substr(1);
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        // An unbracketed "::1" splits into host ":" and port "1", and loopbackHost then refuses
        // the host.
        hostText = authority.substr(0, colon);
        portText = authority.substr(colon + 1);
    }

    const std::optional<std::optional<std::uint16_t>> port = portNumber(portText);
    if (!port)
        return std::nullopt;
    std::optional<std::string> host = loopbackHost(hostText);
    if (!host)
        return std::nullopt;
    // No slash gives an empty path, which stays different from "/" when endpoints are compared.
    std::optional<std::string> path =
        normalizedPath(pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart));
    if (!path)
        return std::nullopt;
    return OpenCodeEndpoint{.host = std::move(*host), .port = *port, .path = std::move(*path)};
}

// For an endpoint made by parseLoopback, parsing this text again gives an equal one.
std::string OpenCodeEndpoint::text() const
{
    std::string url = "http://";
    // Of the accepted hosts only "::1" holds a colon; without brackets it would run into the port.
    url += host.find(':') == std::string::npos ? host : "[" + host + "]";
    if (port)
        url += ":" + std::to_string(*port);
    url += path;
    return url;
}

} // namespace velquin
