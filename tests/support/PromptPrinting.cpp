#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

namespace velquin {

namespace {

// Writes "name: value" pairs, values printed the way GoogleTest prints them.
class FieldWriter {
public:
    FieldWriter(std::ostream *out, const char *type) : out_(out) { *out_ << type << " {"; }
    ~FieldWriter() { *out_ << (multiline_ ? "\n}" : " }"); }

    FieldWriter(const FieldWriter &) = delete;
    FieldWriter &operator=(const FieldWriter &) = delete;

    FieldWriter &multiline()
    {
        multiline_ = true;
        return *this;
    }

    template <typename Value>
    FieldWriter &field(const char *name, const Value &value)
    {
        *out_ << (multiline_ ? "\n  " : (first_ ? " " : ", ")) << name << ": " << ::testing::PrintToString(value);
        first_ = false;
        return *this;
    }

private:
    std::ostream *out_;
    bool multiline_ = false;
    bool first_ = true;
};

} // namespace

void PrintTo(InteractionSourceKind value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionKind value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionChoiceKind value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionMechanism value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionCapability value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionConfidence value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionDiffLineKind value, std::ostream *out) { *out << rawValue(value); }
void PrintTo(InteractionSafetyState value, std::ostream *out) { *out << rawValue(value); }

void PrintTo(const InteractionChoice &value, std::ostream *out)
{
    FieldWriter(out, "Choice")
        .field("kind", value.kind)
        .field("label", value.label)
        .field("description", value.description)
        .field("shortcutKeys", value.shortcutKeys)
        .field("draft", value.draft);
}

void PrintTo(const InteractionStep &value, std::ostream *out)
{
    FieldWriter(out, "Step")
        .field("label", value.label)
        .field("isAnswered", value.isAnswered)
        .field("isSubmit", value.isSubmit);
}

void PrintTo(const InteractionProgress &value, std::ostream *out)
{
    FieldWriter(out, "Progress")
        .field("current", value.current)
        .field("total", value.total)
        .field("unanswered", value.unanswered);
}

void PrintTo(const InteractionPresentation &value, std::ostream *out)
{
    FieldWriter(out, "Presentation")
        .field("selectedChoiceIndex", value.selectedChoiceIndex)
        .field("checkedChoiceIndexes", value.checkedChoiceIndexes)
        .field("activeStepIndex", value.activeStepIndex)
        .field("mechanism", value.mechanism)
        .field("selectedChoicePreview", value.selectedChoicePreview);
}

void PrintTo(const InteractionEvidence &value, std::ostream *out)
{
    FieldWriter(out, "Evidence")
        .field("source", value.source)
        .field("providerID", value.providerID)
        .field("agentID", value.agentID)
        .field("paneRevision", value.paneRevision)
        .field("confidence", value.confidence)
        .field("capturedText", value.capturedText);
}

void PrintTo(const InteractionCommandEvidence &value, std::ostream *out)
{
    FieldWriter(out, "Command")
        .field("environment", value.environment)
        .field("reason", value.reason)
        .field("command", value.command);
}

void PrintTo(const InteractionDiffLine &value, std::ostream *out)
{
    FieldWriter(out, "DiffLine")
        .field("lineNumber", value.lineNumber)
        .field("kind", value.kind)
        .field("text", value.text);
}

void PrintTo(const InteractionDiffEvidence &value, std::ostream *out)
{
    FieldWriter(out, "Diff").field("filePath", value.filePath).field("lines", value.lines);
}

void PrintTo(const InteractionToolArgument &value, std::ostream *out)
{
    FieldWriter(out, "ToolArgument").field("name", value.name).field("value", value.value);
}

void PrintTo(const InteractionToolCallEvidence &value, std::ostream *out)
{
    FieldWriter(out, "ToolCall")
        .field("server", value.server)
        .field("tool", value.tool)
        .field("arguments", value.arguments);
}

void PrintTo(const InteractionFingerprint &value, std::ostream *out)
{
    *out << "Fingerprint(" << value.rawValue << ")";
}

void PrintTo(const PendingInteraction &value, std::ostream *out)
{
    FieldWriter(out, "PendingInteraction")
        .multiline()
        .field("paneID", value.paneID)
        .field("interactionID", value.interactionID)
        .field("kind", value.kind)
        .field("title", value.title)
        .field("header", value.header)
        .field("body", value.body)
        .field("progress", value.progress)
        .field("choices", value.choices)
        .field("steps", value.steps)
        .field("presentation", value.presentation)
        .field("capabilities", value.capabilities)
        .field("evidence", value.evidence)
        .field("contentEvidence", value.contentEvidence)
        .field("userPromptContext", value.userPromptContext)
        .field("safetyState", value.safetyState);
}

void PrintTo(InteractionDraftState value, std::ostream *out) { *out << rawValue(value); }

void PrintTo(const InteractionDraft &value, std::ostream *out)
{
    FieldWriter(out, "Draft")
        .field("paneID", value.key.paneID)
        .field("fingerprint", value.key.fingerprint)
        .field("text", value.text)
        .field("state", value.state);
}

void PrintTo(const ScreenAdapterInput &value, std::ostream *out)
{
    FieldWriter(out, "ScreenAdapterInput")
        .field("paneID", value.paneID)
        .field("agentID", value.agentID)
        .field("detectionText", value.detectionText)
        .field("visibleANSIText", value.visibleANSIText)
        .field("paneRevision", value.paneRevision)
        .field("currentTabLabel", value.currentTabLabel);
}

void PrintTo(const ParsedTerminalOption &value, std::ostream *out)
{
    FieldWriter(out, "ParsedTerminalOption")
        .field("label", value.label)
        .field("description", value.description)
        .field("isSelected", value.isSelected)
        .field("isChecked", value.isChecked)
        .field("isTextEntry", value.isTextEntry)
        .field("isSubmit", value.isSubmit);
}

void PrintTo(const ParsedTerminalStep &value, std::ostream *out)
{
    FieldWriter(out, "ParsedTerminalStep")
        .field("label", value.label)
        .field("isAnswered", value.isAnswered)
        .field("isSubmit", value.isSubmit)
        .field("isCurrent", value.isCurrent);
}

void PrintTo(const PromptClassifier::ParsedOption &value, std::ostream *out)
{
    FieldWriter(out, "ParsedOption")
        .field("number", value.number)
        .field("label", value.label)
        .field("selected", value.selected)
        .field("checked", value.checked);
}

void PrintTo(const PromptClassifier::NumberedOptionColumnLayout &value, std::ostream *out)
{
    FieldWriter(out, "NumberedOptionColumnLayout")
        .field("choiceLines", value.choiceLines)
        .field("previewLines", value.previewLines);
}

} // namespace velquin
