#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The ssh options that decide connection sharing.
namespace SSHMultiplexing {

// A tunnel never shares or keeps a connection: "-o", "ControlMaster=no", "-o",
// "ControlPersist=no", "-o", "ControlPath=none", whatever the target.
std::vector<std::string> tunnelArguments(std::string_view target);

// "<privateFolder>/velquin-ssh-" and the first 12 hexadecimal digits of the target's SHA-256.
// The folder must be one only this user can reach (RuntimeFolder): ssh would talk to any
// multiplexing master found at that path.
std::string controlPath(std::string_view target, std::string_view privateFolder);
// The same in the process's private runtime folder, created when missing. Throws
// RuntimeFolderError.
std::string controlPath(std::string_view target);

// "-o", "ControlMaster=no", "-o", "ControlPath=<controlPath>", "-o", "PermitLocalCommand=no".
std::vector<std::string> discoveryArguments(std::string_view target, std::string_view privateFolder);
// The same in the process's private runtime folder. Throws RuntimeFolderError.
std::vector<std::string> discoveryArguments(std::string_view target);

} // namespace SSHMultiplexing

} // namespace velquin
