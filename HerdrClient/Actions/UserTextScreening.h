#pragma once

#include <string_view>

namespace velquin {

// Text that a person typed or pasted reaches the terminal as literal input, where a control
// character acts as a key press (ESC starts a sequence, ^C interrupts, CR submits early). Such
// text is refused before anything is sent; the system's own key sequences are not screened.

// True when the text holds a C0 control other than TAB and LF, DEL, or a C1 control (U+0080 to
// U+009F). Ill-formed UTF-8 is judged by its decoded code points (each bad run reads as U+FFFD).
bool holdsKeyPressControls(std::string_view text);

// The refusal shown for such text.
inline constexpr std::string_view keyPressControlsRefusal =
    "The text holds control characters that would act as key presses in the terminal. Nothing was sent.";

} // namespace velquin
