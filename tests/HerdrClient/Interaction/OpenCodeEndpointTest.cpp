/*
 * Pins down which URL spellings OpenCodeEndpoint::parseLoopback accepts and the one text it gives
 * back for each. The first test runs a table of inputs through the parser and compares the
 * resulting text, or the lack of an endpoint, with the expected column. The second compares parsed
 * endpoints with each other, because equality has to follow the normalized form and not the text
 * that came in.
 */
#include "HerdrClient/Interaction/OpenCodeEndpoint.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

struct SpellingCase {
    std::string url;
    std::optional<std::string> normalized; // none: refused
};

// Every spelling a URL parser reads as the same loopback server comes out in one form, so the
// registry compares servers and the HTTP client requests exactly what was checked.
TEST(OpenCodeEndpoint, LoopbackSpellingsComeOutInOneForm)
{
    const std::vector<SpellingCase> cases{
        {"http://127.0.0.1:4096", "http://127.0.0.1:4096"},
        {"http://LocalHost:4096/", "http://localhost:4096/"},
        {"http://localhost:0080", "http://localhost:80"},
        {"http://localhost:", "http://localhost"},
        {"http://127.1:4096", "http://127.0.0.1:4096"},
        {"http://0x7f.0.0.1", "http://127.0.0.1"},
        {"http://0177.0.0.1", "http://127.0.0.1"},
        {"http://2130706433", "http://127.0.0.1"},
        {"http://[0:0:0:0:0:0:0:1]:80", "http://[::1]:80"},
        {"http://[::0.0.0.1]", "http://[::1]"},
        {"http://\uFF4C\uFF4F\uFF43\uFF41\uFF4C\uFF48\uFF4F\uFF53\uFF54", "http://localhost"},
        {"http://local\u00ADhost", "http://localhost"},
        {"http://localhost/%2f%41%7e%c3%a9%3a", "http://localhost/%2FA~%C3%A9%3A"},
        {"http://localhost/\u00E9/[x]/a:b@c!$&'()*+,;=", "http://localhost/%C3%A9/[x]/a:b@c!$&'()*+,;="},
        {"http://localhost/\xFF", "http://localhost/%EF%BF%BD"},
        {"http://localhost/\xEF\xBDx", "http://localhost/%EF%BF%BD%EF%BF%BDx"},
        // Refused: other hosts in disguise, ports out of range, paths a strict parser rejects.
        {"http://0127.0.0.1", std::nullopt}, // octal 0127 is 87
        {"http://127.0.0.1.", std::nullopt},
        {"http://localhost.", std::nullopt},
        {"http://local\u200Dhost", std::nullopt},
        {"http://%6Cocalhost", std::nullopt},
        {"http://[::1%25eth0]", std::nullopt},
        {"http://[::1]x", std::nullopt},
        {"http://[::1", std::nullopt},
        {"http://[::ffff:127.0.0.1]", std::nullopt},
        {"http://localhost:65536", std::nullopt},
        {"http://localhost:+1", std::nullopt},
        {"http://localhost:80:90", std::nullopt},
        {"http://localhost/a b", std::nullopt},
        {"http://localhost/a%zz", std::nullopt},
        {"http://localhost/a%2", std::nullopt},
        {"http://localhost/a|b", std::nullopt},
        {"http://localhost/\x7F", std::nullopt},
        {"http:/localhost", std::nullopt},
        {"http:localhost", std::nullopt},
        {"http://@localhost", std::nullopt},
    };
    for (const SpellingCase &c : cases) {
        const std::optional<OpenCodeEndpoint> endpoint = OpenCodeEndpoint::parseLoopback(c.url);
        // A refused URL becomes an empty optional here, so one comparison covers both kinds of
        // row; the streamed URL tells which row failed.
        EXPECT_EQ(endpoint ? std::optional(endpoint->text()) : std::nullopt, c.normalized) << c.url;
    }
}

TEST(OpenCodeEndpoint, SameServerComparesEqual)
{
    // Host case and the needless escape %7e both disappear in parsing.
    EXPECT_EQ(OpenCodeEndpoint::parseLoopback("http://LOCALHOST:4096/a%7e"),
              OpenCodeEndpoint::parseLoopback("http://localhost:4096/a~"));
    EXPECT_NE(OpenCodeEndpoint::parseLoopback("http://localhost:4096"),
              OpenCodeEndpoint::parseLoopback("http://127.0.0.1:4096"));
    // An empty path and a lone slash are kept apart.
    EXPECT_NE(OpenCodeEndpoint::parseLoopback("http://localhost:4096"),
              OpenCodeEndpoint::parseLoopback("http://localhost:4096/"));
}

} // namespace
} // namespace velquin
