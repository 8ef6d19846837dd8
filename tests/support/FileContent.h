#pragma once

#include <string>

namespace velquin::test {

// A whole file read with plain reads, or "" when it cannot be opened or a read fails: a /proc file
// of a process that ends while it is read fails with ESRCH, which an ifstream would throw.
std::string fileContent(const std::string &path);

} // namespace velquin::test
