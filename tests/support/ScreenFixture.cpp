#include "support/ScreenFixture.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace velquin::test {

std::string decodeFixtureEscapes(const std::string &text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte != '\\' || index + 1 == text.size()) {
            decoded += byte;
            continue;
        }
        switch (text[index + 1]) {
        case 'e':
            decoded += '\x1B';
            ++index;
            break;
        case 'a':
            decoded += '\x07';
            ++index;
            break;
        case '\\':
            decoded += '\\';
            ++index;
            break;
        default: decoded += byte; break;
        }
    }
    return decoded;
}

std::string loadScreenFixture(std::string relativePath)
{
    const std::string path = std::string(VELQUIN_TEST_DATA_DIR) + "/fixtures/" + relativePath;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open the screen fixture " + path);
    std::ostringstream contents;
    contents << file.rdbuf();
    if (file.bad())
        throw std::runtime_error("cannot read the screen fixture " + path);
    return decodeFixtureEscapes(contents.str());
}

} // namespace velquin::test
