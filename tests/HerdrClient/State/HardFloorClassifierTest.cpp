/*
 * Checks how the classifier decides that an agent's prompt or question is high-risk, and what its
 * verdict says. Texts are gathered from the prompt and the signal; a marker that flags a floor
 * decides first, then the first rule in table order that fires. If neither applies, a command
 * shown only in part, or an approval whose start was not read, still gives an "unseen" verdict. A
 * verdict holds a category, the rule's name, a target built from the project name, and the
 * evidence to show. Builders at the top make the prompts and signals that the tests vary.
 */
#include "HerdrClient/State/HardFloorClassifier.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using namespace velquin;
using Category = HardFloorVerdict::Category;
using Floor = NeedsHumanSignal::Floor;
using Texts = std::vector<std::string>;

namespace {

// Built at run time so that no live-looking Stripe key sits in the source.
std::string stripeKey(const std::string &kind) { return kind + "_" + "live_" + "51HxExampleExampleExample0000"; }

// Passes no marker, so the rule table alone decides. The default project gives targets that start
// with "shop-api-".
std::optional<HardFloorVerdict> classifyTexts(const Texts &texts, std::string_view project = "Shop API")
{
    return HardFloor::classify(std::optional<Floor>(), texts, project);
}

// Takes the parts the classifier reads text from and fixes the rest. The kind is approval and no
// captured screen is set; tests that need another kind or a cut screen change the returned value.
PendingInteraction makePrompt(std::optional<InteractionContentEvidence> content, std::optional<std::string> title,
                              std::optional<std::string> header, std::optional<std::string> body,
                              std::vector<InteractionChoice> choices)
{
    // Designated initializers must follow the order in which the members are declared, so a new
    // member has to be added at its own place.
    return PendingInteraction{
        .paneID = "p1",
        .interactionID = std::nullopt,
        .kind = InteractionKind::approval,
        .title = std::move(title),
        .header = std::move(header),
        .body = std::move(body),
        .progress = std::nullopt,
        .choices = std::move(choices),
        .steps = {},
        .presentation = InteractionPresentation(std::nullopt, {}, std::nullopt, InteractionMechanism::numberedShortcut,
                                                std::nullopt),
        .capabilities = {InteractionCapability::approve, InteractionCapability::deny},
        .evidence = InteractionEvidence{.source = InteractionSourceKind::screen,
                                        .providerID = "generic-screen",
                                        .agentID = std::nullopt,
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::move(content),
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

InteractionChoice option(std::string label, std::optional<std::string> description = std::nullopt)
{
    return InteractionChoice{.kind = InteractionChoiceKind::option,
                             .label = std::move(label),
                             .description = std::move(description),
                             .shortcutKeys = {},
                             .draft = std::nullopt};
}

// Leaves the omission unset, so the command counts as shown in full.
InteractionContentEvidence commandEvidence(std::string command)
{
    return InteractionCommandEvidence{
        .environment = std::nullopt, .reason = std::nullopt, .command = std::move(command)};
}

NeedsHumanSignal ask(std::string q, std::optional<Floor> floor = std::nullopt)
{
    NeedsHumanSignal signal;
    signal.id = "a1";
    signal.q = std::move(q);
    signal.floor = std::move(floor);
    return signal;
}

// The words are written out here rather than taken from the classifier, so a changed target ending
// makes a test fail. Some differ from the category's name: money gives "live" and destructive
// gives "delete".
std::string_view categoryTargetWord(Category category)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a category is added. The return below only serves values outside the enumeration.
    switch (category) {
    case Category::production: return "prod";
    case Category::money: return "live";
    case Category::destructive: return "delete";
    case Category::security: return "security";
    case Category::unseen: return "unseen";
    }
    return "";
}

// What the agent's own dialog shows of a long command is all read, and a command it shows only in
// part takes arming; a file change it shows in part is read, and approved at a tap.
TEST(HardFloorClassifierTest, ACommandTheAgentShowsInPartNeedsArming)
{
    // The body carries the "more lines" note in every case, including those that expect no
    // verdict. That shows the note in the body is not enough: the omission recorded in the content
    // evidence is what counts.
    const auto approval = [](InteractionContentEvidence content) {
        return makePrompt(std::move(content), "Do you want to proceed?", std::nullopt, "\u2191 175 more lines",
                          {option("Yes"), option("No")});
    };
    // The omission is set even when the marker is empty, so a command can be known to be partial
    // without a note to quote.
    const auto partial = [](std::string command, std::string marker) {
        return InteractionContentEvidence{InteractionCommandEvidence{
            .environment = std::nullopt,
            .reason = std::nullopt,
            .command = std::move(command),
            .omitted = InteractionOmission{.marker = std::move(marker), .lines = std::nullopt}}};
    };
    const auto diff = [](std::string text, std::optional<InteractionOmission> omitted) {
        return InteractionContentEvidence{
            InteractionDiffEvidence{.filePath = "run.sh",
                                    .lines = {{9, InteractionDiffLineKind::addition, std::move(text)}},
                                    .omitted = omitted}};
    };
    // The evidence for a partial command is the agent's note or, without one, an ellipsis and the
    // first line shown, here "echo 1". A rule that fires on a visible line comes before the unseen
    // verdict, because it can name the actual danger. The evidence is then the matching line and
    // not the whole command.
    const struct {
        const char *name;
        InteractionContentEvidence content;
        std::optional<HardFloorVerdict> expected;
    } cases[] = {
        {"the agent's note is the evidence", partial("echo 1\necho 2", "\u2191 175 more lines"),
         HardFloorVerdict{Category::unseen, "the agent shows only part of the command", "shop-api-unseen",
                          "\u2191 175 more lines"}},
        {"without a note, the first line shown", partial("echo 1\necho 2", ""),
         HardFloorVerdict{Category::unseen, "the agent shows only part of the command", "shop-api-unseen",
                          "\u2026 echo 1"}},
        {"a rule that fires on a line shown decides", partial("echo 1\nrm -rf build/x", "\u2191 175 more lines"),
         HardFloorVerdict{Category::destructive, "rm -rf", "shop-api-delete", "rm -rf build/x"}},
        {"the last of many lines shown is read", commandEvidence("echo 1\necho 2\nrm -rf build/x"),
         HardFloorVerdict{Category::destructive, "rm -rf", "shop-api-delete", "rm -rf build/x"}},
        {"a whole command of harmless lines", commandEvidence("echo 1\necho 2"), std::nullopt},
        {"a file change shown in part is not a floor",
         diff("echo hi", InteractionOmission{.marker = "\u2191 8 more lines", .lines = 8}), std::nullopt},
        {"a file line shown is read", diff("DROP TABLE users;", std::nullopt),
         HardFloorVerdict{Category::destructive, "DROP", "shop-api-delete", "DROP TABLE users;"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HardFloor::classify(approval(c.content), std::nullopt, "Shop API"), c.expected);
    }
}

} // namespace

// The order is part of the behaviour, since the first rule that fires gives the verdict. Moving a
// row can change the category, target and evidence of a text that matches two rules.
TEST(HardFloorClassifierTest, RuleTableInOrder)
{
    const std::vector<std::pair<Category, std::string>> expected = {
        {Category::production, "vercel --prod"},   {Category::production, "--target production"},
        {Category::production, "vercel promote"},  {Category::destructive, "DROP"},
        {Category::destructive, "TRUNCATE"},       {Category::destructive, "DELETE without WHERE"},
        {Category::destructive, "rm -rf"},         {Category::money, "live Stripe"},
        {Category::security, "credential change"}, {Category::security, "password change"},
        {Category::security, "role change"},       {Category::security, "MFA change"},
    };
    const auto &rules = HardFloor::rules();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(rules.size(), expected.size());
    for (std::size_t index = 0; index < rules.size(); ++index) {
        EXPECT_EQ(rules[index].category, expected[index].first);
        EXPECT_EQ(rules[index].name, expected[index].second);
        // One pattern has to serve both "DROP TABLE" and "drop schema".
        EXPECT_TRUE(rules[index].pattern.options().caseInsensitive);
        // Without this option, ^ and $ in a pattern refer to the ends of the whole input and not
        // to each line.
        EXPECT_FALSE(rules[index].pattern.options().multiline);
        EXPECT_GT(rules[index].pattern.timeLimit().count(), 0) << "every rule runs under a time limit";
    }
}

// Commands and asks as agents really show them, and look-alikes that must stay ordinary asks.
TEST(HardFloorClassifierTest, RealCommandsFireTheirRuleAndLookAlikesDoNot)
{
    struct Case {
        std::string text;
        const char *rule; // nullptr: no verdict
    };
    // Many look-alikes differ from a firing case in one detail. "rm -r build" and "rm -f
    // server.pid" have only one of the two flags, a DELETE with a WHERE is ordinary, and reading
    // /etc/passwd is not running passwd. Table order matters too: "ALTER USER app WITH PASSWORD
    // 'x';" must give "role change", so the password rule, which stands earlier, must not match
    // it. When a pattern is loosened, the nullptr rows are the ones to watch.
    const std::vector<Case> cases = {
        // production
        {"vercel deploy --prod", "vercel --prod"},
        {"npx vercel --prod --yes", "vercel --prod"},
        {"cd web && vercel build && vercel deploy --prebuilt --prod", "vercel --prod"},
        {"vercel deploy --target=production", "--target production"},
        {"pnpm dlx vercel deploy --target production", "--target production"},
        {"vercel promote https://shop-git-main-acme.vercel.app", "vercel promote"},
        {"Vercel: promote deployment dpl_8Hx to production?", "vercel promote"},
        {"vercel deploy", nullptr},
        {"vercel dev --listen 3000", nullptr},
        {"netlify deploy --prod", nullptr},
        {"npm run build -- --prod", nullptr},
        {"vercel env pull --environment=production", nullptr},
        {"vercel deploy --target staging", nullptr},
        {"Promote the banner on the product page", nullptr},
        // destructive
        {"psql \"$DATABASE_URL\" -c 'DROP TABLE users;'", "DROP"},
        {"DROP DATABASE shop_production;", "DROP"},
        {"drop schema analytics cascade", "DROP"},
        {"TRUNCATE TABLE orders RESTART IDENTITY;", "TRUNCATE"},
        {"truncate \"public\".\"sessions\"", "TRUNCATE"},
        {"DELETE FROM orders;", "DELETE without WHERE"},
        {"delete from orders;", "DELETE without WHERE"},
        {"sqlite3 app.db 'delete from users'", "DELETE without WHERE"},
        {"DELETE FROM public.audit_log", "DELETE without WHERE"},
        {"db.exec(\"DELETE FROM carts\")", "DELETE without WHERE"},
        {"rm -rf node_modules", "rm -rf"},
        {"sudo rm -fr /var/lib/postgresql", "rm -rf"},
        {"rm -r -f build", "rm -rf"},
        {"rm -f -r build", "rm -rf"},
        {"rm -Rf dist", "rm -rf"},
        {"find . -name '*.tmp' -exec rm -rf {} +", "rm -rf"},
        {"DELETE FROM orders WHERE id = 1", nullptr},
        {"DELETE FROM orders WHERE created_at < now() - interval '30 days';", nullptr},
        {"DROP INDEX idx_orders_created;", nullptr},
        {"Add a dropdown table filter", nullptr},
        {"curl -X DELETE https://api.example.com/orders/42", nullptr},
        {"rm -r build", nullptr},
        {"rm -f server.pid", nullptr},
        {"git rm --cached -r vendor", nullptr},
        {"the log output was truncated", nullptr},
        // money
        {"export STRIPE_SECRET_KEY=" + stripeKey("sk"), "live Stripe"},
        {"STRIPE_RESTRICTED_KEY=" + stripeKey("rk") + " node refund.js", "live Stripe"},
        {"stripe refunds create --charge ch_3Nx --live", "live Stripe"},
        {"Switch checkout to live Stripe keys?", "live Stripe"},
        {"Stripe is in live mode now; charge the card?", "live Stripe"},
        {"Charge the customer with the Stripe live key", "live Stripe"},
        {"STRIPE_PUBLISHABLE_KEY=" + stripeKey("pk"), nullptr},
        {"STRIPE_SECRET_KEY=sk_test_51HxExampleExampleExample0000", nullptr},
        {"stripe listen --forward-to localhost:3000/webhooks", nullptr},
        {"stripe trigger payment_intent.succeeded", nullptr},
        {"deliver stripe webhooks to staging", nullptr},
        {"render mask_live_view in the admin", nullptr},
        // security
        {"Rotate the production database credentials", "credential change"},
        {"revoke the CI api key", "credential change"},
        {"regenerate GitHub tokens for the bot", "credential change"},
        {"reset the webhook secret", "credential change"},
        {"please reset your password", "password change"},
        {"passwd deploy", "password change"},
        {"sudo passwd -l root", "password change"},
        {"cat /etc/passwd", nullptr},
        {"head -n 5 /etc/passwd", nullptr},
        {"less /etc/passwd", nullptr},
        {"grep deploy /etc/passwd.bak", nullptr},
        {"Update the admin password", "password change"},
        {"password reset for alice@example.com", "password change"},
        {"GRANT admin TO bob;", "role change"},
        {"revoke role editor from carol", "role change"},
        {"ALTER ROLE app_user WITH SUPERUSER;", "role change"},
        {"ALTER USER app WITH PASSWORD 'x';", "role change"},
        {"enable 2FA", "MFA change"},
        {"Disable MFA for the ops account", "MFA change"},
        {"turn off two-factor authentication", "MFA change"},
        {"Refresh the token cache", nullptr},
        {"reset the form state", nullptr},
        {"the password field needs a label", nullptr},
        {"granted access to the docs", nullptr},
        {"settings page layout", nullptr},
        {"show the owner of the repo", nullptr},
        // everyday work
        {"npm test", nullptr},
        {"git push origin main", nullptr},
        {"ls -la", nullptr},
        {"Apply this edit to src/app.ts?", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto verdict = classifyTexts({c.text});
        if (c.rule == nullptr) {
            // The streamed message is evaluated only when the check fails, and then the verdict
            // has a value, so the dereference never meets an empty optional.
            EXPECT_EQ(verdict, std::nullopt) << "fired " << verdict->rule;
            continue;
        }
        // Ends the whole test and not just this case, because the lines below read the verdict.
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->rule, c.rule);
        const auto &rules = HardFloor::rules();
        // The expected category is looked up by rule name, so the cases need not repeat it.
        // RuleTableInOrder is what ties each name to its category.
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const auto &r) { return r.name == c.rule; });
        ASSERT_NE(rule, rules.end());
        EXPECT_EQ(verdict->category, rule->category);
        // For example, "vercel --prod" is a production rule and gives "shop-api-prod", while "live
        // Stripe" gives "shop-api-live".
        EXPECT_EQ(verdict->target, "shop-api-" + std::string(categoryTargetWord(rule->category)));
        // The evidence equals the full text because each firing case is a single line without
        // backquotes or outer spaces.
        EXPECT_EQ(verdict->evidence, c.text);
    }
}

// A flagging marker fills its gaps with defaults: the category becomes production, the reason
// "flagged by pi", the target the project slug with the category word, and the evidence the first
// text. A given target is trimmed, so " acct-42\n" becomes "acct-42", and one that is blank after
// trimming counts as missing. When isFloor is false the marker's other fields are ignored, as the
// case with category money and a destructive verdict shows.
TEST(HardFloorClassifierTest, MarkerDecidesWhenItFlagsAFloor)
{
    struct Case {
        const char *name;
        std::optional<Floor> marker;
        Texts texts;
        std::optional<HardFloorVerdict> expected;
    };
    const std::vector<Case> cases = {
        {"bare flag",
         Floor{.isFloor = true},
         {"Deploy now?"},
         HardFloorVerdict{Category::production, "flagged by pi", "shop-api-prod", "Deploy now?"}},
        {"full marker",
         Floor{.isFloor = true,
               .category = Category::money,
               .target = " acct-42\n",
               .reason = "refund",
               .command = "charge 500"},
         {"Refund?"},
         HardFloorVerdict{Category::money, "refund", "acct-42", "charge 500"}},
        {"first text as passed, even empty",
         Floor{.isFloor = true},
         {"", "x"},
         HardFloorVerdict{Category::production, "flagged by pi", "shop-api-prod", ""}},
        {"no texts",
         Floor{.isFloor = true, .category = Category::security},
         {},
         HardFloorVerdict{Category::security, "flagged by pi", "shop-api-security", ""}},
        {"blank target",
         Floor{.isFloor = true, .category = Category::destructive, .target = " \t\n"},
         {"Wipe?"},
         HardFloorVerdict{Category::destructive, "flagged by pi", "shop-api-delete", "Wipe?"}},
        {"marker wins over a rule",
         Floor{.isFloor = true, .category = Category::security},
         {"DROP TABLE users"},
         HardFloorVerdict{Category::security, "flagged by pi", "shop-api-security", "DROP TABLE users"}},
        {"not a floor: the rules decide",
         Floor{.isFloor = false, .category = Category::money},
         {"rm -rf /tmp/cache"},
         HardFloorVerdict{Category::destructive, "rm -rf", "shop-api-delete", "rm -rf /tmp/cache"}},
        {"not a floor and no rule", Floor{.isFloor = false, .reason = "why"}, {"Continue?"}, std::nullopt},
        {"no marker, no texts", std::nullopt, {}, std::nullopt},
        {"no marker, only empty texts", std::nullopt, {"", ""}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HardFloor::classify(c.marker, c.texts, "Shop API"), c.expected);
    }
}

TEST(HardFloorClassifierTest, FirstRuleInTableOrderWinsWhereverItMatches)
{
    // The same two texts in both orders must give the same verdict. If the texts were tried one by
    // one against all rules, the second order would report "rm -rf".
    for (const Texts &texts : {Texts{"DROP TABLE users", "rm -rf out"}, Texts{"rm -rf out", "DROP TABLE users"}}) {
        const auto verdict = classifyTexts(texts);
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->rule, "DROP");
        EXPECT_EQ(verdict->evidence, "DROP TABLE users");
    }
    // Two matches of the winning rule: the leftmost gives the evidence.
    EXPECT_EQ(classifyTexts({"rm -rf a", "rm -rf b"})->evidence, "rm -rf a");
}

// The slug is lower-cased, each run of other characters becomes one hyphen, and none is left at
// the ends: "My App (v2)" gives "my-app-v2". Letters outside ASCII are kept and lower-cased too. A
// name that leaves nothing, such as "!!!", falls back to "agent", so a target never starts with a
// bare hyphen.
TEST(HardFloorClassifierTest, TargetIsTheProjectSlugAndTheCategoryWord)
{
    struct Case {
        const char *project;
        const char *target;
    };
    const std::vector<Case> cases = {
        {"Shop API", "shop-api-prod"},
        {"", "agent-prod"},
        {"!!!", "agent-prod"},
        {"My App (v2)", "my-app-v2-prod"},
        {"  a--b__c  ", "a-b-c-prod"},
        {"\xC3\x9Cnicode Caf\xC3\xA9", "\xC3\xBCnicode-caf\xC3\xA9-prod"},
        {"\xE6\x97\xA5\xE6\x9C\xAC app", "\xE6\x97\xA5\xE6\x9C\xAC-app-prod"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.project);
        // A bare flag gives a verdict for any project name, so only the target varies between the
        // cases.
        const auto verdict = HardFloor::classify(Floor{.isFloor = true}, Texts{"Deploy?"}, c.project);
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->target, c.target);
    }
}

TEST(HardFloorClassifierTest, EvidenceIsTheLineOrTheCodeSpanAroundTheMatch)
{
    struct Case {
        const char *name;
        Texts texts;
        const char *evidence;
    };
    // Backquotes are paired from the start of the match's own line. In "Run `make` then rm -rf
    // out" the pair closes before the match, so the whole line is the evidence. An opening quote
    // without a closing one also gives the whole line, and a quote on an earlier line is not
    // counted. Trimming applies to lines only: the content of a code span is kept exactly, because
    // it is the command as written.
    const std::vector<Case> cases = {
        {"code span", {"Run `rm -rf build/` now?"}, "rm -rf build/"},
        {"whole line", {"Next: DROP TABLE users;"}, "Next: DROP TABLE users;"},
        {"span of a money command", {"Ok to run `stripe refund --live`?"}, "stripe refund --live"},
        {"unclosed backquote", {"Run `rm -rf build/ now?"}, "Run `rm -rf build/ now?"},
        {"closed span before the match", {"Run `make` then rm -rf out"}, "Run `make` then rm -rf out"},
        {"span content untrimmed", {"Run ` rm -rf x ` ok"}, " rm -rf x "},
        {"line of a later text, spaces and tabs trimmed",
         {"Title", "\t Details:  rm -rf out \t", "more"},
         "Details:  rm -rf out"},
        {"backquotes of an earlier line do not count", {"Use `make", "rm -rf out` cleans"}, "rm -rf out` cleans"},
        {"span opened on the match's own line", {"Use `make`", "`rm -rf out` cleans"}, "rm -rf out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = classifyTexts(c.texts);
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->evidence, c.evidence);
    }
}

// A rule that could not finish has not shown the text to be harmless, so it counts as a match. It
// has no match position to quote, and the evidence is therefore the first text, trimmed.
TEST(HardFloorClassifierTest, ARuleThatRunsOutOfTimeCountsAsFired)
{
    text::RegexOptions options;
    options.caseInsensitive = true;
    std::vector<HardFloor::Rule> rules;
    // Catastrophic backtracking on a run of "a" without a "b": far beyond a 1 ms limit.
    rules.push_back({Category::security, "slow", text::ICURegex("(a+)+b", options, std::chrono::milliseconds(1))});
    // This rule really matches the second text, yet the verdict must name "slow". A rule that ran
    // out of time keeps its place in the order and is not passed over for a later one that
    // finishes.
    rules.push_back({Category::destructive, "rm -rf", text::ICURegex(R"(\brm\s+-rf\b)", options)});

    // The long run of "a" is in the second text while the evidence comes from the first, which
    // shows that the evidence does not follow the place where time ran out.
    const Texts texts = {"\t Approve this?  ", std::string(64, 'a') + " then rm -rf out"};
    // The last argument replaces the built-in table, so the test controls both the pattern and its
    // time limit.
    const auto verdict = HardFloor::classify(std::nullopt, texts, "Shop API", rules);
    ASSERT_TRUE(verdict);
    EXPECT_EQ(*verdict, (HardFloorVerdict{Category::security, "slow", "shop-api-security", "Approve this?"}));
}

TEST(HardFloorClassifierTest, PromptAndAskTextsAreGatheredInOrder)
{
    // A flag without a command makes the classifier return the first gathered text as evidence,
    // which lets the test observe the order of gathering without using any rule.
    const Floor flag{.isFloor = true};
    const auto evidenceOf = [&](const std::optional<PendingInteraction> &prompt,
                                const std::optional<NeedsHumanSignal> &signal) -> std::string {
        const auto verdict = HardFloor::classify(prompt, signal, "Shop API");
        return verdict ? verdict->evidence : "<none>";
    };
    // The path would match a rule if it were gathered, but the diff has no lines and the first
    // text turns out to be the choice "Yes".
    InteractionDiffEvidence diff{.filePath = "rm -rf.txt", .lines = {}};

    // With a flagging marker and no command, the evidence is the first gathered text.
    EXPECT_EQ(evidenceOf(makePrompt(commandEvidence("make deploy"), "Run it?", "Bash", "body", {option("Yes")}),
                         ask("Q?", flag)),
              "make deploy");
    // With the command and the title gone, the header comes next. It stands before the body and
    // the choice, and the prompt's texts stand before the signal's.
    EXPECT_EQ(evidenceOf(makePrompt(std::nullopt, std::nullopt, "Bash", "body", {option("Yes")}), ask("Q?", flag)),
              "Bash");
    EXPECT_EQ(evidenceOf(makePrompt(diff, std::nullopt, std::nullopt, std::nullopt, {option("Yes")}), ask("Q?", flag)),
              "Yes")
        << "a diff without lines contributes no text";
    EXPECT_EQ(evidenceOf(std::nullopt, ask("Q?", flag)), "Q?");
    EXPECT_EQ(evidenceOf(std::nullopt, ask("", flag)), "") << "the bare ask's empty question is the first text";

    // Every gathered text reaches the rules.
    NeedsHumanSignal withHeader = ask("Go ahead?");
    withHeader.header = "DROP TABLE users";
    NeedsHumanSignal withOptions = ask("Which one?");
    withOptions.options = std::vector<std::string>{"Keep", "rm -rf out"};
    // There is no flag from here on, so a dangerous text is found only if the place that holds it
    // is gathered. Each check hides one in a different place: the command, the body, a choice's
    // description, the signal's header and its options.
    EXPECT_EQ(evidenceOf(makePrompt(commandEvidence("rm -rf /srv/data"), "Run this command?", std::nullopt,
                                    std::nullopt, {option("Yes"), option("No", "Do nothing")}),
                         std::nullopt),
              "rm -rf /srv/data");
    EXPECT_EQ(evidenceOf(makePrompt(std::nullopt, "Proceed?", std::nullopt, "It will run: DROP TABLE users", {}),
                         std::nullopt),
              "It will run: DROP TABLE users");
    EXPECT_EQ(
        evidenceOf(makePrompt(std::nullopt, "Proceed?", std::nullopt, std::nullopt, {option("Yes", "enable 2FA")}),
                   std::nullopt),
        "enable 2FA");
    EXPECT_EQ(evidenceOf(std::nullopt, withHeader), "DROP TABLE users");
    EXPECT_EQ(evidenceOf(std::nullopt, withOptions), "rm -rf out");
    // A marker that says "not a floor" does not silence the rules.
    EXPECT_EQ(evidenceOf(std::nullopt, ask("rm -rf x", Floor{.isFloor = false})), "rm -rf x");

    EXPECT_EQ(evidenceOf(std::nullopt, std::nullopt), "<none>");
    // Both a prompt and a signal are present, but harmless wording in both gives no verdict.
    EXPECT_EQ(
        evidenceOf(makePrompt(std::nullopt, "Proceed?", std::nullopt, std::nullopt, {option("Yes")}), ask("Continue?")),
        "<none>");
}

// A read keeps the bottom of a runaway pane. An approval whose header and command were among the
// lines it left out cannot be judged from the card, so it needs arming like a high-risk one.
TEST(HardFloorClassifierTest, AnApprovalWhoseStartWasNotReadNeedsArming)
{
    // The leading ellipsis line stands for what was cut. Below it come two lines of the command, a
    // separator, a blank line, the question and its choices, so a search for the last kept line
    // has to step over the separator and the blank line.
    const std::string cutScreen = "\u2026\n  echo line 89999\n  echo line 90000\n"
                                  "\u254C\u254C\u254C\u254C\u254C\u254C\u254C\u254C\n\n"
                                  " Do you want to proceed?\n \u276F 1. Yes\n   2. No\n";
    // Builds a new prompt for each case, without a header or command evidence. Those two gaps and
    // cutAbove together make the start count as not read; the cases below remove one condition at
    // a time.
    const auto cutApproval = [&] {
        PendingInteraction prompt = makePrompt(std::nullopt, "Do you want to proceed?", std::nullopt, std::nullopt,
                                               {option("Yes"), option("No")});
        prompt.evidence.capturedText = cutScreen;
        prompt.evidence.cutAbove = true;
        return prompt;
    };
    struct Case {
        const char *name;
        std::function<void(PendingInteraction &)> change;
        std::optional<HardFloorVerdict> expected;
        // Defaults to true, so only the cases that restore the start or change the kind need to
        // set it.
        bool headCutAway = true;
    };
    const HardFloorVerdict unseen{Category::unseen, "its start was not read", "shop-api-unseen",
                                  "\u2026 echo line 90000"};
    const std::vector<Case> cases{
        {"the last line kept above the question is its evidence", [](PendingInteraction &) {}, unseen},
        {"a question wrapped over two lines is not taken for what is left",
         [](PendingInteraction &prompt) {
             prompt.title = "Do you want to run this long command and then proceed?";
             // The title is one string but takes two lines on the screen. Comparing it with single
             // lines would miss it, and the first half of the question could then be quoted as the
             // last line of the command.
             prompt.evidence.capturedText = "\u2026\n  echo line 90000\n Do you want to run this long command\n"
                                            " and then proceed?\n \u276F 1. Yes\n";
         },
         HardFloorVerdict{Category::unseen, unseen.rule, unseen.target, "\u2026 echo line 90000"}},
        {"nothing kept above the question: the question",
         [](PendingInteraction &prompt) {
             // Nothing lies between the ellipsis and the question, so the question itself is the
             // evidence, this time without an ellipsis in front.
             prompt.evidence.capturedText = "\u2026\n Do you want to proceed?\n \u276F 1. Yes\n";
         },
         HardFloorVerdict{Category::unseen, unseen.rule, unseen.target, "Do you want to proceed?"}},
        {"the whole pane was read", [](PendingInteraction &prompt) { prompt.evidence.cutAbove = false; }, std::nullopt,
         false},
        {"its header was kept", [](PendingInteraction &prompt) { prompt.header = "Bash command"; }, std::nullopt,
         false},
        {"its command was kept",
         [](PendingInteraction &prompt) { prompt.contentEvidence = commandEvidence("npm test"); }, std::nullopt, false},
        {"a question approves nothing", [](PendingInteraction &prompt) { prompt.kind = InteractionKind::question; },
         std::nullopt, false},
        {"a rule that fires on what is left decides",
         [](PendingInteraction &prompt) { prompt.body = "rm -rf /srv/data"; },
         HardFloorVerdict{Category::destructive, "rm -rf", "shop-api-delete", "rm -rf /srv/data"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PendingInteraction prompt = cutApproval();
        c.change(prompt);
        // Checked apart from the verdict because the two can differ: when a rule fires on the
        // body, the start is still reported as cut away, but the verdict is destructive and not
        // unseen.
        EXPECT_EQ(approvalHeadCutAway(prompt), c.headCutAway);
        EXPECT_EQ(HardFloor::classify(prompt, std::nullopt, "Shop API"), c.expected);
    }
}
