// Replays the page server's fuzz seeds and every crasher the fuzzer found: seeds are requests
// that must be answered with the status their name's table gives; crashers must only not crash.
#include <gtest/gtest.h>

#include <map>

#include "../../fuzz/fuzz_page_server.h"
#include "raw_client.h"
#include "support/fuzz_corpus.h"
#include "support/test_device.h"

namespace stamp::test {
namespace {

TEST(PageServerFuzzReplay, SeedsAreAnsweredAndCrashersDoNotCrash) {
  const std::map<std::string, int> expected = {
      {"page", 200}, {"head", 200}, {"state", 200}, {"message", 200}, {"chunked", 200}, {"session", 200}};
  const auto seeds = FuzzSeeds("page_server");
  ASSERT_EQ(seeds.size(), expected.size());
  for (const auto& file : seeds) {
    const fuzz::PageServerRun run = fuzz::ServePageRequest(ReadFileBytes(file.string()));
    const auto want = expected.find(file.filename().string());
    ASSERT_NE(want, expected.end()) << file;
    EXPECT_EQ(ParseReply(run.answer).status, want->second) << file << "\n" << run.answer;
    EXPECT_EQ(run.handled, file.filename() != "session") << file;
  }
  for (const auto& file : FuzzCrashers("page_server")) {
    SCOPED_TRACE(file.string());
    fuzz::ServePageRequest(ReadFileBytes(file.string()));
  }
}

}  // namespace
}  // namespace stamp::test
