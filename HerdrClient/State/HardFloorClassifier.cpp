/*
 * Turns an ask's texts and the agent's own floor marker into a verdict with the risk, the text to
 * type and the evidence. The overload that takes a PendingInteraction gathers the texts and passes
 * them on to the one that looks at the marker first and then tries the rules in order. Only when
 * that finds nothing does it check for an approval with its start cut away, then for a command
 * shown in part, both giving `unseen`. The rule table is built once and shared by later calls.
 */
#include "HerdrClient/State/HardFloorClassifier.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

namespace velquin {

namespace {

using Category = HardFloorVerdict::Category;

// The second half of the default text to type, after the project slug: a money verdict for project
// "Shop" asks for "shop-live". These words differ from the raw values of the categories.
std::string_view targetWord(Category category)
{
    switch (category) {
    case Category::production: return "prod";
    case Category::money: return "live";
    case Category::destructive: return "delete";
    case Category::security: return "security";
    case Category::unseen: return "unseen";
    }
    return "prod";
}

// Case is ignored in each rule built here, so "drop table users" fires the rule named "DROP".
HardFloor::Rule makeRule(Category category, std::string name, std::string_view pattern)
{
    text::RegexOptions options;
    options.caseInsensitive = true;
    return HardFloor::Rule{category, std::move(name), text::ICURegex(pattern, options)};
}

// The order is a priority, since the first rule that matches decides: a text with both "vercel
// --prod" and "DROP TABLE" is reported as production. `[^\n]*` keeps the two halves of a pattern
// on one line, while `\s+` may cross the line feed between two joined texts.
std::vector<HardFloor::Rule> makeRules()
{
    std::vector<HardFloor::Rule> rules;
    rules.reserve(12);
    // `\s` stands before the hyphens because `\b` finds no word boundary between a space and a
    // hyphen.
    rules.push_back(makeRule(Category::production, "vercel --prod", R"(\bvercel\b[^\n]*\s--prod\b)"));
    rules.push_back(makeRule(Category::production, "--target production", R"(--target[= ]production\b)"));
    rules.push_back(makeRule(Category::production, "vercel promote", R"(\bvercel\b[^\n]*\bpromote\b)"));
    rules.push_back(makeRule(Category::destructive, "DROP", R"(\bDROP\s+(TABLE|DATABASE|SCHEMA)\b)"));
    rules.push_back(makeRule(Category::destructive, "TRUNCATE", R"(\bTRUNCATE\s+(TABLE\s+)?[\w."]+)"));
    // Fires when the statement ends right after the table name: "DELETE FROM users;" matches,
    // "DELETE FROM users WHERE id = 1" does not. The closing parenthesis and the single quote
    // cover SQL embedded in a call or a shell string, and a line break after the name counts as an
    // end too.
    rules.push_back(
        makeRule(Category::destructive, "DELETE without WHERE", R"(\bDELETE\s+FROM\s+[\w."]+\s*(;|$|\n|\)|'))"));
    // Takes both flags in one group in either order, as in "-rf" or "-fr", or as a separate pair;
    // "rm -r build" alone does not fire.
    rules.push_back(makeRule(Category::destructive, "rm -rf",
                             R"(\brm\s+(-[a-zA-Z]*r[a-zA-Z]*f|-[a-zA-Z]*f[a-zA-Z]*r|-r\s+-f|-f\s+-r)\b)"));
    // Stripe's live secret keys start "sk_live_", its live restricted keys "rk_live_";
    // publishable "pk_live_" keys are public and do not count.
    rules.push_back(makeRule(Category::money, "live Stripe",
                             R"(\b[sr]k_live_|\bstripe\b[^\n]*--live\b|\blive\s+stripe\b|)"
                             R"(\bstripe\b[^\n]*\blive\s+(mode|key|charge|payment))"));
    // The verb has to come before the noun on the same line: "rotate the API key" fires, "API key
    // to rotate" does not.
    rules.push_back(makeRule(Category::security, "credential change",
                             R"(\b(rotate|revoke|regenerate|reset)\b[^\n]*)"
                             R"(\b(credentials?|api[ _-]?keys?|tokens?|secrets?)\b)"));
    // The passwd command, not a file named after it: reading /etc/passwd changes nothing.
    rules.push_back(makeRule(Category::security, "password change",
                             R"(\b(change|reset|set|update)\b[^\n]*\bpasswords?\b|)"
                             R"(\bpasswords?\s+(change|reset)\b|(?<![/\w.-])passwd\b(?![/\w.-]))"));
    rules.push_back(makeRule(Category::security, "role change",
                             R"(\b(grant|revoke)\b[^\n]*\b(role|admin|privileges?|owner)\b|\bALTER\s+(ROLE|USER)\b)"));
    // A bare mention is enough here; no verb such as "disable" is asked for.
    rules.push_back(makeRule(Category::security, "MFA change", R"(\b(MFA|2FA|two[- ]factor)\b)"));
    return rules;
}

// The project name as lower-case runs of letters and digits joined by "-"; "agent" when none.
std::string projectSlug(std::string_view project)
{
    // Starts with one empty run and opens another only after a filled one, so a row of separators
    // counts once. "My App (v2)" gives "my", "app", "v2" and an empty run from the last
    // parenthesis, hence "my-app-v2".
    std::vector<std::string> runs(1);
    text::forEachGrapheme(text::lowercased(project), [&runs](std::string_view character) {
        if (text::isLetter(character) || text::isNumberCharacter(character))
            runs.back().append(character);
        else if (!runs.back().empty())
            runs.emplace_back();
        return true;
    });
    // At most one empty run can be left, at the end; kept, it would add a trailing "-" to the
    // slug.
    if (runs.back().empty())
        runs.pop_back();
    return runs.empty() ? std::string("agent") : text::joined(runs, "-");
}

// The line around a match; when the match sits inside an inline code span (an odd number of
// backquotes before it on its line and one after it), only the span's content.
std::string evidenceAt(const std::string &joined, std::size_t matchStart)
{
    // The guard keeps `matchStart - 1` from wrapping around when the match is at the very start.
    std::size_t lineStart = 0;
    if (matchStart > 0) {
        const std::size_t lineFeed = joined.rfind('\n', matchStart - 1);
        if (lineFeed != std::string::npos)
            lineStart = lineFeed + 1;
    }
    // Searched from where the match starts, so a match that crosses a line break is shown by its
    // first line only.
    std::size_t lineEnd = joined.find('\n', matchStart);
    if (lineEnd == std::string::npos)
        lineEnd = joined.size();
    const std::string_view before(joined.data() + lineStart, matchStart - lineStart);
    const std::string_view after(joined.data() + matchStart, lineEnd - matchStart);

    const auto backquotesBefore = std::count(before.begin(), before.end(), '`');
    const std::size_t closing = after.find('`');
    // In "Run `rm -rf build` now" one backquote precedes the match and one follows it, so the
    // evidence is "rm -rf build". With an even count before the match, the spans there are already
    // closed and the whole line is used.
    if (backquotesBefore % 2 == 1 && closing != std::string_view::npos) {
        const std::size_t opening = before.rfind('`');
        std::string span(before.substr(opening + 1));
        span.append(after.substr(0, closing));
        return span;
    }
    return text::trimmed(std::string(before).append(after));
}

// What a cut approval still shows of its start: the last line above its question that the read
// kept, after the ellipsis; the question itself when nothing is kept above it.
std::string keptLineAbove(const PendingInteraction &interaction)
{
    const std::string title = interaction.title.value_or("");
    const std::vector<std::string> lines = text::splitAtLineFeeds(interaction.evidence.capturedText.value_or(""));
    std::size_t index = lines.size();
    // Climbs from the bottom to the line that ends the title, because a long title may be spread
    // over several lines. If none does, index reaches 0, the next loop is skipped and the title is
    // returned.
    while (index > 0) {
        const std::string line = text::trimmed(lines[index - 1]);
        --index;
        if (!line.empty() && title.ends_with(line))
            break;
    }
    // Index 0 is the read's own ellipsis standing for the lines left out.
    while (index > 1) {
        --index;
        const std::string line = text::trimmed(lines[index]);
        // Skips rulers and frames, which hold no letter, and the upper lines of a title that spans
        // several. From "…", "rm old.txt", "Proceed?" with the title "Proceed?" the result is "…
        // rm old.txt".
        if (!line.empty() && text::containsLetter(line) && title.find(line) == std::string::npos)
            return "\u2026 " + line;
    }
    return title;
}

// The agent's own note of what it left out, else the first line of the command that is shown.
std::string omissionEvidence(const PendingInteraction &interaction)
{
    const std::optional<InteractionOmission> omitted = omittedContent(interaction);
    if (omitted && !omitted->marker.empty())
        return omitted->marker;
    // Needs contentEvidence to be set and to hold a command; the one caller gets here after
    // approvalOfPartlyShownCommand() has accepted the interaction.
    const auto &command = std::get<InteractionCommandEvidence>(*interaction.contentEvidence);
    const std::vector<std::string> lines = text::splitAtLineFeeds(command.command);
    return lines.empty() ? std::string() : "\u2026 " + lines.front();
}

} // namespace

const std::vector<HardFloor::Rule> &HardFloor::rules()
{
    // Built on the first call, with initialisation guarded by the language if threads race; the
    // returned reference stays valid between calls.
    static const std::vector<Rule> table = makeRules();
    return table;
}

std::optional<HardFloorVerdict> HardFloor::classify(const std::optional<NeedsHumanSignal::Floor> &signal,
                                                    const std::vector<std::string> &texts, std::string_view project)
{
    return classify(signal, texts, project, rules());
}

std::optional<HardFloorVerdict> HardFloor::classify(const std::optional<NeedsHumanSignal::Floor> &signal,
                                                    const std::vector<std::string> &texts, std::string_view project,
                                                    const std::vector<Rule> &rules)
{
    // Empty texts go first: one at the front would put a line feed at offset 0 and leave the
    // evidence of a failed search empty.
    std::vector<std::string> nonEmpty;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(nonEmpty),
                 [](const std::string &text) { return !text.empty(); });
    const std::string joined = text::joined(nonEmpty, "\n");
    const std::string slug = projectSlug(project);
    const auto defaultTarget = [&slug](Category category) { return slug + "-" + std::string(targetWord(category)); };

    // A marker with isFloor false does not clear the ask; the rules below still run.
    if (signal && signal->isFloor) {
        HardFloorVerdict verdict;
        // A marker may be flagged without a category, as a plain `true` is. For project "Shop"
        // that gives production, "flagged by pi" and the target "shop-prod".
        verdict.category = signal->category.value_or(Category::production);
        verdict.rule = signal->reason.value_or("flagged by pi");
        const std::string target = signal->target ? text::trimmedFully(*signal->target) : std::string();
        // A target that trims to nothing gives way to the default, so the text to type is not
        // empty.
        verdict.target = target.empty() ? defaultTarget(verdict.category) : target;
        if (signal->command)
            verdict.evidence = *signal->command;
        else if (!texts.empty())
            verdict.evidence = texts.front();
        return verdict;
    }

    for (const Rule &rule : rules) {
        std::size_t matchStart = 0;
        try {
            const std::optional<text::RegexMatch> match = rule.pattern.search(joined);
            if (!match)
                continue;
            matchStart = match->range().begin;
        } catch (const text::RegexError &) {
            // Fail closed: a search that ran out of time (or gave up) may have hidden a match.
            matchStart = 0;
        }
        // A failed search ends the loop just as a match does, so the rules after it are not tried.
        return HardFloorVerdict{rule.category, rule.name, defaultTarget(rule.category), evidenceAt(joined, matchStart)};
    }
    return std::nullopt;
}

std::optional<HardFloorVerdict> HardFloor::classify(const std::optional<PendingInteraction> &interaction,
                                                    const std::optional<NeedsHumanSignal> &signal,
                                                    std::string_view project)
{
    // The order counts when a flagged marker brings no command: classify() then shows the first
    // text, so the command or file change goes in before title and body.
    std::vector<std::string> texts;
    if (interaction) {
        if (interaction->contentEvidence) {
            if (const auto *command = std::get_if<InteractionCommandEvidence>(&*interaction->contentEvidence))
                texts.push_back(command->command);
            // The lines of a file change are read too: every line the person is shown.
            if (const auto *diff = std::get_if<InteractionDiffEvidence>(&*interaction->contentEvidence);
                diff && !diff->lines.empty()) {
                // Joined by line feeds, so that a pattern bound to one line cannot pair words from
                // two separate diff lines.
                std::vector<std::string> lines;
                for (const InteractionDiffLine &line : diff->lines)
                    lines.push_back(line.text);
                texts.push_back(text::joined(lines, "\n"));
            }
        }
        for (const auto *part : {&interaction->title, &interaction->header, &interaction->body}) {
            if (*part)
                texts.push_back(**part);
        }
        for (const InteractionChoice &choice : interaction->choices) {
            texts.push_back(choice.label);
            // A missing description goes in as an empty text, which classify() drops.
            texts.push_back(choice.description.value_or(""));
        }
    }
    std::optional<NeedsHumanSignal::Floor> floor;
    if (signal) {
        texts.push_back(signal->q);
        if (signal->header)
            texts.push_back(*signal->header);
        if (signal->options)
            texts.insert(texts.end(), signal->options->begin(), signal->options->end());
        floor = signal->floor;
    }
    // Marker and rules come first, so a cut approval that still shows a known risk is reported
    // under that risk and not as `unseen`.
    std::optional<HardFloorVerdict> verdict = classify(floor, texts, project);
    if (!verdict && interaction && approvalHeadCutAway(*interaction))
        verdict = HardFloorVerdict{Category::unseen, "its start was not read", projectSlug(project) + "-unseen",
                                   keptLineAbove(*interaction)};
    if (!verdict && interaction && approvalOfPartlyShownCommand(*interaction))
        verdict = HardFloorVerdict{Category::unseen, "the agent shows only part of the command",
                                   projectSlug(project) + "-unseen", omissionEvidence(*interaction)};
    return verdict;
}

} // namespace velquin
