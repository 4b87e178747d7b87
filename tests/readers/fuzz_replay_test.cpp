// Replays the page readers' fuzz seeds and every crasher the fuzzers found as ordinary tests:
// seeds are pages that must print; crashers only must not crash (errors are fine).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "readers/reader_fixture.h"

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

std::vector<uint8_t> Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Reader {
  const char* folder;
  Format format;
};

class FuzzReplay : public ::testing::TestWithParam<Reader> {};

TEST_P(FuzzReplay, SeedsPrintAndCrashersDoNotCrash) {
  // As the fuzz target: fitted (no size check), the cut rule chosen by the input's length.
  static const char* const kRules[] = {"hairlines", "all", "none"};
  auto print = [&](const std::filesystem::path& file) {
    const std::vector<uint8_t> bytes = Read(file);
    pages::VectorPageOptions options;
    options.fit = true;
    std::string error;
    pages::ParseCutRule(kRules[bytes.size() % 3], options.cuts, error);
    PrintSetup setup;
    setup.resolution = 161;
    setup.pieceWidth = 400;
    setup.pieceLength = 200;
    ReaderRun run(setup);
    return run.Print(GetParam().format, bytes, options);
  };
  const auto seeds = Files(std::string("fuzz/corpus/") + GetParam().folder);
  ASSERT_FALSE(seeds.empty());
  for (const auto& file : seeds) {
    const Printed p = print(file);
    EXPECT_TRUE(p.printed) << file << ": " << p.error;
  }
  for (const auto& file : Files(std::string("fuzz/crashers/") + GetParam().folder)) {
    SCOPED_TRACE(file.string());
    print(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay,
                         ::testing::Values(Reader{"emf", Format::Emf}, Reader{"wmf", Format::Wmf},
                                           Reader{"svg", Format::Svg}),
                         [](const ::testing::TestParamInfo<Reader>& info) { return info.param.folder; });

}  // namespace
}  // namespace stamp::test
