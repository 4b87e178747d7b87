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

// A change of several settings as one transaction: BeginProfileTransaction takes the profile's
// lock and reads the file once; until CommitProfileTransaction every write of the calling thread
// (ProfileWriteString, the deletes, ProfileUpdateString) changes that copy in memory and every
// read of the thread sees it; the commit writes the file once, atomically, and releases the lock.
// Other processes' writers wait for the lock; other threads' writes wait for the commit. Begin and
// commit nest: only the outermost pair reads and writes. Begin answers false, and the calls go to
// the file one by one as without a transaction, when the profile cannot be locked or read (a
// read-only folder); commit answers false, with the error kept for TakeProfileError, when the
// write failed (true when this thread has no transaction open: there is nothing to write).
bool BeginProfileTransaction();
bool CommitProfileTransaction();

// A modal wait inside a transaction (a dialog that waits for the user, whose buttons may write from
// another thread): SuspendProfileTransaction writes what this thread's transaction changed so far,
// releases the lock and answers its depth (0 when the thread has none); ResumeProfileTransaction
// with that depth begins it again with a fresh read.
int SuspendProfileTransaction();
void ResumeProfileTransaction(int depth);

class ProfileTransactionPause {
 public:
  ProfileTransactionPause() : depth_(SuspendProfileTransaction()) {}
  ~ProfileTransactionPause() { ResumeProfileTransaction(depth_); }
  ProfileTransactionPause(const ProfileTransactionPause&) = delete;
  ProfileTransactionPause& operator=(const ProfileTransactionPause&) = delete;

 private:
  int depth_;
};

// A transaction for the life of a scope: committed at its end or by Commit.
class ProfileTransaction {
 public:
  ProfileTransaction() : open_(BeginProfileTransaction()) {}
  ~ProfileTransaction() { Commit(); }
  ProfileTransaction(const ProfileTransaction&) = delete;
  ProfileTransaction& operator=(const ProfileTransaction&) = delete;
  bool Commit() {
    if (!open_) return true;
    open_ = false;
    return CommitProfileTransaction();
  }

 private:
  bool open_;
};

}  // namespace host
