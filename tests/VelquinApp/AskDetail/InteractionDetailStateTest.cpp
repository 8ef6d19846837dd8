/*
 * Pins down the functions that turn an InteractionDetailInput into what a prompt's detail view
 * draws: its elements and their order, notices, title, step chips, buttons and review, and how
 * much to redraw. The tests work on plain values with no view or terminal, and many run a table of
 * named cases through one loop. inputOf wraps a prompt as an idle input without a floor, and
 * wizard builds a question with several steps; a test then changes the copy it got, so no state
 * passes between tests. The plain layout and the question flow are fed the same prompts where both
 * must give the same notice.
 */
#include "VelquinApp/AskDetail/InteractionDetailState.h"

#include "VelquinApp/AskDetail/AskDetailTestValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace velquin {
namespace {

using test::detailPrompt;
using test::option;
using test::orderOf;
using Element = PlainDetailLayout::Element;

// Gives the neutral starting point: idle, no floor, and floorArmed true, so that nothing is held
// back until a test says so. The recommended order is left empty, so tests that call
// questionFlowLayout set one first, because the buttons come from that order. The prompt is taken
// by value and moved in, so the caller's own copy can be used again.
InteractionDetailInput inputOf(PendingInteraction interaction)
{
    return InteractionDetailInput{.interaction = std::move(interaction),
                                  .phase = PaneInteractionPhase::idle,
                                  .recommended = std::nullopt,
                                  .floor = std::nullopt,
                                  .floorArmed = true};
}

// Each row starts from the approval "Run ls?" with the body "ls -la" and two options, and names
// only what it changes. The element lists are compared as whole vectors, so a wrong order fails as
// much as a missing or extra element.
TEST(PlainDetailLayout, ElementsFollowWhatThePromptHolds)
{
    struct Case {
        const char *name;
        // A std::function lets lambdas with and without captures, and the ones cutQuestion
        // returns, stand in the same table.
        std::function<void(InteractionDetailInput &)> change;
        bool framed;
        std::vector<Element> elements;
        // This is compared for every row, so a row that leaves it out asserts that there is no
        // header tag.
        std::optional<std::string> headerTag = std::nullopt;
        // This is the exact wording, compared only when a row gives it. Whether there is a notice
        // at all is read from the elements instead, so the rows for partly shown evidence need not
        // repeat a text that another test checks.
        std::optional<std::string_view> cutNotice = std::nullopt;
    };
    // Rows capture this by reference, so it has to stay alive until the loop below has run them.
    // It is const: a row that needs a variant changes its own copy.
    const InteractionCommandEvidence command{.environment = std::nullopt, .reason = std::nullopt, .command = "ls"};
    // Makes a change for a question read from a cut pane. The inner lambda keeps its own copy of
    // the text, because the parameter is gone once this returns. The rows that use it turn on the
    // blank line: when "Run ls?" follows the cut mark with no blank line between, its start may be
    // missing and the notice shows; when a blank line parts it from the transcript above, the
    // question is whole and there is no notice.
    const auto cutQuestion = [](std::string capturedText) {
        return [capturedText](InteractionDetailInput &in) {
            in.interaction.kind = InteractionKind::question;
            in.interaction.evidence.cutAbove = true;
            in.interaction.evidence.capturedText = capturedText;
        };
    };
    const std::vector<Case> cases = {
        {"an approval is framed, its body shown",
         [](InteractionDetailInput &) {},
         true,
         {Element::title, Element::promptText, Element::choiceRows}},
        {"a question is not framed",
         [](InteractionDetailInput &in) { in.interaction.kind = InteractionKind::question; },
         false,
         {Element::title, Element::promptText, Element::choiceRows}},
        {"an empty title still leaves its element, an empty body none",
         [](InteractionDetailInput &in) {
             // Empty and absent differ for the title but not for the body: an empty title still
             // yields Element::title, while an empty body yields no promptText. The next row
             // resets them and loses the title too.
             in.interaction.title = "";
             in.interaction.body = "";
         },
         true,
         {Element::title, Element::choiceRows}},
        {"no title and no body",
         [](InteractionDetailInput &in) {
             // With the title, the body and the content evidence all absent, only the choices are
             // left, so the prompt can still be answered.
             in.interaction.title.reset();
             in.interaction.body.reset();
             in.interaction.contentEvidence.reset();
         },
         true,
         {Element::choiceRows}},
        {"progress and the user's request",
         [](InteractionDetailInput &in) {
             // Both additions have fixed places: the progress header goes above the title, and the
             // user's request goes between the title and the prompt text.
             in.interaction.progress = InteractionProgress{.current = 1, .total = 3, .unanswered = std::nullopt};
             in.interaction.userPromptContext = "fix the build";
         },
         true,
         {Element::progressHeader, Element::title, Element::userContext, Element::promptText, Element::choiceRows}},
        {"steps alone give a header",
         [](InteractionDetailInput &in) {
             // No progress is set here, so the header must not depend on it: a single step is
             // enough.
             in.interaction.steps = {{"Scope", false, false}};
             in.interaction.contentEvidence.reset();
         },
         true,
         {Element::progressHeader, Element::title, Element::promptText, Element::choiceRows}},
        {"content evidence takes the place of the text",
         [&](InteractionDetailInput &in) { in.interaction.contentEvidence = command; },
         true,
         {Element::title, Element::evidenceCard, Element::choiceRows}},
        {"a tool call has no card: its arguments stay in the text",
         [](InteractionDetailInput &in) {
             // A tool call is content evidence as well, so a check for evidence alone would
             // wrongly swap the text for a card. The kind of evidence decides.
             in.interaction.contentEvidence = InteractionToolCallEvidence{
                 .server = "notes", .tool = "save_note", .arguments = {{"topic", "release"}}};
         },
         true,
         {Element::title, Element::promptText, Element::choiceRows}},
        {"an approval under a floor whose evidence is the whole command: the panel, no card, no text, no rows",
         [&](InteractionDetailInput &in) {
             // The floor panel already quotes its evidence, and here that is the same "ls" as the
             // whole command, so a card would say it twice. An approval under a floor also loses
             // its choice rows, since the panel takes over the confirming.
             in.interaction.contentEvidence = command;
             in.floor = test::productionFloor();
             // Replaces the evidence that productionFloor filled in, so this has to come after the
             // assignment above.
             in.floor->evidence = "ls";
             in.floorArmed = false;
         },
         true,
         {Element::title, Element::floorConfirm}},
        {"a floor's one line of evidence is less than the command: the card above the panel",
         [&](InteractionDetailInput &in) {
             // A command of two lines can't be equal to one line of evidence, so the card must
             // stay or the second line would be seen nowhere on the view.
             in.interaction.contentEvidence = InteractionCommandEvidence{
                 .environment = std::nullopt, .reason = std::nullopt, .command = "ls\nkubectl apply"};
             in.floor = test::productionFloor();
             in.floorArmed = false;
         },
         true,
         {Element::title, Element::evidenceCard, Element::floorConfirm}},
        {"a command the agent shows in part: the notice, the card and the panel",
         [&](InteractionDetailInput &in) {
             InteractionCommandEvidence partial = command;
             // The omission alone brings the notice, which stands above both the card and the
             // panel so that it is read before anything can be confirmed.
             partial.omitted = InteractionOmission{.marker = "\u2191 3 more lines", .lines = 3};
             in.interaction.contentEvidence = partial;
             in.floor = HardFloorVerdict{HardFloorVerdict::Category::unseen, "the agent shows only part of the command",
                                         "agent-unseen", "\u2191 3 more lines"};
             in.floorArmed = false;
         },
         true,
         {Element::title, Element::cutNotice, Element::evidenceCard, Element::floorConfirm}},
        {"a file change the agent shows in part: the notice and the card, the rows one tap away",
         [](InteractionDetailInput &in) {
             in.interaction.contentEvidence =
                 InteractionDiffEvidence{.filePath = "a.txt",
                                         .lines = {{7, InteractionDiffLineKind::addition, "x"}},
                                         .omitted = InteractionOmission{.marker = "\u2191 6 more lines", .lines = 6}};
         },
         true,
         {Element::title, Element::cutNotice, Element::evidenceCard, Element::choiceRows}},
        {"a question under a floor keeps its rows",
         [](InteractionDetailInput &in) {
             // Only the approval gives up its rows to the panel. A question needs them to be
             // answered at all, so it gets the panel first, then its text and its choices.
             in.interaction.kind = InteractionKind::question;
             in.floor = test::productionFloor();
         },
         false,
         {Element::title, Element::floorConfirm, Element::promptText, Element::choiceRows}},
        {"an unknown prompt under a floor gets no panel, so its card shows",
         [&](InteractionDetailInput &in) {
             // The kind outweighs the floor here: the floor is set, yet no floorConfirm appears.
             // Since no panel quotes the command, the card has to show it.
             in.interaction.kind = InteractionKind::unknown;
             in.interaction.contentEvidence = command;
             in.floor = test::productionFloor();
         },
         false,
         {Element::title, Element::evidenceCard, Element::choiceRows}},
        {"a question's header goes into the title row",
         [](InteractionDetailInput &in) {
             // The header has no element of its own. It travels in headerTag and is drawn as part
             // of the title element, so the element list is the same as for a question without
             // one.
             in.interaction.kind = InteractionKind::question;
             in.interaction.header = "Auth method";
         },
         false,
         {Element::title, Element::promptText, Element::choiceRows},
         "Auth method"},
        {"a header without a title still gets the title row",
         [](InteractionDetailInput &in) {
             // Without the title, the header alone must keep Element::title, or the tag would have
             // no row to be drawn in.
             in.interaction.title.reset();
             in.interaction.header = "Auth method";
         },
         true,
         {Element::title, Element::promptText, Element::choiceRows},
         "Auth method"},
        {"an approval whose start was not read: the notice above the panel",
         [](InteractionDetailInput &in) {
             // With no content evidence, the cut read itself has to bring the notice. The prompt
             // text stays, below the panel, because no card stands in for it.
             in.interaction.contentEvidence.reset();
             in.interaction.evidence.cutAbove = true;
             in.floor = HardFloorVerdict{HardFloorVerdict::Category::unseen, "its start was not read", "agent-unseen",
                                         "Run ls?"};
             in.floorArmed = false;
         },
         true,
         {Element::title, Element::cutNotice, Element::floorConfirm, Element::promptText},
         std::nullopt,
         cutApprovalNotice},
        {"a question whose text runs on from the top of a cut read: the notice above its choices",
         cutQuestion("\u2026\n  Run ls?\n  1. Yes\n  2. No"),
         false,
         {Element::title, Element::promptText, Element::cutNotice, Element::choiceRows},
         std::nullopt,
         cutQuestionNotice},
        {"one whose earlier lines the reader left out of its title",
         cutQuestion("\u2026\n  sentence one ends here.\n  Sentence two too.\n  Run ls?\n  1. Yes"),
         false,
         {Element::title, Element::promptText, Element::cutNotice, Element::choiceRows},
         std::nullopt,
         cutQuestionNotice},
        {"a question kept whole under a cut transcript needs no notice",
         cutQuestion("\u2026\n  end of the transcript\n\n  Run ls?\n  1. Yes\n  2. No"),
         false,
         {Element::title, Element::promptText, Element::choiceRows}},
        {"a question read whole needs no notice",
         [](InteractionDetailInput &in) {
             // The text has no cut mark and cutAbove is not touched, so a captured text alone does
             // not raise a notice.
             in.interaction.kind = InteractionKind::question;
             in.interaction.evidence.capturedText = "  Run ls?\n  1. Yes\n  2. No";
         },
         false,
         {Element::title, Element::promptText, Element::choiceRows}},
        {"a cut pane that still shows the approval's command needs no notice",
         [&](InteractionDetailInput &in) {
             // The pane is cut, but the command was still read and sits in the card, so nothing
             // the user must judge is missing. That makes cutAbove on its own too little for a
             // notice.
             in.interaction.contentEvidence = command;
             in.interaction.evidence.cutAbove = true;
         },
         true,
         {Element::title, Element::evidenceCard, Element::choiceRows}},
        {"an empty header draws no chip",
         [](InteractionDetailInput &in) {
             // An empty header counts as none, so with the title gone as well the whole title row
             // goes. The unset headerTag of this row also checks that no empty tag is passed on.
             in.interaction.title.reset();
             in.interaction.header = "";
         },
         true,
         {Element::promptText, Element::choiceRows}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built again for every row, so one row's change can't reach the next.
        PendingInteraction prompt = detailPrompt(InteractionKind::approval, "Run ls?", {option("Yes"), option("No")});
        prompt.body = "ls -la";
        InteractionDetailInput input = inputOf(prompt);
        c.change(input);
        const PlainDetailLayout layout = plainDetailLayout(input);
        EXPECT_EQ(layout.framed, c.framed);
        EXPECT_EQ(layout.elements, c.elements);
        EXPECT_EQ(layout.headerTag, c.headerTag);
        // Ties the text and the element together both ways: a notice without a place to be drawn
        // fails, and so does a place without a text.
        EXPECT_EQ(layout.cutNotice.has_value(),
                  std::find(c.elements.begin(), c.elements.end(), Element::cutNotice) != c.elements.end());
        if (c.cutNotice) {
            EXPECT_EQ(layout.cutNotice, std::string(*c.cutNotice));
        }
        // The question flow says the same.
        input.recommended = test::orderOf({0, 1}, 0);
        // An order is set only after the plain layout was taken, so it can't affect the checks
        // above. Both views must warn in the same words, whichever of them draws the prompt.
        EXPECT_EQ(questionFlowLayout(input, {}).cutNotice, layout.cutNotice);
    }
}

// The sentence above the choices says what is not shown and how much, in the agent's own words.
TEST(PlainDetailLayout, SaysWhatTheAgentsOwnDialogLeavesOut)
{
    // Takes an optional so that the same helper builds the whole command, with nullopt, and each
    // kind of cut one.
    const auto withCommand = [](std::optional<InteractionOmission> omitted) {
        PendingInteraction prompt = detailPrompt(InteractionKind::approval, "Run it?", {option("Yes"), option("No")});
        prompt.contentEvidence = InteractionCommandEvidence{
            .environment = std::nullopt, .reason = std::nullopt, .command = "echo 1", .omitted = std::move(omitted)};
        return prompt;
    };
    // Takes and returns the prompt by value so that it can wrap withCommand inside the table,
    // which gives the case where both notices apply.
    const auto answersCut = [](PendingInteraction prompt) {
        prompt.evidence.answersCut = true;
        return prompt;
    };
    // Uses a count above a thousand to show that the two numbers are written differently: the
    // sentence groups the count as "1,200", while the quoted marker keeps the agent's "1200". The
    // line shown is 1201, the first after the 1200 left out.
    PendingInteraction file = detailPrompt(InteractionKind::approval, "Create a.txt?", {option("Yes"), option("No")});
    file.contentEvidence =
        InteractionDiffEvidence{.filePath = "a.txt",
                                .lines = {{1201, InteractionDiffLineKind::addition, "x"}},
                                .omitted = InteractionOmission{.marker = "\u2191 1200 more lines", .lines = 1200}};
    const struct {
        const char *name;
        PendingInteraction prompt;
        std::optional<std::string> notice;
    } cases[] = {
        {"whole", withCommand(std::nullopt), std::nullopt},
        {"a count", withCommand(InteractionOmission{.marker = "\u2191 175 more lines", .lines = 175}),
         "Not all of this command is shown: the agent\u2019s own dialog leaves out 175 lines (\u201C\u2191 175 more "
         "lines\u201D). Check the whole command in the terminal before you approve."},
        {"one line", withCommand(InteractionOmission{.marker = "\u2191 1 more line", .lines = 1}),
         "Not all of this command is shown: the agent\u2019s own dialog leaves out 1 line (\u201C\u2191 1 more "
         "line\u201D). Check the whole command in the terminal before you approve."},
        {"a note without a count",
         withCommand(InteractionOmission{.marker = "[\u2026 207 lines] ^a view all", .lines = std::nullopt}),
         "Not all of this command is shown: the agent\u2019s own dialog cuts it short (\u201C[\u2026 207 lines] ^a "
         "view all\u201D). Check the whole command in the terminal before you approve."},
        {"only the missing head tells", withCommand(InteractionOmission{.marker = {}, .lines = std::nullopt}),
         "Not all of this command is shown: the start of the agent\u2019s own dialog is above its screen. Check the "
         "whole command in the terminal before you approve."},
        {"some of the dialog's answers off the agent's screen", answersCut(withCommand(std::nullopt)),
         std::string(cutAnswersNotice)},
        {"answers off the screen of a command cut short",
         answersCut(
             withCommand(InteractionOmission{.marker = "[\u2026 207 lines] ^a view all", .lines = std::nullopt})),
         "Not all of this command is shown: the agent\u2019s own dialog cuts it short (\u201C[\u2026 207 lines] ^a "
         "view all\u201D). Check the whole command in the terminal before you approve. Not all of this dialog is "
         "shown: some of the agent\u2019s answers are off its screen, so only the answers shown here can be picked. "
         "Check the rest in the terminal."},
        {"a file change", file,
         "Not all of this file change is shown: the agent\u2019s own dialog leaves out 1,200 lines (\u201C\u2191 1200 "
         "more lines\u201D). Check the whole change in the terminal."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The notice is checked at its source and again through the layout, so a layout that drops
        // or rewords it fails even while the function is right.
        EXPECT_EQ(leftOutNotice(c.prompt), c.notice);
        EXPECT_EQ(plainDetailLayout(inputOf(c.prompt)).cutNotice, c.notice);
    }
}

// A dialog that draws a window of its options says how many are off the agent's screen, and whether
// the card offers them or they are answered in the terminal; a question pi published and does not
// draw says that it is hidden, and what Escape would do.
TEST(PlainDetailLayout, SaysHowManyOptionsAreOffTheAgentsScreenAndWhenItsQuestionIsHidden)
{
    // The prompt holds only two options whatever the window says, so the sentences must take their
    // numbers from the window. What is off the screen is total less shown: 12 - 10 gives "2 ...
    // are", 11 - 10 gives "1 ... is". The value of first plays no part in the count, and completed
    // chooses between sending the user to the terminal and offering them all here.
    const auto windowed = [](std::int64_t first, std::int64_t shown, std::int64_t total, bool completed) {
        PendingInteraction prompt =
            detailPrompt(InteractionKind::question, "Which option should I take?", {option("A"), option("B")});
        prompt.evidence.choiceWindow =
            InteractionChoiceWindow{.first = first, .shown = shown, .total = total, .completed = completed};
        return prompt;
    };
    // No title, no choices and an unknown kind: nothing but the cause is there to choose the
    // sentence from.
    const auto unread = [](UnreadAskCause cause) {
        PendingInteraction prompt = detailPrompt(InteractionKind::unknown, "", {});
        prompt.evidence.publishedAskUnread = cause;
        return prompt;
    };
    const struct {
        const char *name;
        PendingInteraction prompt;
        std::optional<std::string> notice;
    } cases[] = {
        {"the rows on the screen only", windowed(1, 10, 12, false),
         "2 of the agent\u2019s 12 options are off its screen, so only the 10 on it can be picked here. Answer in "
         "the terminal to choose one of the others."},
        {"one option off the screen", windowed(0, 10, 11, false),
         "1 of the agent\u2019s 11 options is off its screen, so only the 10 on it can be picked here. Answer in "
         "the terminal to choose one of the others."},
        {"every option from the published list", windowed(2, 10, 12, true),
         "2 of the agent\u2019s 12 options are off its screen; all 12 are here from the list the agent published, "
         "and a press moves its cursor to the one you pick."},
        {"pi's question not drawn yet", unread(UnreadAskCause::notDrawn), std::string(hiddenAskNotice)},
        {"pi's question under its intro", unread(UnreadAskCause::underIntro), std::string(introAskNotice)},
        {"pi's dialog taller than its pane", unread(UnreadAskCause::tallerThanPane), std::string(tallAskNotice)},
        {"pi's dialog not read", unread(UnreadAskCause::unreadDialog), std::string(unreadDialogAskNotice)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(leftOutNotice(c.prompt), c.notice);
        EXPECT_EQ(plainDetailLayout(inputOf(c.prompt)).cutNotice, c.notice);
    }
    // Only what pi 1.9.1 does under its intro: it never draws the question there, and only a second
    // Escape closes the intro. Nothing is said to cover a question that is not known to be covered.
    EXPECT_NE(std::string(introAskNotice).find("pi does not draw it while the intro is up"), std::string::npos);
    // Checked as phrases rather than as whole sentences, so the rest of the wording can change.
    // These parts tell the user what a key press does and have to survive an edit.
    EXPECT_NE(std::string(introAskNotice).find("Escape dismisses the question"), std::string::npos);
    EXPECT_NE(std::string(introAskNotice).find("a second Escape closes the intro"), std::string::npos);
    // The second check compares two truths, so it works in both directions: hiddenAskNotice must
    // say that pi will draw the question, and the other three must not.
    for (const std::string_view notice : {introAskNotice, hiddenAskNotice, tallAskNotice, unreadDialogAskNotice}) {
        EXPECT_EQ(notice.find("covers"), std::string_view::npos) << notice;
        EXPECT_EQ(notice.find("once pi draws it") != std::string_view::npos, notice == hiddenAskNotice) << notice;
    }

    // A window's rows are numbered by their places among all of the agent's options.
    for (const bool completed : {false, true}) {
        SCOPED_TRACE(completed ? "completed" : "a window");
        // The window starts at the zero-based place 2 and shows 2 rows, so its two choices are the
        // third and fourth of 12.
        InteractionDetailInput input = inputOf(windowed(2, 2, 12, completed));
        input.recommended = test::orderOf({0, 1}, std::nullopt);
        std::vector<std::int64_t> numbers;
        for (const QuestionChoiceButton &button : questionFlowLayout(input, {}).buttons)
            numbers.push_back(button.number);
        // A plain window numbers its rows from first: 2 + 0 + 1 = 3 and 2 + 1 + 1 = 4. A completed
        // one already starts at the first option, so adding first there would shift every number;
        // it counts 1 and 2.
        EXPECT_EQ(numbers, completed ? (std::vector<std::int64_t>{1, 2}) : (std::vector<std::int64_t>{3, 4}));
    }
}

// A long question keeps a few lines as its title and hands the rest to the prompt text above the
// choices, so the choices stay in sight.
TEST(PlainDetailLayout, ALongTitleKeepsAFewLinesAndTheRestGoesAboveTheChoices)
{
    // Comes to 274 characters: ten words of six with their space, thirty of seven, and "end?". It
    // has to stay longer than titleMaxCharacters for the cut to happen. All of it is ASCII, so
    // byte positions and character positions are the same and the table can use rfind and substr
    // on it.
    const std::string words = [] {
        std::string text;
        for (int word = 0; word < 40; ++word)
            text += "word" + std::to_string(word) + " ";
        return text + "end?";
    }();
    // Has no space to cut at and must also stay longer than titleMaxCharacters.
    const std::string longWord(300, 'x');
    // Each of these characters takes two bytes in UTF-8, which sets a limit in characters apart
    // from one in bytes.
    const auto accents = [](int count) {
        std::string text;
        for (int index = 0; index < count; ++index)
            text += "\u00e9";
        return text;
    };
    // A row with one string in its parts expects no rest. In a cut title both sides carry an
    // ellipsis, and the space or line breaks at the cut are dropped. Blank lines count towards the
    // three lines, so two paragraphs with a gap fill them. In the last row the title is ten
    // characters over the limit: ten accents stay and ten go, where a limit in bytes would keep
    // only five and could even split one.
    const struct {
        const char *name;
        std::string title;
        TitleParts parts;
    } cases[] = {
        {"a short question stays whole", "Which database?", {"Which database?"}},
        {"exactly the character limit stays whole",
         std::string(titleMaxCharacters, 'q'),
         {std::string(titleMaxCharacters, 'q')}},
        {"cut at the last space in reach",
         words,
         {words.substr(0, words.rfind(' ', titleMaxCharacters)) + "\u2026",
          "\u2026" + words.substr(words.rfind(' ', titleMaxCharacters) + 1)}},
        {"a word longer than the limit is cut inside",
         longWord,
         {longWord.substr(0, titleMaxCharacters) + "\u2026", "\u2026" + longWord.substr(titleMaxCharacters)}},
        {"the fourth line goes", "one\ntwo\nthree\nfour", {"one\ntwo\nthree\u2026", "\u2026four"}},
        // The rows of a question in paragraphs: the third line is kept whole rather than cut at a space.
        {"a paragraph past the third line goes whole",
         "The migration touches three tables.\n\nThe second one is large and locks for minutes.\n\nRun it?",
         {"The migration touches three tables.\n\nThe second one is large and locks for minutes.\u2026",
          "\u2026Run it?"}},
        {"characters, not bytes",
         std::string(titleMaxCharacters - 10, 'a') + accents(20),
         {std::string(titleMaxCharacters - 10, 'a') + accents(10) + "\u2026", "\u2026" + accents(10)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titleParts(c.title), c.parts);
    }

    // The same long question is now taken through the layouts, to show where the rest ends up.
    PendingInteraction prompt = detailPrompt(InteractionKind::question, words, {option("Yes"), option("No")});
    prompt.body = "Pick one.";
    const PlainDetailLayout layout = plainDetailLayout(inputOf(prompt));
    EXPECT_EQ(layout.title, titleParts(words).title);
    // The rest comes before the body with a blank line between them, so the question is read to
    // its end before the text that followed it.
    EXPECT_EQ(layout.promptText, *titleParts(words).rest + "\n\nPick one.");
    EXPECT_EQ(layout.elements, (std::vector<Element>{Element::title, Element::promptText, Element::choiceRows}));

    // Without a body, any text above the choices can only be the rest of the title. The question
    // flow hands it over in its own field, titleRest, instead of joining it to the prompt text.
    prompt.body.reset();
    InteractionDetailInput flowInput = inputOf(prompt);
    flowInput.recommended = test::orderOf({0, 1}, 0);
    const QuestionFlowLayout flow = questionFlowLayout(flowInput, {});
    EXPECT_EQ(flow.title, titleParts(words).title);
    EXPECT_EQ(flow.titleRest, titleParts(words).rest);
    EXPECT_EQ(flow.buttons.size(), 2U);
}

// Question two of three, in the middle of a flow. The steps hold a name, whether it is answered,
// and whether it is the submit step, so there are four steps but a total of 3. The active step,
// index 1, is already answered, which lets tests see which of the two states wins. The choices
// include a marked label at 0 and a text entry at 2, which the orders in these tests leave out.
PendingInteraction wizard()
{
    PendingInteraction prompt =
        detailPrompt(InteractionKind::question, "Which database?",
                     {option("Postgres (Recommended)", "relational"), option("SQLite"),
                      option("Type something", std::nullopt, InteractionChoiceKind::textEntry), option("Redis")});
    prompt.header = "Storage";
    prompt.steps = {{"Scope", true, false}, {"Storage", true, false}, {"Cache", false, false}, {"Submit", false, true}};
    prompt.presentation.activeStepIndex = 1;
    prompt.progress = InteractionProgress{.current = 2, .total = 3, .unanswered = 1};
    return prompt;
}

// A view keeps its controls for a re-read of the same prompt and restyles them for its settling
// alone; anything else it draws builds them again.
TEST(DetailRedraw, OnlyWhatIsDrawnRebuildsTheControls)
{
    using Change = std::function<void(InteractionDetailInput &)>;
    // Pairs a change to the drawn input with the least redraw that still shows it.
    struct Case {
        const char *name;
        Change change;
        DetailRedraw redraw;
    };
    // New pane revisions and new captured text count as the same prompt read again, but the
    // provider, though also part of the evidence, does not. The combined rows settle the
    // precedence: a re-read adds nothing to settling, while a new phase together with settling
    // must rebuild, since restyling alone would leave the old phase on the controls.
    const std::vector<Case> cases{
        {"nothing", [](InteractionDetailInput &) {}, DetailRedraw::none},
        {"read again at a later pane revision",
         [](InteractionDetailInput &input) { input.interaction.evidence.paneRevision = 8; }, DetailRedraw::none},
        {"read again with other screen text around the prompt",
         [](InteractionDetailInput &input) { input.interaction.evidence.capturedText = "a clock ticked"; },
         DetailRedraw::none},
        {"settled", [](InteractionDetailInput &input) { input.settling = false; }, DetailRedraw::settling},
        {"settled and read again",
         [](InteractionDetailInput &input) {
             input.settling = false;
             input.interaction.evidence.paneRevision = 8;
         },
         DetailRedraw::settling},
        {"another choice", [](InteractionDetailInput &input) { input.interaction.choices[1].label = "Nightly"; },
         DetailRedraw::rebuild},
        {"another source", [](InteractionDetailInput &input) { input.interaction.evidence.providerID = "pi-screen"; },
         DetailRedraw::rebuild},
        {"answer under way", [](InteractionDetailInput &input) { input.phase = PaneInteractionPhase::responding; },
         DetailRedraw::rebuild},
        {"answer under way as it settles",
         [](InteractionDetailInput &input) {
             input.phase = PaneInteractionPhase::responding;
             input.settling = false;
         },
         DetailRedraw::rebuild},
        {"a floor", [](InteractionDetailInput &input) { input.floor = test::productionFloor(); },
         DetailRedraw::rebuild},
        {"a recommended order",
         [](InteractionDetailInput &input) {
             input.recommended = test::orderOf({1, 0}, 1);
         },
         DetailRedraw::rebuild},
    };
    InteractionDetailInput drawn = inputOf(test::detailPrompt(InteractionKind::question, "Which runner?",
                                                              {test::option("Hosted"), test::option("Local")}));
    // These starting values must differ from what the rows set (false, 8 and another text), or a
    // row would compare two equal inputs and prove nothing.
    drawn.settling = true;
    drawn.interaction.evidence.paneRevision = 7;
    drawn.interaction.evidence.capturedText = "the screen";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied for each row, so drawn stays the same left side for every comparison.
        InteractionDetailInput next = drawn;
        c.change(next);
        EXPECT_EQ(detailRedraw(drawn, next), c.redraw);
    }
}

TEST(QuestionFlowLayout, StepChipsMarkAnsweredStepsAndSkipTheSubmitStep)
{
    InteractionDetailInput input = inputOf(wizard());
    // Leaves out index 2, the text entry, so the layout gets an order that names only the ordinary
    // choices.
    input.recommended = orderOf({0, 1, 3}, 0);
    const QuestionFlowLayout layout = questionFlowLayout(input, {});
    ASSERT_TRUE(layout.showsStepStrip);
    // Four steps give three chips because the submit step has none. ASSERT stops the test here,
    // before the chips are indexed.
    ASSERT_EQ(layout.chips.size(), 3U);
    EXPECT_EQ(layout.chips[0].text, "\u2713 Scope");                           // answered, inactive
    EXPECT_EQ(layout.chips[0].textTone, AskDetailTone{AskDetailColour::done}); // answered colour
    // Step 1 is answered as well, so without the rule that the active step wins it would show a
    // tick like the first chip. The number is its index plus one.
    EXPECT_EQ(layout.chips[1].text, "2 Storage");                              // answered but active: its number
    EXPECT_TRUE(layout.chips[1].isActive);
    EXPECT_EQ(layout.chips[1].fill, AskDetailTone{AskDetailColour::selected});
    EXPECT_EQ(layout.chips[2].text, "3 Cache");
    EXPECT_EQ(layout.chips[2].textTone, AskDetailTone{AskDetailColour::secondaryText});
    EXPECT_EQ(layout.counter, "Question 2 of 3");
    EXPECT_EQ(layout.headerTag, "Storage");
    EXPECT_EQ(layout.title, "Which database?");

    // The progress is still set, so the strip must follow the steps alone and not appear empty
    // beside a counter.
    input.interaction.steps.clear();
    EXPECT_FALSE(questionFlowLayout(input, {}).showsStepStrip);
    EXPECT_TRUE(questionFlowLayout(input, {}).chips.empty());
}

TEST(QuestionFlowLayout, CounterReadsTheQuestionOrTheAnswersOnReview)
{
    // Holds the progress as an optional so that a prompt without any can be told from one with
    // some fields missing.
    struct Case {
        InteractionKind kind;
        std::optional<InteractionProgress> progress;
        std::optional<std::string> counter;
    };
    // For a question, a missing current reads as 1, but a missing total means no counter, since
    // "of" would have nothing to name. On review the total is the number of answers, current is
    // not needed, and one answer takes the singular.
    const Case cases[] = {
        {InteractionKind::question, InteractionProgress{2, 5, std::nullopt}, "Question 2 of 5"},
        {InteractionKind::question, InteractionProgress{std::nullopt, 5, std::nullopt}, "Question 1 of 5"},
        {InteractionKind::question, InteractionProgress{2, std::nullopt, 1}, std::nullopt},
        {InteractionKind::question, std::nullopt, std::nullopt},
        {InteractionKind::reviewSubmit, InteractionProgress{std::nullopt, 1, std::nullopt}, "Review \u00B7 1 answer"},
        {InteractionKind::reviewSubmit, InteractionProgress{std::nullopt, 2, std::nullopt}, "Review \u00B7 2 answers"},
        {InteractionKind::reviewSubmit, InteractionProgress{4, 4, std::nullopt}, "Review \u00B7 4 answers"},
    };
    for (const Case &c : cases) {
        // Starts from the wizard, which has a progress of its own, so the row's value must replace
        // it even when that value is nullopt.
        PendingInteraction prompt = wizard();
        prompt.kind = c.kind;
        prompt.progress = c.progress;
        EXPECT_EQ(questionFlowCounter(prompt), c.counter);
    }
}

TEST(QuestionFlowLayout, ButtonsFollowTheOrderWithPromptIndicesAsIdentifiers)
{
    // Three numbers could be confused here: the place in the order, the index in the prompt, and
    // the number shown. The order puts index 3 first so that they all differ.
    InteractionDetailInput input = inputOf(wizard());
    input.recommended = orderOf({3, 0, 1, 7}, 3); // 7 lies outside the prompt and is skipped
    // The shortcut function is handed the index in the prompt, not the place of the button: the
    // first button asks for index 3 and gets "Alt+4". That keeps the key and the number shown in
    // step.
    const QuestionFlowLayout layout =
        questionFlowLayout(input, [](std::int64_t index) { return "Alt+" + std::to_string(index + 1); });
    ASSERT_EQ(layout.buttons.size(), 3U);
    EXPECT_EQ(layout.buttons[0].identifier, "pi-choice-3");
    EXPECT_EQ(layout.buttons[0].number, 4);
    EXPECT_TRUE(layout.buttons[0].isRecommended);
    EXPECT_TRUE(layout.buttons[0].isDefault);
    EXPECT_EQ(layout.buttons[0].shortcut, "Alt+4");
    EXPECT_EQ(layout.buttons[1].identifier, "pi-choice-0");
    EXPECT_EQ(layout.buttons[1].label, "Postgres"); // the marker is dropped from the label
    EXPECT_EQ(layout.buttons[1].description, "relational");
    // The label of index 0 carried the recommended marker, yet the order recommends 3. The order
    // decides, so the marker must not make a second recommended button.
    EXPECT_FALSE(layout.buttons[1].isRecommended);
    EXPECT_FALSE(layout.buttons[1].isDefault);

    // The prompt still has its four choices, so this shows that buttons come from the order alone
    // and that an empty order does not fall back to all of them.
    input.recommended = orderOf({}, std::nullopt);
    EXPECT_TRUE(questionFlowLayout(input, {}).buttons.empty());
}

// Checks the first button, the recommended one, in each combination of phase, floor and settling.
// Being drawn enabled and taking a press are separate answers and must not be merged.
TEST(QuestionFlowLayout, FloorAndPhaseGateTheButtons)
{
    struct Case {
        const char *name;
        PaneInteractionPhase phase;
        bool floor;
        bool armed;
        bool enabled;
        bool recommended;
        bool shortcut;
        // These two default to the plain case. promptSettling fills the input's settling flag,
        // which is not the same as the settling phase: the phase refuses a press, the flag only
        // draws the button disabled.
        bool promptSettling = false;
        bool takesPress = true;
    };
    // An answer under way blocks the button but leaves its recommendation and shortcut in place. A
    // floor removes both, even once it is armed, so that a risky answer is neither suggested nor
    // one key away.
    const Case cases[] = {
        {"idle, no floor", PaneInteractionPhase::idle, false, true, true, true, true},
        {"responding", PaneInteractionPhase::responding, false, true, false, true, true, false, false},
        {"unarmed floor", PaneInteractionPhase::idle, true, false, false, false, false, false, false},
        {"armed floor", PaneInteractionPhase::idle, true, true, true, false, false},
        {"armed floor while settling", PaneInteractionPhase::settling, true, true, false, false, false, false, false},
        // Drawn disabled and not Return's, yet a press reaches the gate, which judges it.
        {"a prompt new on the screen", PaneInteractionPhase::idle, false, true, false, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InteractionDetailInput input = inputOf(wizard());
        input.phase = c.phase;
        input.recommended = orderOf({0, 1}, 0);
        // Set only when the row asks for it, because floorArmed is filled in for every row and the
        // rows without a floor must not be held back by it.
        if (c.floor)
            input.floor = test::productionFloor();
        input.floorArmed = c.armed;
        input.settling = c.promptSettling;
        const QuestionFlowLayout layout = questionFlowLayout(input, [](std::int64_t) { return "Alt+1"; });
        ASSERT_EQ(layout.buttons.size(), 2U);
        EXPECT_EQ(layout.buttons[0].isEnabled, c.enabled);
        EXPECT_EQ(layout.buttons[0].takesPress, c.takesPress);
        EXPECT_EQ(layout.buttons[0].isRecommended, c.recommended);
        // Being the default needs both: an armed floor is enabled but not recommended, and a
        // prompt new on the screen is recommended but not enabled. Neither becomes the default.
        EXPECT_EQ(layout.buttons[0].isDefault, c.recommended && c.enabled);
        EXPECT_EQ(layout.buttons[0].shortcut.has_value(), c.shortcut);
        // The panel shows for any floor in the table, armed or not, since it is where the arming
        // is seen.
        EXPECT_EQ(layout.showsFloorConfirm, c.floor);
    }
}

// The shortcut function here returns a key for any index, so a missing shortcut can only come from
// the layout. Index 8, the ninth choice, is the last to get one; 9 and 10 get none although they
// are second and third in the order, so the limit goes by the index.
TEST(QuestionFlowLayout, TenthChoiceOnwardHasNoShortcut)
{
    std::vector<InteractionChoice> choices;
    for (int i = 0; i < 11; ++i)
        choices.push_back(option("Choice " + std::to_string(i + 1)));
    InteractionDetailInput input = inputOf(detailPrompt(InteractionKind::question, "Pick", choices));
    input.recommended = orderOf({8, 9, 10}, std::nullopt);
    const QuestionFlowLayout layout = questionFlowLayout(input, [](std::int64_t) { return "key"; });
    ASSERT_EQ(layout.buttons.size(), 3U);
    EXPECT_EQ(layout.buttons[0].shortcut, "key");
    EXPECT_FALSE(layout.buttons[1].shortcut);
    EXPECT_FALSE(layout.buttons[2].shortcut);
}

// A review draws no choice buttons: its body becomes the answer lines and its steps become the
// notice.
TEST(QuestionFlowLayout, ReviewListsAnswersAndNamesUnansweredSteps)
{
    struct Case {
        const char *name;
        std::vector<InteractionStep> steps;
        std::string notice;
        bool warns;
    };
    // The names are listed in the order of the steps, and C is passed over because it is answered.
    // The submit step is unanswered in both rows but is never named, or the first row could not
    // read as complete.
    const Case cases[] = {
        {"all answered",
         {{"A", true, false}, {"B", true, false}, {"Submit", false, true}},
         "Every answer is picked. Submit sends them all after a fresh read.",
         false},
        {"two unanswered",
         {{"A", false, false}, {"C", true, false}, {"B", false, false}, {"Submit", false, true}},
         "Not answered yet: A, B. Submit would send the rest without it.",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PendingInteraction prompt = detailPrompt(InteractionKind::reviewSubmit, "Review your answers", {});
        // The blank line in the middle and the line break at the end must not turn into empty
        // answers, so two lines are expected.
        prompt.body = "Scope: repo\n\nStorage: Postgres\n";
        prompt.steps = c.steps;
        InteractionDetailInput input = inputOf(prompt);
        input.recommended = orderOf({}, std::nullopt);
        const QuestionFlowLayout layout = questionFlowLayout(input, {});
        // Guards the dereferences below: review is an optional, and reading it while empty would
        // be undefined behaviour.
        ASSERT_TRUE(layout.review);
        EXPECT_EQ(layout.review->answerLines, (std::vector<std::string>{"Scope: repo", "Storage: Postgres"}));
        EXPECT_EQ(layout.review->notice, c.notice);
        EXPECT_EQ(layout.review->noticeWarns, c.warns);
        EXPECT_TRUE(layout.buttons.empty());
    }
}

// Each step checks one rank of the order: step 1 is answered but active and gets the active
// colour, step 0 is only answered, step 2 is neither. The chips of the strip have tones of their
// own, secondaryText for an unanswered step where this gives disabledText, so the two are not
// interchangeable.
TEST(StepTone, ActiveThenAnsweredThenDisabled)
{
    PendingInteraction prompt = wizard();
    EXPECT_EQ(stepTone(prompt, prompt.steps[1], 1), (AskDetailTone{AskDetailColour::primaryText, 1.0}));
    EXPECT_EQ(stepTone(prompt, prompt.steps[0], 0), (AskDetailTone{AskDetailColour::done, 0.78}));
    EXPECT_EQ(stepTone(prompt, prompt.steps[2], 2), (AskDetailTone{AskDetailColour::disabledText, 1.0}));
}

// The order of work matters: blank rows at the end are dropped first and only then are lines
// counted from the end. Counting first would leave nothing but blanks of a screen with two empty
// rows at the bottom.
TEST(ScreenTail, KeepsTheLastLinesWithoutTheBlankEnd)
{
    struct Case {
        const char *name;
        std::string screen;
        std::size_t lines;
        std::string tail;
    };
    // A row of spaces counts as blank at the end. A blank row inside does use up a line, so the
    // last two lines of "one\\n\\nthree" are an empty one and "three". Spaces are trimmed on the
    // right only, since those on the left are the screen's own indent, and a screen of blanks
    // gives an empty string with no line breaks.
    const std::vector<Case> cases = {
        {"a short screen is kept whole", "banner\nprompt", 5, "banner\nprompt"},
        {"a long screen keeps its end", "one\ntwo\nthree\nfour", 2, "three\nfour"},
        {"blank lines at the end do not count", "one\ntwo\nthree\n   \n\n", 2, "two\nthree"},
        {"blank lines inside stay", "one\n\nthree", 2, "\nthree"},
        {"an empty screen", "\n \n", 3, ""},
        {"the padding at the end of each row goes", "  one   \ntwo  ", 2, "  one\ntwo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screenTail(c.screen, c.lines), c.tail);
    }
}

} // namespace
} // namespace velquin
