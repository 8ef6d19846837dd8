#pragma once

namespace velquin {

// Once, at the start of the program: blocks of a megabyte and more are mapped on their own and go
// back to the system as soon as they are freed. glibc starts out so, but the first time it sees
// such a block freed it keeps blocks up to that size (up to 32 MB) in its arenas from then on and
// lets an arena's free end grow to twice that before it gives it back: a few large herdr replies
// would leave tens of megabytes with the program for good, more with every thread that parsed one.
void returnLargeBlocksWhenFreed();

// Hands memory the program has freed back to the system: the free pages inside every arena, which
// the allocator keeps for reuse. Walks every arena, which takes a few milliseconds: call it off the
// main thread, after dropping something large, never after every small thing. Any thread.
void releaseFreedMemory();

} // namespace velquin
