// The device-environment store: device-mode records kept by key for the life of the host.
#pragma once
#include <cstdint>

namespace host {

// Copies at most maxBytes of the record stored under key; returns the bytes copied, 0 when nothing
// is stored.
int16_t GetEnvironment(const char* key, void* buffer, uint16_t maxBytes);
// Replaces the record stored under key. Returns the bytes stored.
int16_t SetEnvironment(const char* key, const void* record, uint16_t bytes);

}  // namespace host
