/* BRVLib: the name hash of XPAC archives.
 *
 * brv_hash hashes the bytes of a zero-terminated string. ASCII letters a-z count
 * as A-Z; every other byte counts as a signed 8-bit value. With c[i] the value
 * of byte i the result is c[0] + c[1]*131 + ... + c[n-1]*131^(n-1) mod 2^32.
 * A null pointer hashes to 0, like the empty string. The function keeps no state
 * and may be called from any thread. */
#ifndef BRV_HASH_H
#define BRV_HASH_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(BRVLIB_BUILDING)
#    define BRVLIB_API __declspec(dllexport)
#  else
#    define BRVLIB_API __declspec(dllimport)
#  endif
#  define BRVLIB_CALL __cdecl
#else
#  define BRVLIB_API __attribute__((visibility("default")))
#  define BRVLIB_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

BRVLIB_API uint32_t BRVLIB_CALL brv_hash(const char *text);

#ifdef __cplusplus
}
#endif

#endif
