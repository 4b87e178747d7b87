// The profile service keeps the user profile in one WIN.INI-format file. The host program chooses
// the file before the driver runs; tests point it at a temporary file. The driver never includes
// this header.
#pragma once
#include <string>

namespace host {

// Uses the file at path as the profile from now on (it need not exist yet).
void UseProfileFile(const std::string& path);
const std::string& ProfileFilePath();

// The first error met reading or writing the profile since the last call, or empty; the call
// clears it. The command line turns it into "stamp: ..." and a non-zero exit, so that a setting
// is never lost silently.
std::string TakeProfileError();

}  // namespace host
