#pragma once

#include "Platform/Desktop/URLOpening.h"

namespace velquin {

// Opens addresses with the desktop's default handler (QDesktopServices).
class DesktopURLOpener final : public URLOpening {
public:
    bool openURL(const std::string &address) override;
};

} // namespace velquin
