#pragma once

namespace velquin {

// A palette colour named in the pure view decisions, which stay free of Qt; the widgets turn it
// into the palette's QColor.
enum class AskDetailColour {
    clear,
    vadozVoid,
    surface,
    elevated,
    hover,
    selected,
    hairline,
    primaryText,
    secondaryText,
    tertiaryText,
    disabledText,
    done,
    blocked,
    action,
};

struct AskDetailTone {
    AskDetailColour colour = AskDetailColour::clear;
    double opacity = 1.0;

    friend bool operator==(const AskDetailTone &, const AskDetailTone &) = default;
};

// The glyphs that stand in for the symbol images of the views (all present in DejaVu Sans).
namespace AskDetailSymbol {
inline constexpr const char *exclamationCircle = "\u26A0";
inline constexpr const char *exclamationTriangle = "\u26A0";
inline constexpr const char *terminal = ">_";
inline constexpr const char *copy = "\u2750";
inline constexpr const char *document = "\u25A4";
inline constexpr const char *checkmark = "\u2713";
inline constexpr const char *eye = "\u25C9";
inline constexpr const char *square = "\u2610";
inline constexpr const char *checkedSquare = "\u2611";
inline constexpr const char *bolt = "\u26A1";
inline constexpr const char *alignLeft = "\u2261";
inline constexpr const char *arrowUp = "\u2191";
} // namespace AskDetailSymbol

} // namespace velquin
