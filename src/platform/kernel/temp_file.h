// Temporary files written beside a target and renamed onto it: their names, the removal of those a
// dead process left behind, and their removal when the program is stopped by a signal. Used by the
// profile store and by the spooler's file jobs. The driver never includes this header.
//
// A temporary's name is ".BASE.TAG-PID" (".BASE.TAG-PID.N" for the N-th one of a process on the
// same target), so that the process that made it can be told from its name. When that name would
// pass the folder's file-name limit, BASE is cut and ends in "~" and a hash of the whole name.
#pragma once
#include <string>

namespace host::tempfile {

// The path of the attempt-th temporary (attempt 0 first) for the file base in folder.
std::string TemporaryPath(const std::string& folder, const std::string& base, const char* tag,
                          int attempt);

// folder/base followed by suffix (".lock"), the base cut as for a temporary when the whole name
// would pass the folder's file-name limit.
std::string SiblingPath(const std::string& folder, const std::string& base, const char* suffix);

// Removes the temporaries of base in folder made under tag by processes that no longer run.
// Returns how many were removed.
int RemoveStaleTemporaries(const std::string& folder, const std::string& base, const char* tag);

// Signal cleanup: while a path is registered, SIGINT, SIGTERM or SIGHUP removes it before the
// program ends as the signal would end it. Handlers are installed on the first registration
// (a signal the program ignores stays ignored). Returns a slot for ReleaseOnSignal, or -1 when the
// path could not be registered (too long, or too many at once).
int RemoveOnSignal(const std::string& path);
void ReleaseOnSignal(int slot);

}  // namespace host::tempfile
