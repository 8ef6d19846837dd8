#pragma once

#include <string>

namespace velquin::test {

// The text of a screen fixture, tests/fixtures/<relativePath>, for example
// loadScreenFixture("screens/claude/approval.txt").
//
// Fixture files hold the screen as text, with escapes written readably: "\e" stands for ESC
// (0x1B), "\a" for BEL (0x07) and "\\" for one backslash. Any other backslash is kept as it is.
// Everything else is the screen byte for byte, so the file's last byte is the screen's last
// byte: a screen that ends with a line feed is a file whose last line ends with one, and a
// screen that does not is a file saved without a final newline (check with `tail -c1`).
//
// Throws std::runtime_error, naming the path, when the file cannot be read.
std::string loadScreenFixture(std::string relativePath);

// The fixture escapes decoded, as loadScreenFixture does with the file's bytes.
std::string decodeFixtureEscapes(const std::string &text);

} // namespace velquin::test
