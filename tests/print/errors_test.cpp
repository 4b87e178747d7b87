// Pages that cannot be printed: one line on standard error, a non-zero exit, and no job file.
#include <gtest/gtest.h>

#include "print/print_fixture.h"

namespace stamp::print_test {
namespace {

// The CRC-32 that PNG chunks carry, computed bit by bit from the low end. For "IEND" it gives
// AE426082.
uint32_t Crc(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// PNG stores its numbers high byte first: 13 becomes 00 00 00 0D.
std::string Be32(uint32_t x) {
  return std::string{char(x >> 24), char(x >> 16), char(x >> 8), char(x)};
}

// A PNG whose header claims w x h pixels (its CRC right), then an end chunk.
std::string ClaimingPng(uint32_t w, uint32_t h) {
  // The CRC covers the chunk type and the data, but the length of 13 counts only the data: 4 + 4 +
  // 5 bytes.
  const std::string ihdr = "IHDR" + Be32(w) + Be32(h) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + ihdr + Be32(Crc(ihdr)) + Be32(0) + "IEND" +
         Be32(Crc("IEND"));
}

std::string Logo() {
  std::ifstream in(std::string(STAMP_SOURCE_DIR) + "/examples/logo.png", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Bad {
  const char* name;
  const char* file;      // written into the folder unless contents is null
  std::string contents;
  std::string message;   // after "stamp: PATH"
};

std::vector<Bad> Cases() {
  // Two letters and 12 zeros fill the 14-byte file header; the info header then starts with its
  // own size, low byte first, here 7.
  std::string bmp = "BM" + std::string(12, '\0') + std::string("\x07\0\0\0", 4) + std::string(40, '\0');
  const std::string logo = Logo();
  return {
      {"Missing", "absent.page", "", ": cannot open: No such file or directory"},
      {"UnknownExtension", "notes.txt", "rectangle 1 1 5 5\n",
       ": not a page that can be printed (PNG, JPEG, BMP, EMF, WMF, SVG, PDF, or a page script named *.page)"},
      {"MalformedScript", "bad.page", "brush hollow\nrectangle 1 2\n", ":2:14: expected x1 at the end of the line"},
      {"ImageOfAScript", "img.page", "image 1 2 30 40 missing.png\n",
       ":1:17: image missing.png: cannot open: No such file or directory"},
      {"TruncatedPng", "cut.png", logo.substr(0, logo.size() / 2), ": the PNG file is truncated or damaged"},
      {"HugePng", "huge.png", ClaimingPng(100000, 100000),
       ": the PNG image is 100000 x 100000 pixels; at most 30000 on a side and 200 megapixels can be printed"},
      {"BadBmpHeader", "bad.bmp", bmp, ": the BMP info header has a size of 7 bytes"},
  };
}

TEST(PrintErrors, OneLineNonZeroExitNoJobFile) {
  // Logo returns an empty string if the file cannot be opened, and the cut PNG would then test
  // nothing useful.
  ASSERT_GT(Logo().size(), 1000u) << "examples/logo.png";
  for (const Bad& b : Cases()) {
    SCOPED_TRACE(b.name);
    Folder f;
    // The choice goes by the case's name: renaming "Missing" would create an empty file and change
    // the error.
    if (std::string(b.name) != "Missing") f.Write(b.file, b.contents);
    const Result r = f.Print(b.file);
    EXPECT_NE(r.status, 0);
    const std::string prefix = "stamp: " + f.Path(b.file) + b.message;
    // Compares only the start, so the program may add detail after the message; the newline count
    // below keeps it to one line.
    EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(f.Exists("job.prn"));
    EXPECT_EQ(f.OtherFiles(b.file), 0) << "nothing partial is left";
  }
}

// Bytes sent to standard output cannot be taken back, so the page has to be refused before the
// first one is written.
TEST(PrintErrors, AJobToStandardOutputIsNotStartedForABadPage) {
  Folder f;
  f.Write("bad.page", "ellipse 1 2 3\n");
  const Result r = f.Stamp("print " + f.Path("bad.page") + " -o -");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace stamp::print_test
