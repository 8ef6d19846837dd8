#pragma once

#include "Platform/Desktop/ClipboardWriting.h"

namespace velquin {

// The desktop clipboard through Qt's application clipboard; needs a QGuiApplication.
class QtClipboardWriter final : public ClipboardWriting {
public:
    void setText(const std::string &text) override;
};

} // namespace velquin
