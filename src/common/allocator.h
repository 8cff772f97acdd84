#pragma once

// A run reads and writes maps of tens of megabytes, one step after another. By default the C
// library gives every buffer of that size to the system when it is freed and asks for it anew for
// the next one, and each of its pages is faulted in again: on a large pair that was a fifth of a
// merge's time. Called once at a program's start, this keeps freed memory for the next buffer.
// Nothing changes where the C library is not glibc.
void KeepFreedMemoryForReuse();
