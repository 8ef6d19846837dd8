// The focused card's body and the notice banners: which notice wins, what each shows, and what
// each button asks of the model.
#include "VelquinApp/Expanded/FocusedPaneContent.h"

#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Expanded/FocusedPaneContentLayout.h"
#include "VelquinApp/UpdateFeed/NoticeBannerActions.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/WidgetKit/AttentionNote.h"
#include "VelquinApp/WidgetKit/StaleDraftBanner.h"
#include "VelquinApp/WidgetKit/StatusBanner.h"
#include "VelquinApp/WidgetKit/UpdateNoticeBanner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace velquin {
namespace {

using FocusedPaneContentLayout::Element;
using Phase = PaneInteractionPhase;

// Builds the state of pane "p1" for the tests below. The draft holds text even when it is not
// stale, so a case without a stale banner proves that the draft's state raises it, not the
// presence of text.
PaneInteractionState paneState(bool withPrompt, Phase phase, std::optional<std::string> error = std::nullopt,
                               bool staleDraft = false, std::string draftText = "old answer")
{
    PaneInteractionState state;
    state.paneID = "p1";
    // Without a prompt the interaction keeps its default, which the layout treats as no prompt
    // read; the phase then decides between the spinner and the "no structured prompt" line.
    if (withPrompt)
        state.interaction = test::detailPrompt(InteractionKind::question, "Which runner?", {test::option("Hosted")});
    state.phase = phase;
    state.error = std::move(error);
    state.draft.text = std::move(draftText);
    state.draft.state = staleDraft ? InteractionDraftState::stale : InteractionDraftState::attached;
    return state;
}

// Checks the order of a blocked card from top to bottom: the changed notice or the stale draft
// banner, then the prompt or its placeholder, then the error. A changed entry suppresses both the
// stale banner and the error, but with no state at all it is itself ignored.
TEST(FocusedPaneContentLayoutTest, BlockedContentPrecedence)
{
    struct Case {
        const char *name;
        std::optional<PaneInteractionState> state;
        // An empty string and no value differ here: "" means the prompt changed and no draft was
        // typed, while nullopt means that nothing changed.
        std::optional<std::string> changed;
        std::vector<Element> elements;
    };
    const std::string changedWording = "The interaction changed before the response was sent. Nothing was sent.";
    // Take the first "changed" row: its state carries the error "boom" and a stale draft, yet the
    // list is only note, re-read row and prompt. With the changed entry at nullopt, the same two
    // facts would each add a banner, as the "stale draft and error" row shows.
    const std::vector<Case> cases{
        {"no state yet: the spinner alone, even with a changed entry", std::nullopt, "yes", {Element::readingSpinner}},
        {"a prompt", paneState(true, Phase::idle), std::nullopt, {Element::detailView}},
        {"no prompt while reading", paneState(false, Phase::reading), std::nullopt, {Element::readingSpinner}},
        {"no prompt otherwise", paneState(false, Phase::idle), std::nullopt, {Element::noStructuredPrompt}},
        {"no prompt while settling", paneState(false, Phase::settling), std::nullopt, {Element::noStructuredPrompt}},
        // Above the new prompt, where a tall prompt cannot push it out of the panel's sight.
        {"changed: note and re-read, then the prompt, no stale banner, no error",
         paneState(true, Phase::idle, "boom", true),
         "",
         {Element::changedNote, Element::reReadRow, Element::detailView}},
        {"changed without a prompt read",
         paneState(false, Phase::reading),
         "",
         {Element::changedNote, Element::reReadRow, Element::readingSpinner}},
        {"stale draft",
         paneState(true, Phase::idle, std::nullopt, true),
         std::nullopt,
         {Element::staleDraftBanner, Element::detailView}},
        {"error banner last",
         paneState(true, Phase::idle, "Couldn't read the pane."),
         std::nullopt,
         {Element::detailView, Element::errorBanner}},
        // The notice follows the coordinator's outcome as the model records it, not the wording.
        {"the wording alone is only an error",
         paneState(true, Phase::idle, changedWording),
         std::nullopt,
         {Element::detailView, Element::errorBanner}},
        {"stale draft and error",
         paneState(false, Phase::idle, "gone", true),
         std::nullopt,
         {Element::staleDraftBanner, Element::noStructuredPrompt, Element::errorBanner}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since the expectation is one line shared by the
        // whole table and a failed row does not stop the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FocusedPaneContentLayout::blockedElements({c.state, c.changed}), c.elements);
    }
    EXPECT_EQ(FocusedPaneContentLayout::changedDetail(""), "The pane now shows a different prompt.")
        << "no draft was typed, so none is kept";
    // Any typed draft adds the second sentence here and a footnote quoting it below; an empty
    // draft gets neither, and its footnote is nullopt rather than an empty line.
    EXPECT_EQ(FocusedPaneContentLayout::changedDetail("ship it"),
              "The pane now shows a different prompt. Your draft is kept.");
    EXPECT_EQ(FocusedPaneContentLayout::changedFootnote(""), std::nullopt);
    EXPECT_EQ(FocusedPaneContentLayout::changedFootnote("ship it"), "Draft: ship it");
}

// Pins the body chosen for each status tested. Only the blocked branch leads to the element list
// checked above; the other statuses do not depend on a prompt having been read.
TEST(FocusedPaneContentLayoutTest, BranchByStatus)
{
    using FocusedPaneContentLayout::Branch;
    EXPECT_EQ(FocusedPaneContentLayout::branch(RollupStatus::blocked), Branch::blocked);
    EXPECT_EQ(FocusedPaneContentLayout::branch(RollupStatus::working), Branch::workingOutput);
    EXPECT_EQ(FocusedPaneContentLayout::branch(RollupStatus::done), Branch::doneSummary);
    EXPECT_EQ(FocusedPaneContentLayout::branch(RollupStatus::idle), Branch::idleInvitation);
    EXPECT_EQ(FocusedPaneContentLayout::branch(RollupStatus::unknown), Branch::noPendingPrompt);
}

class FocusedPaneContentTest : public ::testing::Test {
protected:
    // Puts a fresh card for one agent into a frame 440 wide. Tests set the model's fields before
    // calling this, because the card is built and given its item here, and nothing later in the
    // tests asks it to refresh.
    FocusedPaneContent &show(RollupStatus status, std::string summary = "Refactored the parser")
    {
        // The previous card goes before the next is built, so a test that calls this in a loop
        // never has two cards on the same model and clipboard.
        frame.reset();
        auto *content = new FocusedPaneContent(model, model, &clipboard);
        InteractionAttentionDisplayModel::Input input;
        // Pane "p1" and session "s" must match the AgentRef{"s", "p1"} used as selection and as
        // key of the changed entries; with another pair the notice tests would describe a
        // different agent.
        input.paneID = "p1";
        input.sessionID = "s";
        input.agentName = "claude";
        input.status = status;
        input.completionSummary = std::move(summary);
        content->setItem(InteractionAttentionDisplayModel(input));
        frame = std::make_unique<test::CardFrame>(content, 440);
        return *content;
    }
    // Looks a widget up by object name. A missing widget counts as not shown, so an EXPECT_FALSE
    // holds both for a hidden widget and for one that was never created.
    bool shown(const char *name) const
    {
        QWidget *widget = frame->findChild<QWidget *>(QString::fromLatin1(name));
        // isVisibleTo asks whether the widget would be visible once the frame is, so the answer
        // does not depend on the frame being on screen.
        return widget && widget->isVisibleTo(frame.get());
    }

    // Members are destroyed in reverse order, so the frame goes first while the model and the
    // clipboard handed to its card still exist. Keep the frame last.
    test::FakeVadozModel model;
    test::FakeClipboard clipboard;
    std::unique_ptr<test::CardFrame> frame;
};

// Gives the card an error, a stale draft and a changed entry at once, to show that the widgets
// follow the precedence of the layout table: only the changed notice and the prompt remain.
TEST_F(FocusedPaneContentTest, ChangedNoticeReReadsAndCarriesTheDraft)
{
    model.interactionState = paneState(true, Phase::idle, "boom", true);
    model.selection = AgentRef{"s", "p1"};
    model.changedUnderYou[AgentRef{"s", "p1"}] = "ship it";
    show(RollupStatus::blocked);
    EXPECT_TRUE(shown("changed-prompt-note"));
    EXPECT_FALSE(shown("stale-draft-banner"));
    EXPECT_FALSE(shown("pane-error-banner"));
    EXPECT_TRUE(shown("interaction-detail"));
    // The footnote is found by its text among all labels. Hidden labels are skipped, so a label
    // that is filled in but not shown does not count.
    bool footnote = false;
    for (QLabel *label : frame->findChildren<QLabel *>())
        footnote = footnote || (label->isVisibleTo(frame.get()) && label->text() == QStringLiteral("Draft: ship it"));
    EXPECT_TRUE(footnote);
    test::click(test::named(frame.get(), "re-read-live-ask"));
    // Comparing the whole list also proves that neither building the card nor the click asked
    // anything else of the recorded model calls.
    EXPECT_EQ(model.calls, std::vector<std::string>{"reReadSelected"});
    // This only requires that the picture can be written. It is not compared with a reference, so
    // a change in looks alone does not fail the test.
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/content-changed.png")));
}

// The notice of an answer that found the prompt changed: above the new prompt, so no tall prompt
// pushes it out of sight, and it keeps a draft only when one was typed.
TEST_F(FocusedPaneContentTest, ChangedNoticeSitsAboveTheNewPromptAndSpeaksOfADraftOnlyWhenTyped)
{
    // Captures by reference and reads the frame at each call, so it sees the card that the latest
    // show() built and not the one from the pass before.
    const auto visibleTexts = [&] {
        std::vector<std::string> texts;
        for (QLabel *label : frame->findChildren<QLabel *>())
            if (label->isVisibleTo(frame.get()))
                texts.push_back(label->text().toStdString());
        return texts;
    };
    const auto contains = [](const std::vector<std::string> &texts, const std::string &part) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string &text) { return text.find(part) != std::string::npos; });
    };
    model.interactionState = paneState(true, Phase::idle);
    model.selection = AgentRef{"s", "p1"};
    // Both passes have a changed entry, so the notice appears in both. Only the second, with "ship
    // it", may add the words about a kept draft.
    for (const std::string &draft : {std::string(), std::string("ship it")}) {
        SCOPED_TRACE("draft \"" + draft + "\"");
        model.changedUnderYou[AgentRef{"s", "p1"}] = draft;
        show(RollupStatus::blocked);
        const std::vector<std::string> texts = visibleTexts();
        EXPECT_TRUE(contains(texts, "The pane now shows a different prompt."));
        EXPECT_EQ(contains(texts, "Your draft is kept."), !draft.empty());
        QWidget *detail = test::named<QWidget>(frame.get(), "interaction-detail");
        QWidget *note = test::named<QWidget>(frame.get(), "changed-prompt-note");
        // Both pointers are used just below, so a missing widget has to end the test here.
        ASSERT_TRUE(detail && note);
        // The point at the note's height is its lower edge. Both points are mapped into the frame
        // because the widgets may have different parents. A note at y 10 with height 40 ends at
        // 50, so the prompt must start at 50 or lower; touching is allowed.
        EXPECT_LE(note->mapTo(frame.get(), QPoint(0, note->height())).y(), detail->mapTo(frame.get(), QPoint()).y())
            << "the notice comes before the new prompt";
        EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() +
                                          (draft.empty() ? QStringLiteral("/content-changed-no-draft.png")
                                                         : QStringLiteral("/content-changed-with-draft.png"))));
    }
}

// Has no changed entry, so the stale banner and the error may both appear, with the placeholder
// between them because no prompt was read. The draft has five lines, of which the banner shows the
// first three.
TEST_F(FocusedPaneContentTest, StaleDraftButtonsAndTheThreeLineCut)
{
    model.interactionState = paneState(false, Phase::idle,
                                       "Couldn't read the pane: connection reset by peer while "
                                       "reading the screen of pane p1.",
                                       true, "line one\nline two\nline three\nline four\nline five");
    show(RollupStatus::blocked);
    EXPECT_TRUE(shown("stale-draft-banner"));
    EXPECT_TRUE(shown("no-structured-prompt"));
    EXPECT_TRUE(shown("pane-error-banner"));
    EXPECT_EQ(test::named<QLabel>(frame.get(), "stale-draft-text")->text(),
              QStringLiteral("line one\nline two\nline three"));
    test::click(test::named(frame.get(), "stale-draft-reuse"));
    test::click(test::named(frame.get(), "stale-draft-discard"));
    // The recorded order is the order of the clicks, so this also proves that each button is wired
    // to its own operation and not to the other's.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"confirmSelectedDraftReuse", "discardSelectedDraft"}));
    EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + QStringLiteral("/content-stale-draft.png")));
}

// Walks through the statuses with no pane state. For blocked that means the reading spinner; the
// others show their line without needing a state.
TEST_F(FocusedPaneContentTest, OtherStatusesShowTheirOneLine)
{
    struct Case {
        RollupStatus status;
        const char *shownName;
        const char *file;
    };
    for (const Case &c : {Case{RollupStatus::done, "done-summary", "content-done"},
                          Case{RollupStatus::idle, "idle-invitation", "content-idle"},
                          Case{RollupStatus::unknown, "no-pending-prompt", "content-unknown"},
                          Case{RollupStatus::blocked, "reading-live-prompt", "content-reading"}}) {
        model.interactionState = std::nullopt;
        show(c.status);
        // Every name is checked in every pass, so a line that belongs to another status fails too.
        // The changed note is never a row's expected name and must therefore stay hidden
        // throughout.
        for (const char *name :
             {"done-summary", "idle-invitation", "no-pending-prompt", "reading-live-prompt", "changed-prompt-note"})
            EXPECT_EQ(shown(name), std::string(name) == c.shownName) << c.file << " " << name;
        EXPECT_TRUE(frame->picture().save(test::askDetailOutputFolder() + "/" + c.file + ".png"));
    }
}

TEST(NoticeBannerActionsTest, UpdateLinkOpensOnlyOverHTTPS)
{
    struct Case {
        const char *link;
        bool opens;
    };
    for (const Case &c : {Case{"https://example.org/velquin/releases/1.4.0", true},
                          Case{"HTTPS://example.org/download.tar.gz", true}, Case{"http://example.org/", false},
                          Case{"file:///usr/bin/xterm", false}, Case{"velquin-helper://run?cmd=rm", false},
                          Case{"javascript:alert(1)", false}, Case{"https:///no-host", false}, Case{"", false}})
        EXPECT_EQ(NoticeBannerActions::updateLinkOpens(c.link), c.opens) << c.link;
}

// Builds the advice for the banner table. The command and its button title are set together or not
// at all, so a row without a command also has no title for the button.
UpdateAdvice::Guidance advice(bool withCommand, std::string link)
{
    UpdateAdvice::Guidance guidance;
    guidance.headline = "Velquin 1.4.0 is available";
    guidance.detail = "You're on 1.3.2. Upgrade with Homebrew to keep the cask in sync.";
    if (withCommand) {
        guidance.command = "brew upgrade --cask Dolvenby/tap/velquin";
        guidance.commandActionTitle = "Copy upgrade command";
    }
    guidance.primaryLink = std::move(link);
    guidance.primaryLinkActionTitle = "Release notes";
    guidance.accessibilityReminder = "This version needs no Accessibility access.";
    return guidance;
}

// Each row looks at one button of a fresh banner: whether it is there, whether it can be pressed,
// and which model calls pressing it leaves behind.
TEST(NoticeBannerTest, BannerActionTable)
{
    struct Case {
        const char *name;
        UpdateAdvice::Guidance advice;
        bool copied;
        const char *button;
        bool buttonShown;
        // Checked only when the button is shown; a hidden button is not clicked, and its row
        // expects no calls.
        bool buttonLive;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"copy the command",
         advice(true, "https://x.org/n"),
         false,
         "update-copy-command",
         true,
         true,
         {"copyUpdateCommand"}},
        {"no command title: no command button",
         advice(false, "https://x.org/n"),
         false,
         "update-copy-command",
         false,
         false,
         {}},
        {"open an https link",
         advice(false, "https://x.org/n"),
         false,
         "update-open-link",
         true,
         true,
         {"openUpdateLink"}},
        {"a file link does nothing", advice(false, "file:///bin/sh"), false, "update-open-link", true, false, {}},
        {"skip resets the copied flag",
         advice(true, "https://x.org/n"),
         true,
         "update-skip",
         true,
         true,
         {"skipPendingUpdate", "setUpdateCommandCopied false"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row starts with an empty call list. It is declared before the
        // frame, so it also outlives the banner that refers to it.
        test::FakeVadozModel model;
        model.advice = c.advice;
        auto *banner = new UpdateNoticeBanner(model);
        banner->set(c.advice, c.copied);
        test::CardFrame frame(banner, 440);
        QPushButton *button = test::named<QPushButton>(&frame, c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isVisibleTo(&frame), c.buttonShown);
        if (c.buttonShown) {
            EXPECT_EQ(button->isEnabled(), c.buttonLive);
            // Qt ignores click() on a disabled button. That is why the file link row can click
            // like the rest and still expect an empty list.
            button->click();
        }
        EXPECT_EQ(model.calls, c.calls);
        const QString detail = test::named<QLabel>(&frame, "update-detail")->text();
        // Compares two truth values, so it works both ways: the copied text must replace the
        // detail when the flag is set and must not appear when it is clear.
        EXPECT_EQ(detail == QStringLiteral("Copied. Run it in a terminal."), c.copied);
        // The name depends on the flag alone, so the rows that are not copied write to the same
        // file and the last of them, the file link, is the picture that stays.
        const QString file =
            c.copied ? QStringLiteral("/banner-update-copied.png") : QStringLiteral("/banner-update.png");
        EXPECT_TRUE(frame.picture().save(test::askDetailOutputFolder() + file));
    }
}

TEST(NoticeBannerTest, JumpNoticeOffersTheQuotedAttachCommandOnly)
{
    // The model quotes the terminal id; the banner shows and copies that form and nothing else.
    const std::string quoted = R"(herdr terminal attach 't1; rm -rf ~ '\''x'\''')";
    struct Case {
        std::optional<std::string> command;
        bool copyShown;
    };
    for (const Case &c : {Case{quoted, true}, Case{std::nullopt, false}}) {
        test::FakeVadozModel model;
        // The banner knows only this callback. It holds the model by reference, so the model is
        // declared first and outlives the banner.
        auto *banner = new JumpNoticeBanner([&model] { model.copyJumpAttachCommand(); });
        banner->set(JumpNotice{"No Herdr terminal is attached. Attach a terminal to open this agent.", c.command});
        test::CardFrame frame(banner, 440);
        QPushButton *copy = test::named<QPushButton>(&frame, "jump-copy-attach");
        // The button exists with and without a command; only its visibility changes.
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->isVisibleTo(&frame), c.copyShown);
        // Collects visible labels that begin with the command. The notice's own sentence also
        // speaks of attaching a terminal but begins differently, so it is not picked up. One exact
        // match is expected with a command, none without.
        std::vector<QString> commandTexts;
        for (QLabel *label : frame.findChildren<QLabel *>())
            if (label->isVisibleTo(&frame) && label->text().startsWith(QStringLiteral("herdr terminal attach")))
                commandTexts.push_back(label->text());
        EXPECT_EQ(commandTexts,
                  c.command ? std::vector<QString>{QString::fromStdString(quoted)} : std::vector<QString>{});
        if (c.copyShown) {
            copy->click();
            EXPECT_EQ(model.calls, std::vector<std::string>{"copyJumpAttachCommand"});
            EXPECT_TRUE(frame.picture().save(test::askDetailOutputFolder() + "/banner-jump-hostile-id.png"));
        }
    }
}

} // namespace
} // namespace velquin
