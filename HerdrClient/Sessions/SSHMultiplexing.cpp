/*
 * Builds ssh options for two uses: tunnels get fixed ones that switch connection sharing off,
 * while discovery points ssh at a control path derived from the target.
 */
#include "HerdrClient/Sessions/SSHMultiplexing.h"

#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"

namespace velquin::SSHMultiplexing {

std::vector<std::string> tunnelArguments(std::string_view)
{
    return {"-o", "ControlMaster=no", "-o", "ControlPersist=no", "-o", "ControlPath=none"};
}

std::string controlPath(std::string_view target, std::string_view privateFolder)
{
    std::string folder(privateFolder);
    // Drops trailing slashes but keeps a lone "/", so "/tmp//" and "/tmp" give the same path.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    // Hashing gives a short file name without "/", whatever the target contains.
    return folder + "velquin-ssh-" + SHA256Digest::hex(target).substr(0, 12);
}

std::string controlPath(std::string_view target) { return controlPath(target, RuntimeFolder::ensureForProcess()); }

std::vector<std::string> discoveryArguments(std::string_view target, std::string_view privateFolder)
{
    // With these, ssh uses a master already listening at the path but never becomes one.
    return {"-o", "ControlMaster=no",     "-o", "ControlPath=" + controlPath(target, privateFolder),
            "-o", "PermitLocalCommand=no"};
}

std::vector<std::string> discoveryArguments(std::string_view target)
{
    return discoveryArguments(target, RuntimeFolder::ensureForProcess());
}

} // namespace velquin::SSHMultiplexing
