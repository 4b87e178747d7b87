// Replays the page readers' fuzz seeds and every crasher the fuzzers found as ordinary tests:
// seeds are pages that must print; crashers only must not crash (errors are fine).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "pages/pages.h"
#include "pages/pdf_reader.h"
#include "pages/svg_reader.h"
#include "readers/reader_fixture.h"
#include "support/fuzz_corpus.h"
#include "support/test_device.h"

namespace stamp::test {
namespace {

std::vector<uint8_t> Read(const std::filesystem::path& path) {
  const std::string bytes = ReadFileBytes(path.string());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Seeds must print; crashers must only not crash (errors are fine).
void Replay(const std::string& target, const std::function<Printed(const std::filesystem::path&)>& print) {
  const auto seeds = FuzzSeeds(target);
  ASSERT_FALSE(seeds.empty());
  for (const auto& file : seeds) {
    const Printed p = print(file);
    EXPECT_TRUE(p.printed) << file << ": " << p.error;
  }
  for (const auto& file : FuzzCrashers(target)) {
    SCOPED_TRACE(file.string());
    print(file);
  }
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
  Replay(GetParam().folder, print);
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay,
                         ::testing::Values(Reader{"emf", Format::Emf}, Reader{"wmf", Format::Wmf},
                                           Reader{"svg", Format::Svg}),
                         [](const ::testing::TestParamInfo<Reader>& info) { return info.param.folder; });

// The targets of pictures, page scripts and PDF: a PNG or BMP printed as a picture page (a PNG's
// chunk checksums made right first, as its target does), a script drawn with its pictures beside
// the examples, a PDF's first page printed through its SVG.
enum class Other { Png, Bmp, Script, Pdf };

struct OtherReader {
  const char* folder;
  Other kind;
};

void FixPngCrcs(std::vector<uint8_t>& b) {
  auto be32 = [&](size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t length = be32(at);
    if (length > b.size() - at - 12) break;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = at + 4; i < at + 8 + length; ++i) {
      c ^= b[i];
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    c ^= 0xFFFFFFFFu;
    const size_t crc = at + 8 + length;
    for (int k = 0; k < 4; ++k) b[crc + size_t(k)] = uint8_t(c >> (24 - 8 * k));
    at = crc + 4;
  }
}

class FuzzReplayOthers : public ::testing::TestWithParam<OtherReader> {};

TEST_P(FuzzReplayOthers, SeedsPrintAndCrashersDoNotCrash) {
  const Other kind = GetParam().kind;
  auto print = [&](const std::filesystem::path& file) {
    std::vector<uint8_t> bytes = Read(file);
    PrintSetup setup;
    setup.resolution = 161;
    setup.pieceWidth = 160;
    setup.pieceLength = 100;
    ReaderRun run(setup);
    return run.Print([&](host::dc::DeviceContext& dc, std::string& error) {
      if (kind == Other::Script) {
        pages::Script script;
        const std::string text(bytes.begin(), bytes.end());
        if (!pages::ParsePageScript(text, file.string(), std::string(STAMP_SOURCE_DIR) + "/examples", script, error))
          return false;
        pages::DrawPageScript(dc, script);
        return true;
      }
      if (kind == Other::Pdf) {
        std::vector<uint8_t> svg;
        int count = 0;
        if (!pages::PdfPageToSvg(bytes, 1, svg, count, error)) return false;
        pages::VectorPageOptions options;
        options.fit = true;
        pages::VectorPageResult result;
        return pages::DrawSvgPage(dc, svg, pages::XFORM{}, options, result, error);
      }
      pages::Image image;
      if (kind == Other::Png) FixPngCrcs(bytes);
      if (!(kind == Other::Png ? pages::ReadPng(bytes, image, error) : pages::ReadBmp(bytes, image, error)))
        return false;
      pages::DrawImagePage(dc, image);
      return true;
    });
  };
  Replay(GetParam().folder, print);
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplayOthers,
                         ::testing::Values(OtherReader{"png", Other::Png}, OtherReader{"bmp", Other::Bmp},
                                           OtherReader{"script", Other::Script}, OtherReader{"pdf", Other::Pdf}),
                         [](const ::testing::TestParamInfo<OtherReader>& info) { return info.param.folder; });

}  // namespace
}  // namespace stamp::test
