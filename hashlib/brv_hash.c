/* Built without any C runtime: the library must load with nothing but itself. */
#include "brv_hash.h"

#include <stddef.h>

uint32_t BRVLIB_CALL brv_hash(const char *text)
{
    if (text == NULL)
        return 0;
    const unsigned char *end = (const unsigned char *)text;
    while (*end != 0)
        ++end;
    /* Horner's rule from the last byte gives the first byte weight 1. */
    uint32_t hash = 0;
    while (end != (const unsigned char *)text) {
        unsigned char byte = *--end;
        if (byte >= 'a' && byte <= 'z')
            byte -= 'a' - 'A';
        hash = hash * 131u + (uint32_t)(int32_t)(signed char)byte;
    }
    return hash;
}

#if defined(_WIN32)
#include <windows.h>

/* Our own entry point instead of the runtime's: there is nothing to set up. */
BOOL WINAPI BrvLibEntry(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
#endif
