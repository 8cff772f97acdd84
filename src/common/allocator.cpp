#include "common/allocator.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Every buffer comes from the heap, a map's text of a hundred megabytes too: glibc maps a
    // buffer above its largest threshold (32 MiB) by itself, and gives it back when it is freed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_MAX, 0);
    // Free memory at the heap's top stays with the program up to this much, for the next step.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
