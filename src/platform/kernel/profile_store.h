// The profile file on disk: reading it, and changing it atomically under a lock shared between
// processes. Callers serialise their own threads (the profile service holds a mutex).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/kernel/profile_text.h"

namespace host::profile {

// A profile larger than this is refused rather than read into memory or written.
constexpr uint64_t kMaxProfileBytes = 8u << 20;

// The document last read, with the identity of the file it came from; a file replaced by rename
// has a new inode, one edited in place a new mtime or size, so either is read again.
struct ReadCache {
  bool valid = false;
  std::string path;
  uint64_t device = 0, inode = 0, size = 0;
  int64_t mtimeNs = 0, ctimeNs = 0;
  Document doc;
};

// The profile at path as a document. A missing file (or folder) is an empty profile. Returns false
// and sets error (path and reason) when the file exists but cannot be read; doc is then empty.
bool LoadProfile(const std::string& path, ReadCache& cache, const Document*& doc, std::string& error);

// Reads the file afresh under an exclusive lock on "<file>.lock", lets edit change the document
// and, when it did, writes the result to a temporary file in the same folder, flushes it to disk
// and renames it over the profile, so that another process sees the old file or the new one,
// never a torn one, and two writers never lose each other's changes. Returns false and sets error
// when the profile could not be read or written; the file is then unchanged.
bool EditProfile(const std::string& path, const std::function<bool(Document&)>& edit,
                 std::string& error);

// EditProfile in three steps, for a change made of many edits: BeginEdit locks the profile and
// reads it once into session.doc; CommitEdit writes session.doc once, atomically, as EditProfile
// does; EndEdit releases the lock (also after a failed or skipped commit).
struct EditSession {
  std::string path;     // as given
  std::string target;   // the file written: path with a symbolic link followed
  int lockFd = -1;
  unsigned mode = 0644;
  Document doc;
};
bool BeginEdit(const std::string& path, EditSession& session, std::string& error);
bool CommitEdit(EditSession& session, std::string& error);
void EndEdit(EditSession& session);

// Runs edit through the profile service: on the document of this thread's open transaction, or
// else as one EditProfile of the service's profile file.
bool EditCurrent(const std::function<bool(Document&)>& edit, std::string& error);

}  // namespace host::profile
