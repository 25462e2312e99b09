#pragma once
// How the process gives freed memory back to the system.

#include <cstddef>

namespace glom {

// glibc gives the free top of a heap back only above a threshold, and after any large block
// (one mapped on its own, over 128 KB at first) is freed it raises that threshold to twice the
// block's size. Once a level's file text has been freed it stands near 14 MB, and the heaps of the
// threads that parsed the level then keep the freed tree's pages for the rest of the run: about
// 45 MB at 20,000 objects. This fixes both thresholds at glibc's starting values, so freed memory
// keeps going back. Call it once, before the first level loads; it does nothing elsewhere.
void keepReturningFreedMemory();

// Readies the calling thread's heap for about `bytes` of allocations to come, such as a share of a
// level's tree parsed on this thread. glibc grows a thread's heap page by page, each step a call
// that takes the process's address-space lock against every other thread's page faults: thousands
// of them while several threads parse a level. This grows it once, then frees the room again, so
// it holds no memory, only the heap's reach. Does nothing unless keepReturningFreedMemory ran
// (it restores that fixed threshold), and nothing past 24 MB.
void reserveThreadHeap(std::size_t bytes);

// Hands the free pages of every thread's heap back to the system: for a large tree that was
// freed in many small pieces, whose pages the thresholds alone do not reach. It walks every
// heap, so it belongs after a large release, off the main thread.
void giveBackFreedMemory();

// The process's resident memory now, in bytes (0 where it cannot be read).
long long residentBytes();

}  // namespace glom
