// Replays the profile fuzz target's seed corpus and every crasher it found: each must keep the
// promises of the profile text model (fuzz/profile_checks.h).
#include <gtest/gtest.h>

#include "../fuzz/profile_checks.h"
#include "support/fuzz_corpus.h"
#include "support/test_device.h"

namespace {

std::string Check(const std::filesystem::path& path) {
  const std::string bytes = stamp::test::ReadFileBytes(path.string());
  return stamp::fuzz::CheckProfileText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(ProfileFuzzReplay, SeedsAndCrashersKeepThePromisesOfTheTextModel) {
  const auto seeds = stamp::test::FuzzSeeds("profile");
  ASSERT_FALSE(seeds.empty());
  for (const auto& file : seeds) EXPECT_EQ(Check(file), "") << file;
  for (const auto& file : stamp::test::FuzzCrashers("profile")) EXPECT_EQ(Check(file), "") << file;
}

}  // namespace
