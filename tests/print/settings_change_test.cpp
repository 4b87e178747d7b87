// stamp settings set as one transaction of the profile: processes changing different settings at
// the same moment all keep their changes, and a change reaches the file in one atomic write.
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "print/print_fixture.h"

namespace stamp::print_test {
namespace {

// One stored setting per process; 10 + round is a valid value of each.
constexpr const char* kKeys[] = {"RasterPower", "RasterSpeed", "VectorPower", "VectorSpeed",
                                 "VectorRate",  "Stamp.Shoulders", "Stamp.Edges", "Stamp.Bits",
                                 "Stamp.Mode",  "PieceWidth"};
constexpr int kRounds = 20;

std::map<std::string, std::string> Settings(const std::string& shown) {
  std::map<std::string, std::string> values;
  size_t at = 0;
  while (at < shown.size()) {
    size_t end = shown.find('\n', at);
    if (end == std::string::npos) end = shown.size();
    const std::string line = shown.substr(at, end - at);
    if (const size_t eq = line.find('='); eq != std::string::npos)
      values[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return values;
}

TEST(SettingsChange, ConcurrentSetsOfDifferentKeysAllSurvive) {
  Folder f;
  ASSERT_EQ(f.Stamp("settings show --plain").status, 0);   // the profile's base section exists
  const char* bin = std::getenv("STAMP_BIN");
  std::vector<pid_t> children;
  for (const char* key : kKeys) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int round = 0; round < kRounds; ++round) {
        const std::string command = std::string(bin) + " --profile " + f.Path("win.ini") +
                                    " settings set " + key + "=" + std::to_string(10 + round) +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every set succeeded";
  }
  const Result shown = f.Stamp("settings show --plain");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const auto values = Settings(shown.out);
  for (const char* key : kKeys) {
    ASSERT_EQ(values.count(key), 1u) << key;
    EXPECT_EQ(values.at(key), std::to_string(10 + kRounds - 1)) << key << ": the last value set is kept";
  }
}

// Counts the profile files renamed into place in the folder while a command runs.
int RenamesDuring(const Folder& f, const std::string& command) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // Creations are watched too: the kernel merges an event with an identical one just before it,
  // and each write creates its temporary between two renames.
  if (watch < 0 || ::inotify_add_watch(watch, f.Path("").c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
    ADD_FAILURE() << "cannot watch the folder";
    return -1;
  }
  const Result r = f.Stamp(command);
  EXPECT_EQ(r.status, 0) << r.err;
  int renames = 0;
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if ((e->mask & IN_MOVED_TO) != 0 && e->len > 0 && std::string(e->name) == "win.ini") ++renames;
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(watch);
  return renames;
}

TEST(SettingsChange, EachChangeIsOneWriteOfTheProfile) {
  struct Change {
    const char* name;
    const char* command;
  };
  const Change changes[] = {
      {"FirstUse", "settings show --plain"},   // the driver writes the new base section's keys
      {"OneKey", "settings set RasterPower=70"},
      {"ManyKeys", "settings set RasterPower=71 RasterSpeed=20 VectorPower=30 Stamp.Edges=4"},
      {"SavePreset", "presets save Deep"},
      {"DeletePreset", "presets delete Deep"},
  };
  Folder f;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenamesDuring(f, c.command), 1);
  }
  EXPECT_EQ(RenamesDuring(f, "settings show --plain"), 0) << "a look changes nothing";
  const auto values = Settings(f.Stamp("settings show --plain").out);
  EXPECT_EQ(values.at("RasterPower"), "71");
  EXPECT_EQ(values.at("Stamp.Edges"), "4");
}

}  // namespace
}  // namespace stamp::print_test
