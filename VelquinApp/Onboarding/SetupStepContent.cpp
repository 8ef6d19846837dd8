#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <array>
#include <charconv>

namespace velquin {

std::string CheckValue::joined() const
{
    std::string text;
    for (const TextRun &run : runs)
        text += run.text;
    return text;
}

StepControl StepControl::button(OnboardingAction action, OBButtonKind kind, std::optional<std::string> label)
{
    StepControl control;
    control.kind = Kind::button;
    control.action = action;
    control.buttonKind = kind;
    control.label = std::move(label);
    return control;
}

StepControl StepControl::hint(std::string text)
{
    StepControl control;
    control.kind = Kind::hint;
    control.text = std::move(text);
    return control;
}

StepControl StepControl::code(std::string text)
{
    StepControl control;
    control.kind = Kind::code;
    control.text = std::move(text);
    return control;
}

StepControl StepControl::launchSwitch(bool on)
{
    StepControl control;
    control.kind = Kind::launchSwitch;
    control.action = OnboardingAction::launchAtLogin;
    control.text = "Launch at login";
    control.on = on;
    return control;
}

namespace StepTexts {

namespace {

// The C library's printf follows the process locale, which Qt sets from the desktop's.
std::string oneDecimal(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    if (error != std::errc())
        return "0.0";
    return std::string(buffer.data(), end);
}

} // namespace

std::string kilobytes(std::int64_t bytes) { return oneDecimal(static_cast<double>(bytes) / 1000.0) + " KB"; }

std::string seconds(double value) { return oneDecimal(value) + " s"; }

} // namespace StepTexts

} // namespace velquin
