#pragma once

#include <string>

namespace velquin {

// Hands an address to the desktop's default handler (a browser for https).
class URLOpening {
public:
    virtual ~URLOpening() = default;
    // False when the address is not valid or no handler took it.
    virtual bool openURL(const std::string &address) = 0;
};

} // namespace velquin
