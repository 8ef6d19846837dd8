#pragma once

#include <string>

namespace velquin {

// The desktop's clipboard, as far as the models need it.
class ClipboardWriting {
public:
    virtual ~ClipboardWriting() = default;
    // Replaces the clipboard's content with `text` as plain text.
    virtual void setText(const std::string &text) = 0;
};

} // namespace velquin
