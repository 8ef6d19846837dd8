#pragma once

#include <string>
#include <vector>

namespace velquin::test {

// A whole file read with plain reads, or "" when it cannot be opened or a read fails: a /proc file
// of a process that ends while it is read fails with ESRCH, which an ifstream would throw.
std::string fileContent(const std::string &path);

// A text's lines, without their newlines.
std::vector<std::string> linesOf(const std::string &text);

} // namespace velquin::test
