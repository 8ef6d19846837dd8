// Which remote hosts the add form accepts, and the sentence beside a disabled Add otherwise.
#include "VelquinApp/SettingsWindow/RemoteHostDraft.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velquin;

namespace {

// These sentences are compared whole with the draft's problem, so a change of wording in the form
// has to be made here too.
const std::string startsWithDash = "An SSH target can't start with \"-\".";
const std::string spaceOrControl = "An SSH target can't contain spaces or control characters.";
const std::string slash = "An SSH target can't contain \"/\".";
const std::string badSession =
    "A session name may hold only letters, digits, \".\", \"_\" and \"-\", and can't start with \"-\".";

// At most one of host and problem is set in a row. Both are nullopt for a blank target, where Add
// stays off but the form has nothing to complain about.
struct DraftCase {
    // Also used as the name of the generated test, so it must be unique in the table and hold only
    // characters that GoogleTest accepts in a name.
    const char *name;
    std::string target;
    std::string session;
    std::optional<RemoteHostConfiguration> host;
    std::optional<std::string> problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const DraftCase &c, std::ostream *out) { *out << c.name; }

class RemoteHostDraftTable : public testing::TestWithParam<DraftCase> {};

TEST_P(RemoteHostDraftTable, AcceptsOrSaysWhy)
{
    // Duplicates are judged by the pair of target and session: lab with main is taken, while box
    // with main and lab without a session are both new.
    const std::vector<RemoteHostConfiguration> existing{{"box", std::nullopt}, {"lab", std::string("main")}};
    const RemoteHostDraft draft = RemoteHostDraft::check(GetParam().target, GetParam().session, existing);
    EXPECT_EQ(draft.host, GetParam().host);
    EXPECT_EQ(draft.problem, GetParam().problem);
}

// Leaving the session out gives nullopt, which is what a blank session field must become; an empty
// string would compare unequal.
RemoteHostConfiguration host(std::string target, std::optional<std::string> session = std::nullopt)
{
    return {std::move(target), std::move(session)};
}

// Trimming comes before the other checks and takes spaces and tabs only: " box " is reported as
// the duplicate "box", but "box\n" keeps its line break and is refused. A blank target ends the
// check early, so a session of "main" beside it changes nothing. Being outside ASCII is no reason
// to refuse: "hôte" passes, while the zero-width space U+200B gets the same sentence as a control
// character.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteHostDraftTable,
    testing::Values(DraftCase{"EmptyTargetSaysNothing", "", "main", std::nullopt, std::nullopt},
                    DraftCase{"SpacesAndTabsOnlySayNothing", " \t ", "", std::nullopt, std::nullopt},
                    DraftCase{"TrimmedTarget", "  me@build \t", "", host("me@build"), std::nullopt},
                    DraftCase{"TrimmedSession", "me@build", " work ", host("me@build", "work"), std::nullopt},
                    DraftCase{"EmptySessionIsEverySession", "me@build", "  ", host("me@build"), std::nullopt},
                    DraftCase{"AliasWithDotsAndPort", "dev.example.org", "a_b-c.1", host("dev.example.org", "a_b-c.1"),
                              std::nullopt},
                    DraftCase{"NonASCIIHostIsSSHsBusiness", "hôte", "", host("hôte"), std::nullopt},
                    DraftCase{"LeadingDashWouldBeAnOption", "-oProxyCommand=x", "", std::nullopt, startsWithDash},
                    DraftCase{"SpaceInside", "me@build box", "", std::nullopt, spaceOrControl},
                    DraftCase{"LineBreakIsNotTrimmed", "box\n", "", std::nullopt, spaceOrControl},
                    DraftCase{"ControlCharacter", std::string("bo\x01x"), "", std::nullopt, spaceOrControl},
                    DraftCase{"FormatCharacter", "bo\u200Bx", "", std::nullopt, spaceOrControl},
                    DraftCase{"SlashWouldReadAsASession", "box/main", "", std::nullopt, slash},
                    DraftCase{"SessionWithSlash", "build", "a/b", std::nullopt, badSession},
                    DraftCase{"SessionStartingWithDash", "build", "-x", std::nullopt, badSession},
                    DraftCase{"SessionWithSpace", "build", "my session", std::nullopt, badSession},
                    DraftCase{"SessionWithShellCharacters", "build", "x;rm", std::nullopt, badSession},
                    DraftCase{"DuplicateWithoutSession", " box ", "", std::nullopt, "box is already in the list."},
                    DraftCase{"DuplicateWithSession", "lab", "main", std::nullopt, "lab/main is already in the list."},
                    DraftCase{"SameTargetOtherSessionIsNew", "box", "main", host("box", "main"), std::nullopt},
                    DraftCase{"SessionlessBesideNamedIsNew", "lab", "", host("lab"), std::nullopt}),
    [](const testing::TestParamInfo<DraftCase> &info) { return info.param.name; });

} // namespace
