// Two pieces of a job written with one system call: the spooler's buffered bytes and a large
// write after them, so that the large write is not copied into the buffer first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/spool/destination.h"

namespace host::spool {

// Writes first then second, whole and in order. False with a sentence in error, as
// WriteDestination.
bool WritePieces(Destination& dest, const uint8_t* first, size_t firstLength, const uint8_t* second,
                 size_t secondLength, std::string& error);

}  // namespace host::spool
