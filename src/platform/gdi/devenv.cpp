// The device-environment store: device-mode records kept by key (a device or section name) in
// memory for the life of the process. Keys compare without regard to ASCII case. A mutex guards
// the map, since the setup page's server thread and a print run may both use it.
//
// Choices where the interface leaves room: a null buffer asks for the size stored (nothing is
// copied); storing 0 bytes removes the key; a record longer than 32767 bytes is refused (0), since
// its size could not be returned in the signed 16-bit result.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/devenv.h"

namespace host {
namespace {

std::string Fold(const char* key) {
  std::string folded(key);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return folded;
}

struct Store {
  std::mutex mutex;
  std::map<std::string, std::vector<uint8_t>> records;
};

Store& S() {
  static Store store;
  return store;
}

}  // namespace

int16_t GetEnvironment(const char* key, void* buffer, uint16_t maxBytes) {
  if (key == nullptr) return 0;
  Store& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.records.find(Fold(key));
  if (it == s.records.end()) return 0;
  const std::vector<uint8_t>& record = it->second;
  if (buffer == nullptr) return int16_t(record.size());
  size_t n = record.size() < maxBytes ? record.size() : maxBytes;
  if (n > 0) std::memcpy(buffer, record.data(), n);
  return int16_t(n);
}

int16_t SetEnvironment(const char* key, const void* record, uint16_t bytes) {
  if (key == nullptr) return 0;
  Store& s = S();
  std::lock_guard lock(s.mutex);
  if (bytes == 0) {
    s.records.erase(Fold(key));
    return 0;
  }
  if (record == nullptr || bytes > 32767) return 0;
  const auto* p = static_cast<const uint8_t*>(record);
  s.records[Fold(key)] = std::vector<uint8_t>(p, p + bytes);
  return int16_t(bytes);
}

}  // namespace host
