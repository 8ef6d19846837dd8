/*
 * Checks the conversion of host names to their ASCII form, one table row at a time.
 */
#include "HerdrClient/Support/Text/DomainNames.h"

#include <gtest/gtest.h>

using namespace velquin::text;

namespace {

struct DomainCase {
    const char *name;
    std::string input;
    std::optional<std::string> ascii;
};

const DomainCase domainCases[] = {
    {"ASCII lower-cased", "LocalHost", "localhost"},
    {"full-width letters", "\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54", "localhost"},
    {"soft hyphen dropped", "local\u00ADhost", "localhost"},
    {"ideographic full stop", "127\u30020.0.1", "127.0.0.1"},
    {"non-transitional sharp s", "stra\u00DFe", "xn--strae-oqa"},
    {"umlaut", "b\u00FCcher", "xn--bcher-kva"},
    {"underscore allowed", "local_host", "local_host"},
    {"ill-formed UTF-8", "local\xFFhost", std::nullopt},
    {"leading empty label", ".localhost", std::nullopt},
};

} // namespace

TEST(TextDomainNames, ToASCIIAsURLParsersSeeHosts)
{
    for (const DomainCase &test : domainCases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(domainNameToASCII(test.input), test.ascii);
    }
}
