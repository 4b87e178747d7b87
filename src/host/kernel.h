// Kernel services the driver asks for: global memory with 16-bit handles, the user profile
// (WIN.INI), the host version.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/types.h"

namespace host {

// ---- Global memory ----
// Blocks are named by 16-bit handles (0 = none). A fixed block keeps its address; a moveable
// block may move on re-allocation while unlocked. Lock returns the address (null for a bad
// handle); every lock is matched by an unlock before free.
enum : uint16_t { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040 };

HANDLE16 GlobalAlloc(uint16_t flags, uint32_t bytes);
HANDLE16 GlobalReAlloc(HANDLE16 handle, uint32_t bytes, uint16_t flags);
void* GlobalLock(HANDLE16 handle);
bool GlobalUnlock(HANDLE16 handle);
HANDLE16 GlobalFree(HANDLE16 handle);   // 0 on success, the handle when it could not be freed
uint32_t GlobalSize(HANDLE16 handle);

// ---- User profile (WIN.INI) ----
// Sections and keys compare without regard to case. Values are text.
// Read an integer: the leading decimal number of the value (optional sign); text that is no
// number reads 0; a missing key reads the default.
int16_t ProfileReadInt(const char* section, const char* key, int16_t defaultValue);
// Read a string into buf (size bytes with its NUL, at most size - 1 characters kept). A missing
// key gives the default. Returns the number of characters copied.
int ProfileReadString(const char* section, const char* key, const char* defaultValue, char* buf,
                      int size);
// The keys of a section, each followed by a NUL, the list ended by a second NUL, cut to size.
// Returns the number of characters copied (0 when the section has no keys or does not exist).
int ProfileListKeys(const char* section, char* buf, int size);
// Write a value (the section and key are created when missing). Returns false when the profile
// could not be written.
bool ProfileWriteString(const char* section, const char* key, const char* value);
bool ProfileDeleteKey(const char* section, const char* key);
bool ProfileDeleteSection(const char* section);

// ---- Host version ----
// Low byte the major version, high byte the minor version (3.10 is 0x0A03).
uint16_t GetHostVersion();

}  // namespace host
