#pragma once

#include "VelquinApp/Onboarding/OnboardingAction.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the wizard's step bodies show, as plain values: the step builders decide them from the
// model's state and the step widgets only draw them over the onboarding kit.

// The eyebrow, title and lede every step body begins with.
struct StepHeaderContent {
    std::string eyebrow;
    std::optional<std::string> tag;
    bool required = false;
    std::string title;
    std::string lede;
    friend bool operator==(const StepHeaderContent &, const StepHeaderContent &) = default;
};

// One run of a check row's value. `mono` runs are set in the monospaced face at 12 pixels, `dim`
// runs in the tertiary colour.
struct TextRun {
    enum class Style { plain, mono, dim };
    std::string text;
    Style style = Style::plain;
    friend bool operator==(const TextRun &, const TextRun &) = default;
};

// A check row's value: runs shown as one line, or a grey placeholder bar while nothing is known.
struct CheckValue {
    bool placeholder = false;
    std::vector<TextRun> runs;

    static CheckValue bar() { return {true, {}}; }
    static CheckValue text(std::string text) { return {false, {{std::move(text), TextRun::Style::plain}}}; }
    static CheckValue mono(std::string text) { return {false, {{std::move(text), TextRun::Style::mono}}}; }
    static CheckValue dim(std::string text) { return {false, {{std::move(text), TextRun::Style::dim}}}; }
    // The runs run together, for tests and the accessible name.
    std::string joined() const;
    friend bool operator==(const CheckValue &, const CheckValue &) = default;
};

struct CheckRowContent {
    OBCheckIcon icon;
    std::string key;
    CheckValue value;
    // The kit's mark has no equality of its own: two marks are equal in kind and number.
    friend bool operator==(const CheckRowContent &a, const CheckRowContent &b)
    {
        return a.icon.kind == b.icon.kind && a.icon.value == b.icon.value && a.key == b.key && a.value == b.value;
    }
};

struct StepBadgeContent {
    std::string text;
    OBBadgeKind kind = OBBadgeKind::optional;
    friend bool operator==(const StepBadgeContent &, const StepBadgeContent &) = default;
};

// One trailing control of a permission block or a card: a kit button running an action, a quiet
// hint, a code text, or the launch-at-login switch (a label and a drawn switch that run the
// launchAtLogin action).
struct StepControl {
    enum class Kind { button, hint, code, launchSwitch };
    Kind kind = Kind::button;
    OnboardingAction action = OnboardingAction::continueSetup;
    OBButtonKind buttonKind = OBButtonKind::normal;
    // button: a title of its own in place of the action's label (its object name stays the label).
    std::optional<std::string> label;
    // hint, code: the text; launchSwitch: the label beside the switch.
    std::string text;
    // launchSwitch: drawn on.
    bool on = false;

    static StepControl button(OnboardingAction action, OBButtonKind kind, std::optional<std::string> label = {});
    static StepControl hint(std::string text);
    static StepControl code(std::string text);
    static StepControl launchSwitch(bool on);
    friend bool operator==(const StepControl &, const StepControl &) = default;
};

// The block that answers what a permission or an installed file lets Velquin do.
struct PermissionContent {
    std::string name;
    std::string location;
    StepBadgeContent badge;
    std::string lets;
    std::string cannot;
    std::string turnOff;
    std::string without;
    std::vector<StepControl> actions;
    friend bool operator==(const PermissionContent &, const PermissionContent &) = default;
};

namespace StepTexts {

// Bytes as decimal kilobytes with one decimal, never localised: 4213 reads "4.2 KB".
std::string kilobytes(std::int64_t bytes);
// Seconds with one decimal and the unit, never localised: 2.4 reads "2.4 s".
std::string seconds(double value);

} // namespace StepTexts

} // namespace velquin
