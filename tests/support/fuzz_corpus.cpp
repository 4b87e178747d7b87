/*
 * Turns a target's name into a folder under the source tree and lists the regular files directly
 * inside it; subfolders are not searched.
 */
#include "support/fuzz_corpus.h"

#include <algorithm>

namespace stamp::test {
namespace {

std::vector<std::filesystem::path> Files(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(STAMP_SOURCE_DIR) / folder;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  // A directory iterator promises no order, so sorting is what makes replays run in the same order
  // everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::filesystem::path> FuzzSeeds(const std::string& target) { return Files("fuzz/corpus/" + target); }

std::vector<std::filesystem::path> FuzzCrashers(const std::string& target) {
  return Files("fuzz/crashers/" + target);
}

}  // namespace stamp::test
