#pragma once
// Cache hints for passes whose order differs from the memory order: asking for
// the memory of items a few places ahead lets those loads overlap instead of
// waiting one after another.
#include <cstddef>

// A hint that never faults; null is ignored. GCC drops __builtin_prefetch inside
// some loops, so x86-64 states the instruction itself.
inline void PrefetchHint(const void* p) {
    if (!p) return;
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// Asks for size bytes from address, a cache line at a time.
inline void PrefetchBytes(const void* address, std::size_t size) {
    const char* bytes = static_cast<const char*>(address);
    for (std::size_t offset = 0; offset < size; offset += 64) PrefetchHint(bytes + offset);
}
