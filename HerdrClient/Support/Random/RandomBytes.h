#pragma once

#include <span>
#include <string>

namespace velquin {

// Fills the bytes from the kernel's random source (getrandom), falling back to the standard
// library's random device should the kernel refuse. Never fails.
void fillRandomBytes(std::span<unsigned char> bytes);

// A random (version 4, RFC 9562 variant) UUID as 36 characters of upper-case hex with hyphens:
// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX", Y one of 8, 9, A, B.
std::string randomUUIDText();

} // namespace velquin
