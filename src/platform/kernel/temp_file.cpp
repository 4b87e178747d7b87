// Names of temporaries beside a target, and the removal of those that dead processes left.
#include "platform/kernel/temp_file.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace host::tempfile {
namespace {

// Room the suffix ".TAG-PID.N" takes at most: a dot, the tag, a dash, a PID of up to 10 digits,
// then ".N" with N below 1000.
size_t SuffixRoom(const char* tag) { return 1 + std::string_view(tag).size() + 1 + 10 + 4; }

size_t NameMax(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? size_t(limit) : size_t(NAME_MAX);
}

uint32_t Fnv1a(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h;
}

// base as it appears in a name with room more bytes: the whole name when it fits, else a head of
// it (not cut inside a UTF-8 sequence) followed by "~" and eight hex digits of the whole name's hash.
std::string Shorten(const std::string& folder, const std::string& base, size_t room) {
  const size_t limit = NameMax(folder);
  if (base.size() + room <= limit) return base;
  const size_t hashRoom = 9;                 // "~" and eight digits
  size_t keep = limit > room + hashRoom ? limit - room - hashRoom : 0;
  if (keep > base.size()) keep = base.size();
  while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  char hash[16];
  std::snprintf(hash, sizeof hash, "~%08x", unsigned(Fnv1a(base)));
  return base.substr(0, keep) + hash;
}

std::string StemOf(const std::string& folder, const std::string& base, const char* tag) {
  return Shorten(folder, base, SuffixRoom(tag) + 1);   // and the leading dot
}

// The PID in a temporary's name after its prefix: digits, then nothing or "." and digits.
long PidOf(std::string_view rest) {
  long pid = 0;
  size_t i = 0;
  for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
    if (i >= 10) return -1;
    pid = pid * 10 + (rest[i] - '0');
  }
  if (i == 0) return -1;
  if (i == rest.size()) return pid;
  if (rest[i] != '.' || i + 1 == rest.size()) return -1;
  for (size_t j = i + 1; j < rest.size(); ++j)
    if (rest[j] < '0' || rest[j] > '9') return -1;
  return pid;
}

bool Dead(long pid) { return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

std::string TemporaryPath(const std::string& folder, const std::string& base, const char* tag,
                          int attempt) {
  std::string path = folder + "/." + StemOf(folder, base, tag) + "." + tag + "-" +
                     std::to_string(::getpid());
  if (attempt > 0) path += "." + std::to_string(attempt);
  return path;
}

std::string SiblingPath(const std::string& folder, const std::string& base, const char* suffix) {
  return folder + "/" + Shorten(folder, base, std::string_view(suffix).size()) + suffix;
}

int RemoveStaleTemporaries(const std::string& folder, const std::string& base, const char* tag) {
  const std::string prefix = "." + StemOf(folder, base, tag) + "." + tag + "-";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const long self = long(::getpid());
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const long pid = PidOf(name.substr(prefix.size()));
    if (pid == self || !Dead(pid)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace host::tempfile
