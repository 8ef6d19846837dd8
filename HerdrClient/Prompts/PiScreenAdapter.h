#pragma once

#include "HerdrClient/Prompts/ScreenAdapter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Reads the picker the pi agent asks its user through: numbered options between two rules of
// "─" with "Enter to select" under the lower one, optionally one question of several with a
// tab bar, or the review of the collected answers. Also pi's own dialog for an extension's
// select or confirm: a title under a rule, rows without numbers of which the current one is
// marked "→", and the hint "↑↓ navigate  enter select" (digits do nothing there); of a longer list
// it draws a window of ten rows that follows the cursor, with the cursor's place "(i/N)" under it.
// And pi's dialog for an extension's text input: the title under a rule, the line "> " the person
// types on, and the hint "enter submit  escape/ctrl+c cancel" above the lower rule.
// pi's example pickers are read too as they draw now: the hint above the lower rule, the cursor
// "> ", a long label or description wrapped onto lines indented like its first. Anything else gets
// the generic result.
class PiScreenAdapter final : public ScreenAdapter {
public:
    static constexpr std::string_view footerMarker = "Enter to select";
    static constexpr std::string_view textEntrySentinel = "Type something.";
    static constexpr std::array<std::string_view, 2> reviewMarkers = {"Review your answers",
                                                                      "Ready to submit your answers?"};
    static constexpr std::string_view incompleteReviewMarker = "Answer remaining questions before submitting";

    // One option of the picker.
    struct Option {
        std::string label;                      // without number and cursor
        std::optional<std::string> description; // indented continuation lines, space-joined
        bool isTextEntry;                       // the picker's free-text row
        std::optional<std::string> draft;       // free-text row: what is already typed

        friend bool operator==(const Option &, const Option &) = default;
    };

    // Everything read from one picker.
    struct Picker {
        std::optional<std::string> header;      // heading paragraph (question screen only)
        std::optional<std::string> question;    // the question, or the review screen's title
        std::vector<std::string> answers;       // review screen: "question: answer" each
        std::vector<Option> options;            // screen order
        std::optional<std::int64_t> cursor;     // index into options
        std::vector<InteractionStep> steps;     // the tab bar, submit tab included
        std::optional<std::int64_t> activeStep; // index into steps of the highlighted tab
        bool isReview;
        std::optional<std::string> lastWork; // the agent's last prose paragraph above
        std::string block;                   // upper rule through footer, LF-joined

        friend bool operator==(const Picker &, const Picker &) = default;
    };

    // pi's dialog for an extension's select or confirm.
    struct ExtensionDialog {
        std::optional<std::string> header;   // the title's first paragraph, when it has several
        std::optional<std::string> question; // the rest of the title
        std::vector<std::string> options;    // screen order, a wrapped row joined
        std::int64_t cursor;                 // the row marked "→"
        // Of a list longer than its window: which of pi's options the rows are.
        std::optional<InteractionChoiceWindow> window;
        std::optional<std::string> lastWork;
        std::string block; // upper rule through hint, LF-joined
        // The dialog is taller than the pane: its hint, and maybe more rows, are below the last row
        // drawn, which may be cut short.
        bool runsPastScreen = false;

        friend bool operator==(const ExtensionDialog &, const ExtensionDialog &) = default;
    };

    // pi's dialog for an extension's text input.
    struct InputDialog {
        std::optional<std::string> header;   // the title's first paragraph, when it has several
        std::optional<std::string> question; // the rest of the title
        // What is typed on its "> " line, as far as the line shows it (a long text scrolls).
        std::optional<std::string> draft;
        std::optional<std::string> lastWork;
        std::string block; // upper rule through lower rule, LF-joined

        friend bool operator==(const InputDialog &, const InputDialog &) = default;
    };

    // What optionMatch reads from an option line.
    struct OptionLine {
        bool selected;     // marked with the cursor U+276F
        std::string label; // may be empty

        friend bool operator==(const OptionLine &, const OptionLine &) = default;
    };

    PiScreenAdapter();

    const std::string &adapterID() const override { return adapterID_; }
    const std::set<std::string> &agentIDs() const override { return agentIDs_; }
    // Reads paneID, agentID, detectionText, visibleANSIText and paneRevision; never
    // currentTabLabel (only the styled screen shows the current tab).
    PendingInteraction parse(const ScreenAdapterInput &input) const override;

    // Building blocks of parse. Texts are split at LF only; a CR LF pair stays in its line.

    // The picker on an LF-ended screen; `visibleANSI` is the styled screen that shows the
    // current tab. Absent when the screen holds no single-choice picker.
    static std::optional<Picker> parsePicker(std::string_view text, const std::optional<std::string> &visibleANSI);
    // The extension dialog on an LF-ended screen: absent when the screen holds none.
    static std::optional<ExtensionDialog> parseExtensionDialog(std::string_view text);
    // The text-input dialog on an LF-ended screen: absent when the screen holds none.
    static std::optional<InputDialog> parseInputDialog(std::string_view text);
    // The extension dialog of a pane too short for it: pi draws its top, down to the pane's last row
    // or the one line of its footer kept under it, and its hint falls below. Every row drawn is in
    // `options`, the last perhaps cut short. Absent when the screen holds no such dialog.
    static std::optional<ExtensionDialog> parseTallExtensionDialog(std::string_view text);
    // "❯ 3. Label", "> 3. Label" or "  12. Label": a positive number, a full stop, then nothing or
    // a space.
    static std::optional<OptionLine> optionMatch(std::string_view line);
    // The tabs of a tab-bar line: □ unanswered, ■ answered, ✓ the submit tab.
    static std::vector<InteractionStep> parseSteps(std::string_view line);
    // The step whose label starts the tab drawn on a background colour in the styled screen.
    static std::optional<std::int64_t> activeStepIndex(const std::vector<InteractionStep> &steps,
                                                       const std::optional<std::string> &visibleANSI);
    // The nearest of the four paragraphs above line `above` that reads as prose.
    static std::optional<std::string> lastWork(const std::vector<std::string> &lines, std::size_t above);
    // Prose rather than a path, a listing or a sentence cut short.
    static bool isMeaningfulWork(std::string_view text);
    // pi's first-start intro, which covers the whole screen until it is dismissed.
    static bool showsIntro(std::string_view text);
    // The hint row of one of pi's own dialogs, read or not.
    static bool showsDialogHint(std::string_view text);

private:
    PendingInteraction extensionDialogInteraction(const ScreenAdapterInput &input, ExtensionDialog dialog) const;
    PendingInteraction inputDialogInteraction(const ScreenAdapterInput &input, InputDialog dialog) const;

    std::string adapterID_;
    std::set<std::string> agentIDs_;
};

} // namespace velquin
