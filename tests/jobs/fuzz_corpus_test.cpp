// Replays the fuzz target's seed corpus and every crasher it found as ordinary tests: seeds are
// valid jobs and must read; crashers only must not crash (errors are fine).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "jobs/jobs.h"

namespace stamp::jobs {
namespace {

std::vector<std::filesystem::path> Files(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(STAMP_SOURCE_DIR) / folder;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Everything the fuzz target does with an input, so that a crasher replays the same calls.
bool ReadEveryWay(const std::filesystem::path& path, ReadError& error) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::ostringstream sink;
  TextListing text(sink, ListingOptions{true});
  ReadError ignored;
  ReadJob(span, text, ignored);
  JsonListing json(sink, ListingOptions{true});
  ReadJob(span, json, ignored);
  Job streamed;
  ReadError streamedError;
  LoadJobFile(path.string(), streamed, streamedError, true);
  Job job;
  const bool ok = LoadJob(span, job, error, true);
  EXPECT_EQ(error.offset, streamedError.offset) << path;
  return ok;
}

TEST(FuzzCorpus, SeedsReadAndCrashersReplayWithoutCrashing) {
  const auto seeds = Files("fuzz/corpus/job_reader");
  ASSERT_FALSE(seeds.empty());
  for (const auto& file : seeds) {
    ReadError error;
    EXPECT_TRUE(ReadEveryWay(file, error)) << file << ": " << error.Text();
  }
  for (const auto& file : Files("fuzz/crashers/job_reader")) {
    SCOPED_TRACE(file.string());
    ReadError error;
    ReadEveryWay(file, error);
  }
}

}  // namespace
}  // namespace stamp::jobs
