#pragma once

#include <optional>
#include <string>

namespace velquin::test {

// A network of its own for a test program that runs real coding agents: a new network namespace
// holding only loopback, and a new mount namespace in which /etc/resolv.conf names a resolver on
// loopback that nobody runs, so every outside name fails at once. Whatever the program starts
// afterwards inherits both; nothing can reach an address other than 127.0.0.1.
//
// enterPrivateNetwork is called once, first thing in main, while the process has a single thread
// (a new mount namespace cannot be entered by a thread that shares its file-system context). It
// needs root. It says why it failed, or nothing when the process is now inside.
std::optional<std::string> enterPrivateNetwork();

// What main's attempt said: nothing when the process entered its private network.
std::optional<std::string> &privateNetworkEntryProblem();

// Checks from inside, before any agent runs: the only interface is loopback, a connection to a
// public address fails at once as unreachable, and loopback itself works. Nothing when all hold,
// else a sentence saying what does not.
std::optional<std::string> privateNetworkProblem();

} // namespace velquin::test
