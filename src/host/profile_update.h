// One value of the user profile changed in a single step: read, changed and written back while
// every other writer of the profile is kept out, in this process and in others. A list kept in one
// value (the names of the presets) loses no name when two writers add to it at the same moment.
#pragma once
#include <functional>
#include <string>

namespace host {

// change receives the key's current value (empty when the key or section is missing; a value is
// read as a string, up to a NUL it may hold) and edits it in place. When change returns true the
// value is written (the section and key are created when missing); when it returns false nothing
// is written. change runs while the profile is locked against writers: it must not wait for
// anything (a message box) and must not call the profile service.
// Returns false when the profile could not be read or written, or the new value cannot be kept
// in a line of the profile; the profile is then unchanged.
bool ProfileUpdateString(const char* section, const char* key,
                         const std::function<bool(std::string& value)>& change);

}  // namespace host
