// The print spooler. A job is one byte stream; spool pages divide it without adding anything.
#pragma once
#include <cstdint>

#include "host/types.h"

namespace host {

// Opens a job on a port: "FILE:" is the output file the application chose, a port listed in the
// profile's [ports] section maps to a device path or socket://HOST:PORT, anything else is taken as a
// file path. Returns a job handle, or a negative value when the destination cannot be opened.
int16_t OpenJob(const char* port, const char* title, int16_t hdc);
int16_t StartSpoolPage(int16_t job);
// Bytes reach the destination in call order, unchanged. Returns the count, negative on failure.
int32_t WriteSpool(int16_t job, const void* bytes, uint32_t length);
// The same as WriteSpool for each of count pieces in turn, the pieces lying one after another
// from bytes (piece k is lengths[k] bytes long, length the pieces' lengths added up): the same
// length bytes in the same order, and a job that records its writes records each piece as a write
// of its own. The job is claimed once for them all, and the lengths are read only for a recording
// (which refuses pieces that do not add up to length). Returns length, negative when the bytes
// could not be written.
int32_t WriteSpoolPieces(int16_t job, const void* bytes, uint32_t length, const uint32_t* lengths, uint32_t count);
int16_t EndSpoolPage(int16_t job);
int16_t CloseJob(int16_t job);
int16_t DeleteJob(int16_t job, int16_t flags);
// 0 when the user cancelled the job printed on that device context.
int16_t QueryAbort(int16_t hdc, int16_t reserved);

}  // namespace host
