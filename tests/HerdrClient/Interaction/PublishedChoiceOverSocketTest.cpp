// An option of pi's long list picked from the card where pi's screen does not draw it: the card
// offers it from the list pi published, and the keys move pi's cursor by places among pi's own rows.
// Through the herdr stand-in, a pi select of twelve options takes the keys as pi does and redraws its
// window of ten around the cursor; each read shows pi two keys further on. Enter goes only when the
// row under pi's cursor reads as the option picked; where pi's own rows differ from the published
// list (a stale details file, or one written by something else), pi's cursor stops on another row
// and no Enter is sent.
#include "HerdrClient/Interaction/InteractionResponder.h"
#include "HerdrClient/Interaction/PublishedAskInteractionProvider.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/HerdrStandIn.h"
#include "support/ScreenFixture.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using namespace enginetest;
using Reply = test::HerdrStandIn::Reply;

constexpr const char *paneID = "%1";

std::vector<std::string> lettered(char from, char to)
{
    std::vector<std::string> options;
    for (char letter = from; letter <= to; ++letter)
        options.push_back(std::string("Option ") + letter);
    return options;
}

std::vector<std::string> withRows(std::vector<std::string> options, std::size_t at, std::vector<std::string> rows)
{
    std::copy(rows.begin(), rows.end(), options.begin() + static_cast<std::ptrdiff_t>(at));
    return options;
}

// pi 1.9.1's select of an extension's question, as the real pi draws it: ten rows at a time, the
// window centred on the cursor and held inside the list, "(i/N)" under it. Up and down stop at the
// ends; Enter answers the row under the cursor. Each visible read shows pi two keys further on.
class PiSelect {
public:
    PiSelect(std::vector<std::string> options, std::size_t cursor) : m_options(std::move(options)), m_cursor(cursor)
    {
        const std::string screen = test::loadScreenFixture("screens/pi/extension-select-scroll-middle.txt");
        const std::size_t rowsBegin = screen.find("   Option B\n");
        const std::size_t rowsEnd = screen.find('\n', screen.find("  (7/12)")) + 1;
        m_above = screen.substr(0, rowsBegin);
        m_below = screen.substr(rowsEnd);
    }

    static void serve(std::shared_ptr<PiSelect> pi, test::HerdrStandIn &standIn)
    {
        standIn.setHandler("pane.send_keys", [pi](const JSONValue &params) -> Reply {
            std::lock_guard lock(pi->m_mutex);
            for (const JSONValue &key : *params.member("keys")->arrayValue())
                pi->m_pending.push_back(*key.stringValue());
            return JSONValue::object({{"ok", true}});
        });
        standIn.setHandler("pane.read", [pi](const JSONValue &params) -> Reply {
            std::lock_guard lock(pi->m_mutex);
            const bool visible = *params.member("source")->stringValue() == "visible";
            for (int key = 0; visible && key < 2 && !pi->m_pending.empty(); ++key) {
                pi->press(pi->m_pending.front());
                pi->m_pending.pop_front();
            }
            return JSONValue::object(
                {{"read", JSONValue::object({{"text", pi->screen()}, {"format", visible ? "ansi" : "text"}})}});
        });
    }

    std::optional<std::string> answered() const
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    void press(const std::string &key)
    {
        if (m_answered)
            return;
        if (key == "down")
            m_cursor = std::min(m_cursor + 1, m_options.size() - 1);
        else if (key == "up")
            m_cursor = m_cursor > 0 ? m_cursor - 1 : 0;
        else if (key == "enter")
            m_answered = m_options[m_cursor];
    }

    std::string screen() const
    {
        if (m_answered)
            return m_above.substr(0, m_above.rfind("\n\u2500")) + "\n\n \u280B Working...\n";
        constexpr std::size_t shown = 10;
        const std::size_t first = std::min(m_cursor > shown / 2 ? m_cursor - shown / 2 : 0, m_options.size() - shown);
        std::string rows;
        for (std::size_t row = first; row < first + shown; ++row)
            rows += (row == m_cursor ? " \u2192 " : "   ") + m_options[row] + "\n";
        rows += "  (" + std::to_string(m_cursor + 1) + "/" + std::to_string(m_options.size()) + ")\n";
        return m_above + rows + m_below;
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_options;
    std::size_t m_cursor;
    std::deque<std::string> m_pending;
    std::optional<std::string> m_answered;
    std::string m_above;
    std::string m_below;
};

NeedsHumanSignal publishedAsk(std::vector<std::string> options)
{
    NeedsHumanSignal ask;
    ask.id = "ZYQkL_X7B02Q";
    ask.q = "Which option should I take?";
    ask.options = std::move(options);
    ask.pane = paneID;
    return ask;
}

struct PublishedPick {
    const char *name;
    std::vector<std::string> published; // pi's own rows are A to L
    std::size_t piCursor;
    std::int64_t pick;                      // among the published options
    std::vector<std::string> keyRequests;   // each pane.send_keys request, its keys joined
    std::optional<std::string> answered;    // what pi took, if anything
    std::optional<std::string> cursorLabel; // the row named by the refusal
};

void PrintTo(const PublishedPick &pick, std::ostream *out) { *out << pick.name; }

std::string repeated(const std::string &key, int count, const std::string &last = "")
{
    std::string keys;
    for (int index = 0; index < count; ++index)
        keys += (keys.empty() ? "" : " ") + key;
    return last.empty() ? keys : keys + " " + last;
}

class PublishedChoiceOverSocket : public testing::TestWithParam<PublishedPick> {
protected:
    test::HerdrStandIn standIn;
    std::shared_ptr<HerdrClient> client =
        std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()), 5.0);
    test::FakeClock clock;
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(clock);

    std::shared_ptr<PublishedAskInteractionProvider> reader(NeedsHumanSignal ask)
    {
        auto screen =
            std::make_shared<ScreenInteractionProvider>(client, PromptClassifier(ScreenAdapterRegistry::standard()));
        return std::make_shared<PublishedAskInteractionProvider>(
            screen, [ask](const std::string &) -> std::optional<NeedsHumanSignal> { return ask; });
    }

    std::vector<std::string> keyRequests() const
    {
        std::vector<std::string> requests;
        for (const std::string &line : transcript(standIn.receivedRequests()))
            if (line.starts_with("keys "))
                requests.push_back(line.substr(5));
        return requests;
    }
};

TEST_P(PublishedChoiceOverSocket, EnterGoesOnlyWhenTheRowUnderPisCursorReadsAsTheOptionPicked)
{
    const PublishedPick &pick = GetParam();
    auto pi = std::make_shared<PiSelect>(lettered('A', 'L'), pick.piCursor);
    PiSelect::serve(pi, standIn);
    const std::shared_ptr<PublishedAskInteractionProvider> provider = reader(publishedAsk(pick.published));

    // The card: every published option, the one picked among them.
    auto seen = drive(provider->interaction(paneID, "pi", 4), *sleeper);
    ASSERT_TRUE(seen->value) << "the screen was not read";
    ASSERT_TRUE(seen->value->evidence.choiceWindow && seen->value->evidence.choiceWindow->completed);
    ASSERT_EQ(seen->value->choices.size(), 12u);
    const std::string picked = seen->value->choices[static_cast<std::size_t>(pick.pick)].label;

    InteractionResponder responder(provider, Actions(client, nullptr, sleeper), InteractionResponsePlanner(), 8, 160ms,
                                   sleeper);
    const InteractionResponseRequest request{.paneID = paneID,
                                             .agentID = "pi",
                                             .paneRevision = 4,
                                             .expectedFingerprint = seen->value->fingerprint(),
                                             .intent = InteractionResponseIntent::selectChoice(pick.pick)};
    auto outcome = drive(responder.respond(request), *sleeper);
    ASSERT_TRUE(outcome->done);

    EXPECT_EQ(keyRequests(), pick.keyRequests);
    EXPECT_EQ(pi->answered(), pick.answered);
    if (pick.answered) {
        EXPECT_TRUE(outcome->value) << "the pick failed";
        EXPECT_EQ(*pick.answered, picked);
        return;
    }
    const std::optional<InteractionResponderError> error = errorAs<InteractionResponderError>(*outcome);
    ASSERT_TRUE(error) << "the pick was not refused";
    EXPECT_EQ(error->kind, InteractionResponderError::Kind::choiceCursorOnAnotherOption);
    EXPECT_EQ(error->targetIndex, pick.pick);
    EXPECT_EQ(error->wantedLabel, picked);
    EXPECT_EQ(error->cursorLabel, pick.cursorLabel);
    EXPECT_EQ(error->description(), "The cursor was moved to \u201C" + *pick.cursorLabel + "\u201D, not to \u201C" +
                                        picked +
                                        "\u201D: the agent\u2019s own list differs from the one it published. "
                                        "Nothing was selected.");
}

INSTANTIATE_TEST_SUITE_P(Picks, PublishedChoiceOverSocket,
                         testing::Values(PublishedPick{"belowTheWindowAsPublished",
                                                       lettered('A', 'L'),
                                                       0,
                                                       11,
                                                       {repeated("down", 11), "enter"},
                                                       "Option L",
                                                       std::nullopt},
                                         PublishedPick{"aboveTheWindowAsPublished",
                                                       lettered('A', 'L'),
                                                       11,
                                                       0,
                                                       {repeated("up", 11), "enter"},
                                                       "Option A",
                                                       std::nullopt},
                                         PublishedPick{"belowTheWindowWherePisRowsDiffer",
                                                       withRows(lettered('A', 'L'), 10, {"Option L", "Option K"}),
                                                       0,
                                                       10,
                                                       {repeated("down", 10)},
                                                       std::nullopt,
                                                       "Option K"},
                                         PublishedPick{"aboveTheWindowWherePisRowsDiffer",
                                                       withRows(lettered('A', 'L'), 0, {"Option B", "Option A"}),
                                                       11,
                                                       1,
                                                       {repeated("up", 10)},
                                                       std::nullopt,
                                                       "Option B"},
                                         // A row on pi's screen was read as pi drew it: the keys and Enter go together.
                                         PublishedPick{"onPisScreen",
                                                       withRows(lettered('A', 'L'), 10, {"Option L", "Option K"}),
                                                       0,
                                                       3,
                                                       {repeated("down", 3, "enter")},
                                                       "Option D",
                                                       std::nullopt}),
                         [](const testing::TestParamInfo<PublishedPick> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace velquin
