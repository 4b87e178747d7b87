// Replays the profile fuzz target's seed corpus and every crasher it found: each must keep the
// promises of the profile text model (fuzz/profile_checks.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../fuzz/profile_checks.h"

namespace {

std::vector<std::filesystem::path> Files(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(STAMP_SOURCE_DIR) / folder;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Check(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return stamp::fuzz::CheckProfileText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ProfileFuzzReplay, SeedsAndCrashersKeepThePromisesOfTheTextModel) {
  const auto seeds = Files("fuzz/corpus/profile");
  ASSERT_FALSE(seeds.empty());
  for (const auto& file : seeds) EXPECT_EQ(Check(file), "") << file;
  for (const auto& file : Files("fuzz/crashers/profile")) EXPECT_EQ(Check(file), "") << file;
}

}  // namespace
