#pragma once

#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Support/Text/ICURegex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Reads the prompts the Codex agent draws while it waits: the approval of a shell command, of a
// patch's edits or of an MCP server's tool call, one question of a questionnaire, and the
// confirmation to submit with questions left unanswered. Works on the whole screen line by line;
// anything else gets the generic result.
class CodexScreenAdapter final : public ScreenAdapter {
public:
    // The texts that identify Codex's prompts on screen (phrases compared lowercased).
    struct Markers {
        static constexpr std::string_view questionHeader = R"(^\s*Question\s+\d+/\d+(?:\s+\(\d+\s+unanswered\))?\s*$)";
        static constexpr std::string_view addNotes = "tab to add notes";
        static constexpr std::string_view submitAll = "enter to submit all";
        // A screen is a question when every phrase of one group is a whole footer segment.
        static const std::vector<std::vector<std::string>> &questionFooters();
        static constexpr std::string_view notesFocus = "\u203A add notes";
        static constexpr std::string_view reviewTitle = "Submit with unanswered questions?";
        static constexpr std::string_view reviewFooter = "press enter to confirm or esc to go back";
        static constexpr std::string_view approvalTitle = "Would you like to run the following command?";
        static constexpr std::string_view editsApprovalTitle = "Would you like to make the following edits?";
        static constexpr std::string_view approvalFooter = "press enter to confirm or esc to cancel";
        // The form that asks before a tool of an MCP server runs.
        static constexpr std::string_view toolApprovalTitle = R"re(^Allow the (.+) MCP server to run tool "(.+)"\?$)re";
        static constexpr std::string_view toolApprovalFooter = "enter to submit | esc to cancel";
    };

    CodexScreenAdapter();

    const std::string &adapterID() const override { return adapterID_; }
    const std::set<std::string> &agentIDs() const override { return agentIDs_; }
    // Reads paneID, agentID, detectionText and paneRevision.
    PendingInteraction parse(const ScreenAdapterInput &input) const override;

private:
    // One option as read from the screen.
    struct ParsedOption {
        std::string label;
        std::optional<std::string> description;
        bool selected;                          // the line carried a cursor mark
        std::optional<std::string> shortcutKey; // lowercased letter or "esc" in parentheses (approvals)
    };

    // A numbered line that opens an approval option.
    struct Start {
        std::size_t lineIndex; // within the approval block
        std::int64_t number;
        bool selected;
        std::string remainder; // trimmed text after the number's full stop
    };

    // An answer row of an approval as drawn: its numbered first line and the lines its label wrapped
    // onto.
    struct AnswerRow {
        Start start;
        std::vector<std::string> continuation; // top to bottom
    };

    // The answer rows read from the footer up, as far as they go on.
    struct AnswerRows {
        std::vector<AnswerRow> rows; // bottom to top
        std::size_t firstLine;       // block index of the topmost line read
        bool markedAbove;            // Codex's mark of rows scrolled away above stands over them
        bool headless;               // the topmost lines read continue a row whose start is off the screen
    };

    // The answers of an approval as far as its screen draws them.
    struct ApprovalOptions {
        std::vector<ParsedOption> options; // whole rows only, top to bottom
        std::vector<std::int64_t> numbers; // each row's own number
        std::size_t firstLine;             // block index of the answers' topmost line
        bool cutAbove;                     // rows above these are off the screen
        bool cutBelow;                     // rows below these are off the screen
    };

    std::optional<PendingInteraction> parseApproval(const ScreenAdapterInput &input, const std::string &text) const;
    std::optional<PendingInteraction> parseToolApproval(const ScreenAdapterInput &input, const std::string &text) const;
    std::optional<PendingInteraction> parseReview(const ScreenAdapterInput &input, const std::string &text) const;
    std::optional<PendingInteraction> parseQuestion(const ScreenAdapterInput &input, const std::string &text) const;

    static std::optional<ApprovalOptions> parseApprovalOptions(const std::vector<std::string> &block);
    static std::optional<AnswerRows> readAnswerRows(const std::vector<std::string> &block, std::size_t end);
    static bool hasStandardKeys(const ApprovalOptions &answers);
    static std::vector<InteractionChoice> approvalChoices(const ApprovalOptions &answers, bool isCommand,
                                                          bool standardKeys);
    static std::vector<ParsedOption> parseOptions(const std::vector<std::string> &lines);
    static std::optional<ParsedOption> parseOptionLine(std::string_view line);
    // Plain options of a question or review screen: no shortcut keys, no typed draft.
    static std::vector<InteractionChoice> optionChoices(const std::vector<ParsedOption> &options);
    static bool isOptionLine(std::string_view line);
    static std::optional<std::string> commandPrefix(std::string_view label);
    static std::optional<InteractionContentEvidence> parseCommandEvidence(const std::vector<std::string> &lines);
    static bool hasQuestionFooter(std::string_view lowercasedText);
    static std::optional<std::int64_t> integerCapture(std::size_t group, const text::RegexMatch &match,
                                                      std::string_view line);
    static InteractionEvidence evidence(const ScreenAdapterInput &input, const std::string &adapterID,
                                        const std::string &text);

    std::string adapterID_;
    std::set<std::string> agentIDs_;
};

} // namespace velquin
