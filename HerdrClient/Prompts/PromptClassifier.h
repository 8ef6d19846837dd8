#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// One numbered option as a terminal prompt draws it.
struct ParsedTerminalOption {
    std::string label;                      // without number, marks and check box
    std::optional<std::string> description; // the indented lines under it, joined with "\n"
    bool isSelected;                        // a cursor mark or a trailing check mark
    std::optional<bool> isChecked;          // absent when the line has no check box
    bool isTextEntry;                       // the field for an answer of the user's own
    bool isSubmit;                          // the unnumbered "Submit" row under a multi-select's options

    friend bool operator==(const ParsedTerminalOption &, const ParsedTerminalOption &) = default;
};

// One tab of a wizard's tab bar.
struct ParsedTerminalStep {
    std::string label;
    bool isAnswered; // starts with U+2612 or U+2611
    bool isSubmit;   // contains "Submit"
    bool isCurrent;  // equals the current label the caller gave

    friend bool operator==(const ParsedTerminalStep &, const ParsedTerminalStep &) = default;
};

// The text operations the screen adapters share, and the registry a screen is parsed with.
// Every static operation is pure and never fails. Characters are extended grapheme clusters;
// texts are split into lines at LF only (callers hand in LF line ends, a CR LF pair stays
// inside its line).
class PromptClassifier {
public:
    explicit PromptClassifier(ScreenAdapterRegistry registry);

    const ScreenAdapterRegistry &registry() const { return registry_; }

    // Builds the adapter input from the arguments and parses it with the registry.
    PendingInteraction classifyInteraction(std::string paneID, std::optional<std::string> agent, std::string text,
                                           std::optional<std::string> visibleANSIText,
                                           std::optional<std::uint64_t> paneRevision,
                                           std::optional<std::string> currentTabLabel) const;

    // The text without terminal escape sequences (CSI such as SGR styling, OSC/DCS/SOS/PM/APC
    // strings ended by BEL or ST, charset selections and other two-character escapes). An ESC
    // that starts no complete sequence is kept as text. One pass over the bytes.
    static std::string stripAnsi(std::string_view text);

    // The latest prompt on a screen, from its start (a tab bar, a rule above the question or
    // the question itself) to the end of the text; absent without a "1." option that has a
    // question line above it.
    static std::optional<std::string> latestInteractionRegion(std::string_view screen);

    // The question line above the first option line.
    static std::optional<std::string> parseQuestionTitle(std::string_view region);

    // Every option line in screen order, preview box content kept out. Given the pane's width,
    // the lines a label wrapped onto are joined back into it instead of read as its description.
    static std::vector<ParsedTerminalOption> parseNumberedOptions(std::string_view region,
                                                                  std::optional<std::size_t> paneWidth = std::nullopt);

    // The numbers of the option lines in screen order; absent when a line among the options
    // starts with a digit where their numbers stand yet reads as no option (an option squeezed
    // or wrapped until its number ran into its text), so not every shown number is known.
    static std::optional<std::vector<std::int64_t>> shownOptionNumbers(std::string_view region);

    // The content of the preview box drawn right of the option list.
    static std::optional<std::string> selectedChoicePreview(std::string_view region);

    // The meaningful lines: no rules, options, footers, tab bars or the given title.
    static std::optional<std::string> interactionBody(std::string_view text,
                                                      const std::optional<std::string> &excluding);

    // The tabs of the first tab-bar line that reads as two to eight tabs.
    static std::vector<ParsedTerminalStep> parseWizardSteps(std::string_view text,
                                                            const std::optional<std::string> &currentLabel);

    // The first run drawn on a 24-bit background colour or in reverse video that holds a letter,
    // marks removed.
    static std::optional<std::string> highlightedTabLabel(std::string_view styledText);

    // Building blocks of the operations above.

    // One option line as read.
    struct ParsedOption {
        std::int64_t number; // 0 to 9
        std::string label;
        bool selected;
        std::optional<bool> checked; // absent without a check box

        friend bool operator==(const ParsedOption &, const ParsedOption &) = default;
    };

    // An option list cut into the choice column and the preview box right of it.
    struct NumberedOptionColumnLayout {
        std::vector<std::string> choiceLines;
        std::optional<std::vector<std::string>> previewLines; // absent without a preview

        friend bool operator==(const NumberedOptionColumnLayout &, const NumberedOptionColumnLayout &) = default;
    };

    static std::optional<ParsedOption> parseOptionLine(std::string_view line);
    static bool isInteractionFooter(std::string_view line);
    // The top and the bottom line of a drawn box, by its corner ("┌", "╭", "┏" and their bottom
    // twins); the line taken trimmed.
    static bool opensBox(std::string_view trimmedLine);
    static bool closesBox(std::string_view trimmedLine);
    // A wizard's tab bar: tab boxes and "Submit" (older Claude), or "Ask", two or more tabs and
    // "Submit" set apart by wide gaps (today's Claude). Takes the line without styling.
    static bool isTabBarLine(std::string_view line);
    // The header of a lone question, "Ask · <header>" on its own line; none on any other line.
    static std::optional<std::string> askHeader(std::string_view line);
    // The lines under the option line at `after` indented past its number, without trailing
    // empty entries.
    static std::vector<std::string> optionDescriptionLines(const std::vector<std::string> &lines, std::size_t after);
    // How many of those lines carry on the option's label: each follows a line the pane wrapped,
    // one the next word would not have fitted on within `paneWidth` columns.
    static std::size_t wrappedLabelLineCount(const std::vector<std::string> &lines, std::size_t after,
                                             std::size_t paneWidth);
    // The nearest line above `before` that is not blank, a rule or a tab bar.
    static std::optional<std::size_t> questionTitleIndex(const std::vector<std::string> &lines, std::size_t before);
    static NumberedOptionColumnLayout splitChoiceAndPreviewColumns(const std::vector<std::string> &lines);
    // The inside of the first box drawn in the preview column.
    static std::vector<std::string> cleanBoxPreview(const std::vector<std::string> &lines);

private:
    ScreenAdapterRegistry registry_;
};

} // namespace velquin
