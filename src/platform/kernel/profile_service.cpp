// The host's profile service over one WIN.INI-format file.
//
// One mutex guards the chosen path, the read cache and the error slot, so the service may be
// called from several threads (a print run and the setup page's server). Every read looks at the
// file again (a cheap stat when it is unchanged), so a write by another process is seen by the
// next read. The first error since the last TakeProfileError is kept; later ones are dropped.
//
// A transaction belongs to the thread that began it: its edits go to the session's document, read
// once under the profile's lock, and reach the file in one write at the outermost commit. Another
// thread's write waits on the condition variable until the transaction is over, so that it lands
// in the file after the transaction's and not in a document about to be replaced.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/kernel.h"
#include "platform/kernel/profile_file.h"
#include "platform/kernel/profile_store.h"

namespace host {
namespace {

struct Transaction {
  int depth = 0;   // 0: none open
  std::thread::id owner;
  bool changed = false;
  profile::EditSession session;
};

struct Service {
  std::mutex mutex;
  std::condition_variable idle;   // signalled when a transaction ends
  std::string path;
  profile::ReadCache cache;
  std::string error;
  Transaction tx;
};

bool Mine(const Service& s) {
  return s.tx.depth > 0 && s.tx.owner == std::this_thread::get_id();
}

// Waits (lock held on entry and exit) until no other thread's transaction is open.
void WaitForOthers(Service& s, std::unique_lock<std::mutex>& lock) {
  s.idle.wait(lock, [&] { return s.tx.depth == 0 || Mine(s); });
}

Service& S() {
  static Service service;
  return service;
}

void Note(Service& s, const std::string& error) {
  if (s.error.empty()) s.error = error;
}

// The current document; an unreadable profile reads as empty, its error noted.
const profile::Document& Current(Service& s) {
  static const profile::Document kEmpty;
  if (Mine(s)) return s.tx.session.doc;
  if (s.path.empty()) return kEmpty;
  const profile::Document* doc = nullptr;
  std::string error;
  if (!profile::LoadProfile(s.path, s.cache, doc, error)) Note(s, error);
  return doc ? *doc : kEmpty;
}

int CopyOut(const char* text, size_t length, char* buf, int size) {
  size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
  if (n > 0) std::memcpy(buf, text, n);
  buf[n] = '\0';
  return int(n);
}

bool Edit(const char* section, const char* key, const char* value,
          const std::function<bool(profile::Document&)>& edit) {
  Service& s = S();
  std::unique_lock lock(s.mutex);
  WaitForOthers(s, lock);
  const char* why = profile::RejectSectionName(section);
  if (why == nullptr && key != nullptr) why = profile::RejectKeyName(key);
  if (why == nullptr && value != nullptr) why = profile::RejectValue(value);
  if (why != nullptr) {
    Note(s, "cannot write profile '" + s.path + "': " + why);
    return false;
  }
  if (Mine(s)) {
    if (edit(s.tx.session.doc)) s.tx.changed = true;
    return true;
  }
  std::string error;
  bool ok = profile::EditProfile(s.path, edit, error);
  if (!ok) Note(s, error);
  s.cache.valid = false;
  return ok;
}

void NoteLocked(const std::string& error) {
  Service& s = S();
  std::lock_guard lock(s.mutex);
  Note(s, error);
}

}  // namespace

namespace profile {

bool EditCurrent(const std::function<bool(Document&)>& edit, std::string& error) {
  Service& s = S();
  std::unique_lock lock(s.mutex);
  WaitForOthers(s, lock);
  if (Mine(s)) {
    if (edit(s.tx.session.doc)) s.tx.changed = true;
    return true;
  }
  const bool ok = EditProfile(s.path, edit, error);
  s.cache.valid = false;
  return ok;
}

}  // namespace profile

namespace {

// With the service's mutex held and no transaction of this thread open.
bool Begin(Service& s, int depth) {
  std::string error;
  // The lock may be waited for while another process commits; this process's service calls
  // wait meanwhile, as they would for any write.
  if (!profile::BeginEdit(s.path, s.tx.session, error)) {
    profile::EndEdit(s.tx.session);
    return false;
  }
  s.tx.depth = depth;
  s.tx.owner = std::this_thread::get_id();
  s.tx.changed = false;
  return true;
}

// With the service's mutex held and this thread's transaction open: writes it, ends it.
bool End(Service& s) {
  bool ok = true;
  if (s.tx.changed) {
    std::string error;
    ok = profile::CommitEdit(s.tx.session, error);
    if (!ok) Note(s, error);
  }
  profile::EndEdit(s.tx.session);
  s.tx = Transaction{};
  s.cache.valid = false;
  s.idle.notify_all();
  return ok;
}

}  // namespace

bool BeginProfileTransaction() {
  Service& s = S();
  std::unique_lock lock(s.mutex);
  WaitForOthers(s, lock);
  if (Mine(s)) {
    ++s.tx.depth;
    return true;
  }
  return Begin(s, 1);
}

bool CommitProfileTransaction() {
  Service& s = S();
  std::lock_guard lock(s.mutex);
  if (!Mine(s)) return true;
  if (--s.tx.depth > 0) return true;
  return End(s);
}

int SuspendProfileTransaction() {
  Service& s = S();
  std::lock_guard lock(s.mutex);
  if (!Mine(s)) return 0;
  const int depth = s.tx.depth;
  End(s);
  return depth;
}

void ResumeProfileTransaction(int depth) {
  if (depth <= 0) return;
  Service& s = S();
  std::unique_lock lock(s.mutex);
  WaitForOthers(s, lock);
  if (!Mine(s)) Begin(s, depth);
}

void UseProfileFile(const std::string& path) {
  Service& s = S();
  std::lock_guard lock(s.mutex);
  s.path = path;
  s.cache = profile::ReadCache{};
}

const std::string& ProfileFilePath() {
  // The reference stays valid until the next UseProfileFile, which the host calls before any
  // thread of its own starts.
  return S().path;
}

std::string TakeProfileError() {
  Service& s = S();
  std::lock_guard lock(s.mutex);
  std::string error;
  error.swap(s.error);
  return error;
}

int16_t ProfileReadInt(const char* section, const char* key, int16_t defaultValue) {
  if (section == nullptr || key == nullptr) return defaultValue;
  Service& s = S();
  std::lock_guard lock(s.mutex);
  const std::string* value = profile::FindValue(Current(s), section, key);
  return value ? profile::ParseInt(*value) : defaultValue;
}

int ProfileReadString(const char* section, const char* key, const char* defaultValue, char* buf,
                      int size) {
  if (buf == nullptr || size <= 0) return 0;
  const char* fallback = defaultValue ? defaultValue : "";
  if (section == nullptr || key == nullptr) return CopyOut(fallback, std::strlen(fallback), buf, size);
  Service& s = S();
  std::lock_guard lock(s.mutex);
  const std::string* value = profile::FindValue(Current(s), section, key);
  if (value == nullptr) return CopyOut(fallback, std::strlen(fallback), buf, size);
  // A value holding a NUL ends there, as a C string does.
  return CopyOut(value->c_str(), std::strlen(value->c_str()), buf, size);
}

// Keys that do not fit are left out whole, so that the list never ends in a cut-off name.
int ProfileListKeys(const char* section, char* buf, int size) {
  if (buf == nullptr || size <= 0) return 0;
  buf[0] = '\0';
  if (size == 1 || section == nullptr) {
    if (size > 1) buf[1] = '\0';
    return 0;
  }
  Service& s = S();
  std::lock_guard lock(s.mutex);
  size_t used = 0;
  for (const std::string& key : profile::ListKeys(Current(s), section)) {
    // The key, its NUL, and room for the list's final NUL.
    if (used + key.size() + 2 > size_t(size)) break;
    std::memcpy(buf + used, key.data(), key.size());
    used += key.size();
    buf[used++] = '\0';
  }
  buf[used] = '\0';
  return int(used);
}

bool ProfileWriteString(const char* section, const char* key, const char* value) {
  if (key == nullptr) {
    NoteLocked("cannot write profile: no key name");
    return false;
  }
  const char* text = value ? value : "";   // no value writes an empty one; deleting is DeleteKey
  return Edit(section, key, text, [&](profile::Document& doc) {
    return profile::SetValue(doc, section, key, text);
  });
}

bool ProfileDeleteKey(const char* section, const char* key) {
  if (key == nullptr) {
    NoteLocked("cannot write profile: no key name");
    return false;
  }
  return Edit(section, key, nullptr, [&](profile::Document& doc) {
    return profile::DeleteKey(doc, section, key);
  });
}

bool ProfileDeleteSection(const char* section) {
  return Edit(section, nullptr, nullptr, [&](profile::Document& doc) {
    return profile::DeleteSection(doc, section);
  });
}

}  // namespace host
