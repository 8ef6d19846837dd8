/*
 * Gives a session its identity, its display texts and its hashes, all derived from a kind that is
 * either local with a name or remote with a target and a name. The text builders ask for the ssh
 * target first and take the remote form when there is one, then compare the name with the default
 * session's, which the label and the attach command leave out. The hashes cover the same fields as
 * the defaulted equality, so equal descriptors hash alike.
 */
#include "HerdrClient/Sessions/SessionDescriptor.h"

#include "HerdrClient/Sessions/ShellQuoting.h"

namespace velquin {

namespace {

bool isShellSafe(char character)
{
    // Explicit ASCII ranges keep the answer independent of the locale, and the bytes of a
    // non-ASCII character fail, so such text gets quoted.
    if ((character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
        (character >= '0' && character <= '9'))
        return true;
    switch (character) {
    case '@':
    case '%':
    case '+':
    case '=':
    case ':':
    case ',':
    case '.':
    case '/':
    case '_':
    case '-': return true;
    default: return false;
    }
}

void combineHash(std::size_t &seed, std::size_t value)
{
    // The seed is shifted into the mix, so the order of the calls matters: swapping target and
    // name normally gives another hash.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

SessionDescriptor::Kind SessionDescriptor::Kind::local(std::string name) { return Kind(Local{std::move(name)}); }

SessionDescriptor::Kind SessionDescriptor::Kind::remote(std::string target, std::string name)
{
    return Kind(Remote{std::move(target), std::move(name)});
}

const std::string &SessionDescriptor::Kind::name() const
{
    if (const auto *local = std::get_if<Local>(&m_value))
        return local->name;
    return std::get<Remote>(m_value).name;
}

std::optional<std::string> SessionDescriptor::Kind::sshTarget() const
{
    if (const auto *remote = std::get_if<Remote>(&m_value))
        return remote->target;
    return std::nullopt;
}

SessionDescriptor SessionDescriptor::localDefault(std::string socketPath)
{
    return SessionDescriptor{Kind::local(std::string(defaultSessionName)), std::move(socketPath), true, true};
}

std::string SessionDescriptor::id() const
{
    if (const auto target = sshTarget())
        return "ssh:" + *target + "/" + name();
    return "local:" + name();
}

std::string SessionDescriptor::label() const
{
    const auto target = sshTarget();
    if (!target)
        return name();
    if (name() == defaultSessionName)
        return *target;
    return *target + " \u00B7 " + name();
}

std::string SessionDescriptor::attachCommand() const
{
    // Target "dev@box" with name "my work" gives: herdr --remote dev@box --session 'my work'. The
    // local default session gives plain "herdr".
    std::string command = "herdr";
    if (const auto target = sshTarget())
        command += " --remote " + shellQuotedForDisplay(*target);
    if (name() != defaultSessionName)
        command += " --session " + shellQuotedForDisplay(name());
    return command;
}

std::string shellQuotedForDisplay(std::string_view text)
{
    // Empty text must be quoted, or the word would vanish from the command line.
    bool safe = !text.empty();
    for (const char character : text)
        safe = safe && isShellSafe(character);
    if (safe)
        return std::string(text);
    return singleQuotedShellWord(text);
}

} // namespace velquin

std::size_t
std::hash<velquin::SessionDescriptor::Kind>::operator()(const velquin::SessionDescriptor::Kind &kind) const noexcept
{
    std::size_t seed = static_cast<std::size_t>(kind.kindCase());
    if (const auto target = kind.sshTarget())
        velquin::combineHash(seed, std::hash<std::string>{}(*target));
    velquin::combineHash(seed, std::hash<std::string>{}(kind.name()));
    return seed;
}

std::size_t
std::hash<velquin::SessionDescriptor>::operator()(const velquin::SessionDescriptor &descriptor) const noexcept
{
    std::size_t seed = std::hash<velquin::SessionDescriptor::Kind>{}(descriptor.kind);
    velquin::combineHash(seed, std::hash<std::string>{}(descriptor.serverSocketPath));
    // Packs both flags into 0 to 3, default but stopped being 2. A change of running state
    // therefore changes the hash.
    velquin::combineHash(seed, static_cast<std::size_t>(descriptor.isDefault) * 2 +
                                   static_cast<std::size_t>(descriptor.isRunning));
    return seed;
}
