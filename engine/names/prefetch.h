#pragma once

namespace brv {

// Asks for the cache line at address ahead of its use, so the misses of a run
// of scattered reads overlap. Only a hint: a compiler without one does nothing.
inline void Prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace brv
