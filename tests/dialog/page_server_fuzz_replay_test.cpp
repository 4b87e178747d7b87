// Replays the page server's fuzz seeds and every crasher the fuzzer found: seeds are requests
// that must be answered with the status their name's table gives; crashers must only not crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "../../fuzz/fuzz_page_server.h"
#include "raw_client.h"

namespace stamp::test {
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

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageServerFuzzReplay, SeedsAreAnsweredAndCrashersDoNotCrash) {
  const std::map<std::string, int> expected = {
      {"page", 200}, {"head", 200}, {"state", 200}, {"message", 200}, {"chunked", 200}, {"session", 200}};
  const auto seeds = Files("fuzz/corpus/page_server");
  ASSERT_EQ(seeds.size(), expected.size());
  for (const auto& file : seeds) {
    const fuzz::PageServerRun run = fuzz::ServePageRequest(Read(file));
    const auto want = expected.find(file.filename().string());
    ASSERT_NE(want, expected.end()) << file;
    EXPECT_EQ(ParseReply(run.answer).status, want->second) << file << "\n" << run.answer;
    EXPECT_EQ(run.handled, file.filename() != "session") << file;
  }
  for (const auto& file : Files("fuzz/crashers/page_server")) {
    SCOPED_TRACE(file.string());
    fuzz::ServePageRequest(Read(file));
  }
}

}  // namespace
}  // namespace stamp::test
