/*
 * Finds the picture behind each screen from what desktop tools and feh have stored.
 * makeDesktopWallpaperLocator() builds a chain of the sources available in the environment; the
 * chain asks them in order and fills only the screens still empty. Each source answers with one
 * slot per output name, in the same order, and a failed tool or read shows as empty slots. The
 * text helpers turn tool output and script lines into plain strings, and only absolute paths
 * become pictures.
 */
#include "Platform/Desktop/DesktopWallpaperLocators.h"

#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Text/CaseMapping.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace velquin {

namespace {

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    // Text of white space alone ends here; substr() would throw on a start of npos.
    if (first == std::string_view::npos)
        return {};
    // Both ends are inclusive, hence the + 1: in "  ab " first is 2 and last is 3, which gives two
    // characters.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The views point into `text`, which must outlive them. A final line break adds no empty line, so
// "a\nb\n" gives "a" and "b", while blank lines in between are kept as empty views.
std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return result;
}

// Runs a tool and gives its standard output when it ran and succeeded.
std::optional<std::string> toolOutput(CommandRunning &runner, const std::string &tool,
                                      const std::vector<std::string> &arguments)
{
    try {
        CommandOutput output = runner.run(tool, arguments, wallpaperToolTimeLimit);
        if (!output.isSuccess())
            return std::nullopt;
        // The explicit move is needed: a return moves a whole local by itself, but not a member of
        // one.
        return std::move(output.standardOutput);
    } catch (const std::exception &) {
        return std::nullopt; // not started, timed out or too talkative: no picture from this source
    }
}

} // namespace

namespace WallpaperSettingsText {

std::optional<std::string> unquotedGVariantString(std::string_view printed)
{
    const std::string_view text = trimmed(printed);
    // The length check comes first because a lone quote is its own front and back and would
    // otherwise pass as a string.
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
        return std::nullopt;
    std::string result;
    for (std::size_t index = 1; index + 1 < text.size(); ++index) {
        char c = text[index];
        // The bound keeps an escape from taking the closing quote. In 'it\'s' the backslash at
        // index 3 gives way to the quote after it, for it's; in 'a\' the backslash has only the
        // closing quote behind it and is kept.
        if (c == '\\' && index + 2 < text.size())
            c = text[++index];
        result.push_back(c);
    }
    return result;
}

std::optional<std::string> localPath(std::string_view uriOrPath)
{
    if (uriOrPath.starts_with('/'))
        return std::string(uriOrPath);
    if (!uriOrPath.starts_with("file://"))
        return std::nullopt;
    // The length is passed along because a string_view need not end in a null byte.
    const QUrl url = QUrl::fromEncoded(QByteArray(uriOrPath.data(), qsizetype(uriOrPath.size())));
    // A file on another host is not one this machine can copy.
    if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QStringLiteral("localhost")))
        return std::nullopt;
    const std::string path = url.toLocalFile().toStdString();
    // Checked again after decoding, so that callers get an absolute path or nothing.
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return path;
}

std::vector<std::string> shellWords(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from `word` because a word may be empty: '' sets it and yields an empty string.
    // Quoted and bare pieces that touch join into one word, so a'b c'd gives "ab cd".
    bool inWord = false;
    for (std::size_t index = 0; index < line.size(); ++index) {
        const char c = line[index];
        if (c == '\'') {
            inWord = true;
            // Without a closing quote the rest of the line is taken and the loop ends.
            const std::size_t end = line.find('\'', index + 1);
            word.append(
                line.substr(index + 1, end == std::string_view::npos ? std::string_view::npos : end - index - 1));
            // Left on the closing quote, which the loop's own ++index then steps over.
            index = end == std::string_view::npos ? line.size() : end;
        } else if (c == '"') {
            inWord = true;
            // Steps over the opening quote first and stops on the closing one. Inside double
            // quotes a backslash is dropped only before a quote, backslash, dollar sign or
            // backtick; before another character it stays in the word.
            for (++index; index < line.size() && line[index] != '"'; ++index) {
                if (line[index] == '\\' && index + 1 < line.size() &&
                    std::string_view("\"\\$`").find(line[index + 1]) != std::string_view::npos)
                    ++index;
                word.push_back(line[index]);
            }
        } else if (c == '\\' && index + 1 < line.size()) {
            inWord = true;
            word.push_back(line[++index]);
        } else if (c == ' ' || c == '\t') {
            // Runs of blanks add no empty words, since inWord is already false after the first.
            // The exchange leaves `word` empty for the next one.
            if (inWord)
                words.push_back(std::exchange(word, {}));
            // Only at the start of a word; "a#b" stays whole.
            inWord = false;
        } else if (c == '#' && !inWord) {
            break; // a comment
        } else {
            inWord = true;
            word.push_back(c);
        }
    }
    // The last word has no blank after it to push it.
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace WallpaperSettingsText

GSettingsWallpaperLocator::GSettingsWallpaperLocator(std::shared_ptr<CommandRunning> runner, std::string gsettingsPath,
                                                     Desktop desktop)
    : m_runner(std::move(runner)), m_gsettings(std::move(gsettingsPath)), m_desktop(desktop)
{
}

std::optional<GSettingsWallpaperLocator::Desktop>
GSettingsWallpaperLocator::desktopFromCurrentDesktop(std::string_view currentDesktop)
{
    // Cinnamon and MATE return as soon as they are seen, while a GNOME-style name is only
    // remembered: "GNOME:MATE" gives mate. Names are compared trimmed and in lower case.
    std::optional<Desktop> found;
    std::string_view rest = currentDesktop;
    for (;;) {
        const std::size_t end = rest.find(':');
        const std::string name = text::lowercased(trimmed(rest.substr(0, end)));
        if (name == "x-cinnamon" || name == "cinnamon")
            return Desktop::cinnamon;
        if (name == "mate")
            return Desktop::mate;
        if (!found && (name == "gnome" || name == "unity" || name == "budgie" || name == "pantheon"))
            found = Desktop::gnome; // a later, more specific name may still follow ("ubuntu:GNOME")
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return found;
}

// A failed call and a value that is not a quoted string both come back as nothing, so callers need
// only one test.
std::optional<std::string> GSettingsWallpaperLocator::read(std::string_view schema, std::string_view key) const
{
    const std::optional<std::string> output =
        toolOutput(*m_runner, m_gsettings, {"get", std::string(schema), std::string(key)});
    if (!output)
        return std::nullopt;
    return WallpaperSettingsText::unquotedGVariantString(*output);
}

std::vector<std::optional<std::string>>
GSettingsWallpaperLocator::wallpapers(const std::vector<std::string> &outputNames)
{
    std::optional<std::string> picture;
    switch (m_desktop) {
    case Desktop::gnome:
        // An empty optional never equals the text, so a scheme that cannot be read counts as
        // light.
        if (read("org.gnome.desktop.interface", "color-scheme") == "prefer-dark") {
            if (const std::optional<std::string> dark = read("org.gnome.desktop.background", "picture-uri-dark"))
                picture = WallpaperSettingsText::localPath(*dark);
        }
        // Also the way out when the dark address was missing, empty or not a local file.
        if (!picture)
            if (const std::optional<std::string> light = read("org.gnome.desktop.background", "picture-uri"))
                picture = WallpaperSettingsText::localPath(*light);
        break;
    case Desktop::cinnamon:
        if (const std::optional<std::string> uri = read("org.cinnamon.desktop.background", "picture-uri"))
            picture = WallpaperSettingsText::localPath(*uri);
        break;
    case Desktop::mate:
        if (const std::optional<std::string> path = read("org.mate.background", "picture-filename"))
            picture = WallpaperSettingsText::localPath(*path);
        break;
    }
    // These settings name one picture, so each screen gets the same one, or none if it was not
    // found.
    return std::vector<std::optional<std::string>>(outputNames.size(), picture);
}

XfconfWallpaperLocator::XfconfWallpaperLocator(std::shared_ptr<CommandRunning> runner, std::string xfconfQueryPath)
    : m_runner(std::move(runner)), m_xfconfQuery(std::move(xfconfQueryPath))
{
}

std::vector<std::optional<std::string>> XfconfWallpaperLocator::wallpapers(const std::vector<std::string> &outputNames)
{
    // Sized up front, so the early return below still gives one slot per screen.
    std::vector<std::optional<std::string>> result(outputNames.size());
    const std::optional<std::string> output = toolOutput(*m_runner, m_xfconfQuery, {"-c", "xfce4-desktop", "-l", "-v"});
    if (!output)
        return result;
    // Each line: the property, white space, the value (which may hold spaces itself).
    std::map<std::string, std::string, std::less<>> properties;
    for (std::string_view line : lines(*output)) {
        line = trimmed(line);
        // Only the first blank splits the line, so "/backdrop/screen0/monitor0/image-path
        // /home/me/my cat.png" keeps the space in its value. A property without a value is
        // skipped.
        const std::size_t gap = line.find_first_of(" \t");
        if (gap == std::string_view::npos)
            continue;
        properties.emplace(std::string(line.substr(0, gap)), std::string(trimmed(line.substr(gap))));
    }
    const auto picture = [&](const std::string &property) -> std::optional<std::string> {
        const auto found = properties.find(property);
        if (found == properties.end())
            return std::nullopt;
        return WallpaperSettingsText::localPath(found->second);
    };
    for (std::size_t index = 0; index < outputNames.size(); ++index) {
        // For output "HDMI-1" at index 0 the keys tried are monitorHDMI-1/workspace0/last-image,
        // monitor0/workspace0/last-image and monitor0/image-path, each under /backdrop/screen0.
        const std::string byName = "/backdrop/screen0/monitor" + outputNames[index];
        const std::string byIndex = "/backdrop/screen0/monitor" + std::to_string(index);
        for (const std::string &property :
             {byName + "/workspace0/last-image", byIndex + "/workspace0/last-image", byIndex + "/image-path"}) {
            // Assigns and tests in one step: the first picture found ends the search, and a failed
            // lookup leaves the slot empty.
            if ((result[index] = picture(property)))
                break;
        }
    }
    return result;
}

FehWallpaperLocator::FehWallpaperLocator(std::filesystem::path fehbgFile) : m_fehbgFile(std::move(fehbgFile)) {}

std::vector<std::optional<std::string>> FehWallpaperLocator::wallpapers(const std::vector<std::string> &outputNames)
{
    std::vector<std::optional<std::string>> result(outputNames.size());
    const BoundedFileRead file = readBoundedFile(m_fehbgFile, 64 * 1024);
    if (!file.isOk())
        return result;
    std::vector<std::string> pictures;
    for (const std::string_view line : lines(file.bytes)) {
        const std::vector<std::string> words = WallpaperSettingsText::shellWords(line);
        // A "#!/bin/sh" line gives no words at all, since its # starts a comment, and so is passed
        // over here.
        const auto feh = std::find_if(words.begin(), words.end(),
                                      [](const std::string &word) { return word == "feh" || word.ends_with("/feh"); });
        if (feh == words.end())
            continue;
        // feh writes every picture as an absolute path; options and their values are not.
        for (auto word = std::next(feh); word != words.end(); ++word)
            if (word->starts_with('/'))
                pictures.push_back(*word);
    }
    // Also keeps the modulo below from dividing by zero.
    if (pictures.empty())
        return result;
    // With two pictures and three screens the indexes run 0, 1, 0.
    for (std::size_t index = 0; index < result.size(); ++index)
        result[index] = pictures[index % pictures.size()];
    return result;
}

ChainedWallpaperLocator::ChainedWallpaperLocator(std::vector<std::unique_ptr<WallpaperLocating>> locators)
    : m_locators(std::move(locators))
{
}

std::vector<std::optional<std::string>> ChainedWallpaperLocator::wallpapers(const std::vector<std::string> &outputNames)
{
    std::vector<std::optional<std::string>> result(outputNames.size());
    for (const std::unique_ptr<WallpaperLocating> &locator : m_locators) {
        // Tested before each locator, so no tool is run once the screens are filled. With no
        // screens the test holds at once and nothing is asked.
        if (std::all_of(result.begin(), result.end(), [](const auto &picture) { return picture.has_value(); }))
            break;
        const std::vector<std::optional<std::string>> found = locator->wallpapers(outputNames);
        // Bounded by both sizes, so a locator that answers with fewer slots is not read past its
        // end.
        for (std::size_t index = 0; index < result.size() && index < found.size(); ++index)
            if (!result[index])
                result[index] = found[index];
    }
    return result;
}

std::unique_ptr<WallpaperLocating> makeDesktopWallpaperLocator(const ExecutableLocator::Environment &environment,
                                                               std::shared_ptr<CommandRunning> runner,
                                                               const std::filesystem::path &homeDirectory)
{
    std::vector<std::unique_ptr<WallpaperLocating>> locators;
    const auto currentDesktop = environment.find("XDG_CURRENT_DESKTOP");
    // Without the variable, or with a desktop not known here, the gsettings source is left out and
    // the others still serve.
    if (currentDesktop != environment.end()) {
        const std::optional<GSettingsWallpaperLocator::Desktop> desktop =
            GSettingsWallpaperLocator::desktopFromCurrentDesktop(currentDesktop->second);
        if (desktop)
            if (const std::optional<std::string> gsettings = ExecutableLocator::locate("gsettings", environment))
                locators.push_back(std::make_unique<GSettingsWallpaperLocator>(runner, *gsettings, *desktop));
    }
    // Added whatever the desktop is called; it stands after gsettings and so fills only what that
    // left empty.
    if (const std::optional<std::string> xfconf = ExecutableLocator::locate("xfconf-query", environment))
        locators.push_back(std::make_unique<XfconfWallpaperLocator>(runner, *xfconf));
    // Needs no tool, so the chain always has at least this source. Being last, an old script does
    // not override a desktop's own setting.
    locators.push_back(std::make_unique<FehWallpaperLocator>(homeDirectory / ".fehbg"));
    return std::make_unique<ChainedWallpaperLocator>(std::move(locators));
}

} // namespace velquin
