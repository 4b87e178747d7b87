// ProfileUpdateString: a read-modify-write of one key inside one locked edit of the profile file.
//
// The edit is the one every profile write goes through (profile_store: exclusive flock on the
// lock file beside the profile, the file read afresh, the result renamed over it). flock locks
// belong to open file descriptions, so another thread of this process is kept out as surely as
// another process. The service's read cache notices the renamed file by its identity, as it
// notices another process's writes. Inside a transaction of the profile service the edit is made
// on the transaction's document, as every other write of that thread is.
#include <cstring>

#include "host/profile_update.h"
#include "platform/kernel/profile_file.h"
#include "platform/kernel/profile_store.h"
#include "platform/kernel/profile_text.h"

namespace host {

bool ProfileUpdateString(const char* section, const char* key,
                         const std::function<bool(std::string& value)>& change) {
  if (!change) return false;
  if (profile::RejectSectionName(section) != nullptr || profile::RejectKeyName(key) != nullptr)
    return false;
  bool rejected = false;
  std::string error;
  const bool ok = profile::EditCurrent(
      [&](profile::Document& doc) {
        const std::string* current = profile::FindValue(doc, section, key);
        std::string value = current != nullptr ? std::string(current->c_str()) : std::string();
        if (!change(value)) return false;
        if (profile::RejectValue(value.c_str()) != nullptr || value.find('\0') != std::string::npos) {
          rejected = true;
          return false;
        }
        return profile::SetValue(doc, section, key, value.c_str());
      },
      error);
  return ok && !rejected;
}

}  // namespace host
