#pragma once

namespace velquin {

// Marks every descriptor from 3 up close-on-exec, so a program started from a forked child
// inherits only its standard streams. Async-signal-safe: meant for the child between fork and exec.
void markInheritedDescriptorsCloseOnExec();

} // namespace velquin
