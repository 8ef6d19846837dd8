#include "HerdrClient/Support/Memory/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__ under the C library that has it

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELQUIN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELQUIN_ADDRESS_SANITIZER 1
#endif

#if defined(VELQUIN_ADDRESS_SANITIZER)
// The sanitizer's allocator stands in for the C library's one and ignores its settings; it holds
// freed blocks back in a quarantine before it reuses them or gives them back.
extern "C" void __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velquin {

void returnLargeBlocksWhenFreed()
{
#if !defined(VELQUIN_ADDRESS_SANITIZER) && defined(__GLIBC__)
    // Setting either keeps glibc from raising both; the pair is the one glibc itself would choose
    // after freeing a block of a megabyte.
    constexpr int megabyte = 1024 * 1024;
    (void)::mallopt(M_MMAP_THRESHOLD, megabyte);
    (void)::mallopt(M_TRIM_THRESHOLD, 2 * megabyte);
#endif
}

void releaseFreedMemory()
{
#if defined(VELQUIN_ADDRESS_SANITIZER)
    __sanitizer_purge_allocator();
#elif defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

} // namespace velquin
