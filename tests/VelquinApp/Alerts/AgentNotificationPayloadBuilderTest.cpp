/*
 * Checks the pure text side of agent notifications: identifiers, body length, titles, interruption
 * level and the rule against quoting terminal drawings. Most checks are tables whose rows become
 * separate tests; each calls the builder directly, with no controller or scheduler. The last test
 * takes a longer path, from a stored screen through the screen adapter and the published ask into
 * a display model, and reads the body of the request built from it.
 */
#include "VelquinApp/Alerts/AgentNotificationPayloadBuilder.h"

#include "HerdrClient/Interaction/PublishedAskInteractionProvider.h"
#include "HerdrClient/Prompts/PiScreenAdapter.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace velquin {
namespace {

namespace Builder = AgentNotificationPayloadBuilder;

// Pane, session and agent are fixed, so a request's identity is known in advance; only the session
// label and the summary vary. The summary is set after construction so that it reaches the body as
// given.
InteractionAttentionDisplayModel row(std::optional<std::string> sessionLabel, std::string summary)
{
    InteractionAttentionDisplayModel::Input input;
    input.paneID = "w1-2";
    input.sessionID = "local";
    input.sessionLabel = std::move(sessionLabel);
    input.agentName = "claude";
    input.workspaceLabel = "velquin";
    input.status = RollupStatus::blocked;
    InteractionAttentionDisplayModel item(input);
    item.summary = std::move(summary);
    return item;
}

std::string repeated(const std::string &piece, int count)
{
    // Appends whole pieces, so a character made of several code points is never split by the
    // helper itself. A count of zero gives an empty string.
    std::string text;
    for (int index = 0; index < count; ++index)
        text += piece;
    return text;
}

struct TokenCase {
    const char *name;
    AgentRef agent;
    std::string token;
};

class IdentityTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(IdentityTokens, AreUnpaddedBase64URLOfTheLengthPrefixedIDs)
{
    // The token is the only variable part of the identifiers. The notification identifier adds the
    // kind at the end, while the thread identifier leaves it out, so both kinds for an agent share
    // one thread.
    EXPECT_EQ(Builder::identityToken(GetParam().agent), GetParam().token);
    EXPECT_EQ(Builder::identifier(GetParam().agent, AgentNotificationKind::done),
              "velquin.agent." + GetParam().token + ".done");
    EXPECT_EQ(Builder::threadIdentifier(GetParam().agent), "velquin.agent." + GetParam().token);
}

// The encoded text is the session id's byte length, a colon, the session id and the pane id. For
// {"a", "b"} that is "1:ab", in base64 "MTphYg==", and "MTphYg" without padding. For {"ssh:dev?",
// "~~"} it is "8:ssh:dev?~~", whose last character "+" becomes "-". Empty ids still give "0:", so
// the token is not empty.
INSTANTIATE_TEST_SUITE_P(Table, IdentityTokens,
                         testing::Values(TokenCase{"TwoPaddingCharactersDropped", {"a", "b"}, "MTphYg"},
                                         // "2:éx": the session id is measured in UTF-8 bytes.
                                         TokenCase{"LengthInBytes", {"é", "x"}, "MjrDqXg"},
                                         TokenCase{"PlusBecomesMinus", {"ssh:dev?", "~~"}, "ODpzc2g6ZGV2P35-"},
                                         // "1:?>": a "/" in the standard alphabet.
                                         TokenCase{"SlashBecomesUnderscore", {"?", ">"}, "MTo_Pg"},
                                         TokenCase{"EmptyIDs", {"", ""}, "MDo"}),
                         [](const testing::TestParamInfo<TokenCase> &info) { return info.param.name; });

TEST(IdentityTokens, TheLengthKeepsSplitsOfOneTextApart)
{
    // Joined without a length, both pairs would read "abc"; with it they are "2:abc" and "1:abc".
    EXPECT_NE(Builder::identityToken({"ab", "c"}), Builder::identityToken({"a", "bc"}));
    EXPECT_NE(Builder::identifier({"a", "b"}, AgentNotificationKind::blocked),
              Builder::identifier({"a", "b"}, AgentNotificationKind::done));
}

struct BodyCase {
    const char *name;
    std::string summary;
    std::string body;
};

class NotificationBodies : public testing::TestWithParam<BodyCase> {};

TEST_P(NotificationBodies, AreCutToTwoHundredFortyCharacters)
{
    const std::string body = Builder::body(GetParam().summary);
    EXPECT_EQ(body, GetParam().body);
    // The limit counts characters as a reader sees them, not bytes or code points, so a body of
    // emoji may be far longer than 240 bytes.
    EXPECT_LE(text::graphemeCount(body), Builder::maximumBodyLength);
}

const std::string family = "👨‍👩‍👧"; // five code points, one character

// The ellipsis counts towards the limit: 240 letters pass unchanged, while 241 are cut to 239 plus
// "…", again 240. The family emoji counts as one, so 239 letters and one emoji still fit. When 241
// emoji or 250 accented letters are cut, the cut falls between whole characters.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationBodies,
    testing::Values(BodyCase{"Empty", "", ""}, BodyCase{"Exactly240", repeated("a", 240), repeated("a", 240)},
                    BodyCase{"Length241", repeated("a", 241), repeated("a", 239) + "…"},
                    BodyCase{"EmojiCountsOnce", repeated("a", 239) + family, repeated("a", 239) + family},
                    BodyCase{"CutKeepsWholeEmoji", repeated(family, 241), repeated(family, 239) + "…"},
                    BodyCase{"CombiningMarkStaysWithItsLetter", repeated("e\u0301", 250),
                             repeated("e\u0301", 239) + "…"}),
    [](const testing::TestParamInfo<BodyCase> &info) { return info.param.name; });

// The inputs that shape a request, followed by the title, subtitle and interruption expected from
// them.
struct RequestCase {
    const char *name;
    AgentNotificationKind kind;
    std::optional<std::string> sessionLabel;
    bool respectDND;
    bool supportsTimeSensitive;
    std::string title;
    std::string subtitle;
    AgentNotificationInterruption interruption;
};

class NotificationRequests : public testing::TestWithParam<RequestCase> {};

TEST_P(NotificationRequests, TakeTheirTextsFromTheRow)
{
    const RequestCase &c = GetParam();
    const AgentNotificationRequest request =
        Builder::request(row(c.sessionLabel, "Allow rm -rf build?"), c.kind, c.respectDND, c.supportsTimeSensitive);
    const AgentRef agent{"local", "w1-2"};
    EXPECT_EQ(request.identifier, Builder::identifier(agent, c.kind));
    EXPECT_EQ(request.threadIdentifier, Builder::threadIdentifier(agent));
    EXPECT_EQ(request.title, c.title);
    EXPECT_EQ(request.subtitle, c.subtitle);
    EXPECT_EQ(request.body, "Allow rm -rf build?");
    EXPECT_EQ(request.interruption, c.interruption);
    // The metadata carries agent and kind as plain values, so a notification can be traced to its
    // agent without decoding the identifier.
    EXPECT_EQ(request.metadata, (AgentNotificationMetadata{agent, c.kind}));
}

// The kind picks the title, and the session label joins the subtitle after " · " only when there
// is one. Of the four rows only the one with time-sensitive support and without respect for
// do-not-disturb becomes timeSensitive; either flag the other way leaves it active.
INSTANTIATE_TEST_SUITE_P(
    Table, NotificationRequests,
    testing::Values(RequestCase{"BlockedWithSession", AgentNotificationKind::blocked, "dev box", false, false,
                                "claude needs input", "velquin · dev box", AgentNotificationInterruption::active},
                    RequestCase{"DoneWithoutSession", AgentNotificationKind::done, std::nullopt, false, false,
                                "claude finished", "velquin", AgentNotificationInterruption::active},
                    RequestCase{"TimeSensitiveWhenAllowedAndDNDIgnored", AgentNotificationKind::blocked, std::nullopt,
                                false, true, "claude needs input", "velquin",
                                AgentNotificationInterruption::timeSensitive},
                    RequestCase{"RespectingDNDIsNeverTimeSensitive", AgentNotificationKind::blocked, std::nullopt, true,
                                true, "claude needs input", "velquin", AgentNotificationInterruption::active}),
    [](const testing::TestParamInfo<RequestCase> &info) { return info.param.name; });

// pi 1.9.1's first-start intro, a braille drawing, over the question Velquin's extension published:
// the banner names the question where the session knows it, else says plainly why it cannot be
// answered; with no ask at all it says the agent waits, never the drawing.
TEST(NotificationBodies, NeverQuoteADrawing)
{
    const std::string screen = test::loadScreenFixture("screens/pi/intro-over-question.txt");
    const PendingInteraction intro = PiScreenAdapter().parse(ScreenAdapterInput{.paneID = "w1-2",
                                                                                .agentID = "pi",
                                                                                .detectionText = screen,
                                                                                .visibleANSIText = std::nullopt,
                                                                                .paneRevision = 1,
                                                                                .currentTabLabel = std::nullopt});
    NeedsHumanSignal bare;
    // An ask with an id but no question text: the session knows that something was asked, but not
    // what.
    bare.id = "ZYQkL_X7B02Q";
    // A copy with the question added, so the two asks differ in nothing else.
    NeedsHumanSignal known = bare;
    known.q = "Which colour should the banner be?";
    const struct {
        const char *name;
        std::optional<NeedsHumanSignal> ask;
        std::string body;
    } cases[] = {
        {"an ask known by its token", bare, "pi\u2019s question is hidden under its intro."},
        {"an ask with its question", known, "Which colour should the banner be?"},
        {"no ask", std::nullopt, "Waiting for your answer."},
    };
    // The trace names the failing row, since all three run inside one test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InteractionAttentionDisplayModel::Input input;
        input.paneID = "w1-2";
        input.sessionID = "local";
        input.agentName = "pi";
        input.workspaceLabel = "velquin";
        input.status = RollupStatus::blocked;
        input.state = PaneInteractionState{.paneID = "w1-2"};
        // Unlike row(), this leaves the summary to the model, which has to derive it from the
        // interaction. The parsed intro is the same in each round, so the differing bodies come
        // from the ask alone.
        input.state->interaction = PublishedAskInteractionProvider::withPublishedAsk(intro, c.ask);
        const AgentNotificationRequest request =
            Builder::request(InteractionAttentionDisplayModel(input), AgentNotificationKind::blocked, false, false);
        EXPECT_EQ(request.body, c.body);
    }
    // Braille, block and line characters with spaces make a drawing, and a closing ellipsis does
    // not change that. One word of text is enough to make it readable text. An empty string or a
    // lone ellipsis is no drawing either, because it has no drawing character in it.
    EXPECT_TRUE(Builder::isDrawing("\u28B8\u28FF\u28FF \u2580\u2588 \u2500\u2502"));
    EXPECT_FALSE(Builder::isDrawing("\u28B8\u28FF Radius"));
    EXPECT_TRUE(Builder::isDrawing("\u28B8\u28FF\u2026"));
    EXPECT_FALSE(Builder::isDrawing(""));
    EXPECT_FALSE(Builder::isDrawing("\u2026"));
}

} // namespace
} // namespace velquin
