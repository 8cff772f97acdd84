#include "common/allocator.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // The largest threshold glibc takes on 64 bits: buffers up to 32 MiB come from the heap.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Free memory at the heap's top stays with the program up to this much, for the next step.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
