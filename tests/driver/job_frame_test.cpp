// The job header, raster set-up and trailer: their bytes and their write boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/spool/spooler.h"
#include "support/test_device.h"

namespace stamp {
namespace {

using test::DeviceOptions;
using test::TestDevice;
using test::TestSettings;

// Records the spooler writes of one step.
class Writes {
 public:
  // Recording is a switch outside this object, so its lifetime is the span recorded: a test
  // creates it just before the step it wants to see.
  Writes() { host::RecordSpoolWrites(true); }
  ~Writes() { host::RecordSpoolWrites(false); }
  std::vector<std::string> Take() { return host::TakeSpoolWrites(); }
};

// Joins the parts from index `first` on; a `first` at or past the end gives an empty string.
std::string Join(const std::vector<std::string>& parts, size_t first = 0) {
  std::string all;
  for (size_t i = first; i < parts.size(); ++i) all += parts[i];
  return all;
}

DeviceOptions ExampleOptions() {
  DeviceOptions options;
  options.settings = TestSettings(1209);
  options.settings.dmPaperSize = 1;   // 13299 x 10276 pixels
  options.settings.JobType = 2;
  options.settings.AutoFocus = 1;
  options.settings.RasterPower = 50;
  // Speed 0 does not go out as 000: the header test expects 025 for it, while the speed 7 case
  // expects 007.
  options.settings.RasterSpeed = 0;
  options.settings.Compression = 7;
  return options;
}

TEST(JobFrame, HeaderOfTheExampleInFourteenWrites) {
  TestDevice dev(ExampleOptions());
  Writes writes;
  ASSERT_EQ(dev.StartDoc("Test"), 1);
  // The resolution commands carry 1200 for code 1209, but the raster size is counted at 1209: 2794
  // * 1209 / 254 = 13299 across and 2159 * 1209 / 254 = 10276 down, fractions dropped.
  const std::vector<std::string> expected = {
      "\033%-12345X",
      "@PJL JOB NAME=Test \r\n",
      "\033E",
      "@PJL ENTER LANGUAGE=PCL \r\n",
      "\033&y1A",
      "\033&l0U",
      "\033&l0Z",
      "\033&u1200D",
      "\033*p0X\033*p0Y",
      "\033*t1200R\033*r0F",
      "\033&y050P\033&z025S",
      "\033*r10276T\033*r13299S",
      "\033*r1A",
      "\033*b7M",
  };
  // Compares write by write, so a command moved into a neighbouring write fails here even when the
  // joined bytes stay the same.
  EXPECT_EQ(writes.Take(), expected);
  ASSERT_EQ(dev.EndDoc(), 1);
  EXPECT_EQ(dev.JobBytes().substr(0, Join(expected).size()), Join(expected));
}

TEST(JobFrame, VectorOnlyJobStopsAfterRasterResolution) {
  DeviceOptions options = ExampleOptions();
  options.settings.JobType = 1;
  TestDevice dev(options);
  Writes writes;
  ASSERT_EQ(dev.StartDoc("Test"), 1);
  const std::vector<std::string> got = writes.Take();
  // Four of the fourteen writes are absent: power with speed, raster size, raster start and
  // compression mode.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(Join(got),
            "\033%-12345X@PJL JOB NAME=Test \r\n\033E@PJL ENTER LANGUAGE=PCL \r\n\033&y1A\033&l0U"
            "\033&l0Z\033&u1200D\033*p0X\033*p0Y\033*t1200R\033*r0F");
}

struct ParameterCase {
  const char* name;
  int16_t code, autoFocus, power, speed, compression;
  std::vector<std::string> contains;
};

TEST(JobFrame, ParametersOfTheHeader) {
  // Power and speed are padded to three digits. Code 300 goes out unchanged, whereas 242 becomes
  // 250 in both resolution commands.
  const ParameterCase cases[] = {
      {"focus off", 1209, 0, 50, 50, 7, {"\033&y0A"}},
      {"focus any non-zero", 1209, 9, 50, 50, 7, {"\033&y1A"}},
      {"power 100", 1209, 1, 100, 50, 7, {"\033&y100P\033&z050S"}},
      {"speed 7", 1209, 1, 5, 7, 7, {"\033&y005P\033&z007S"}},
      {"code outside the table", 300, 1, 50, 50, 7, {"\033&u300D", "\033*t300R\033*r0F"}},
      {"nominal differs from code", 242, 1, 50, 50, 2, {"\033&u250D", "\033*t250R", "\033*b2M"}},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceOptions options = ExampleOptions();
    // Replaces the whole settings record, including what ExampleOptions put there, so the piece
    // size and the case's own values must be assigned after it.
    options.settings = TestSettings(c.code);
    options.settings.dmPaperWidth = 200;
    options.settings.dmPaperLength = 100;
    options.settings.AutoFocus = c.autoFocus;
    options.settings.RasterPower = c.power;
    options.settings.RasterSpeed = c.speed;
    options.settings.Compression = c.compression;
    TestDevice dev(options);
    Writes writes;
    ASSERT_EQ(dev.StartDoc("p"), 1);
    const std::vector<std::string> got = writes.Take();
    for (const std::string& piece : c.contains) {
      bool found = false;
      // A piece must open a write: "\033*t250R" matches "\033*t250R\033*r0F", but text further
      // inside a write, or split over two, does not count.
      for (const std::string& w : got) found = found || w == piece || w.find(piece) == 0;
      EXPECT_TRUE(found) << testing::PrintToString(piece);
    }
  }
}

TEST(JobFrame, DocumentNames) {
  struct Case {
    const char* given;
    std::string line;
  };
  // The case table keeps only a pointer into this string, so it must outlive the loop. Of its 2000
  // characters 1006 remain: 14 for "@PJL JOB NAME=", 1006 and 3 for the ending make 1023.
  const std::string longName(2000, 'n');
  const Case cases[] = {
      {nullptr, "@PJL JOB NAME=Kerfling \r\n"},
      {"my stamp  proof", "@PJL JOB NAME=my stamp  proof \r\n"},   // spaces unchanged
      {"", "@PJL JOB NAME= \r\n"},
      // A line end or an escape in the name would end the PJL line and start commands of its
      // own: control characters are written as '_'.
      {"a\r\n@PJL EOJ\033E", "@PJL JOB NAME=a__@PJL EOJ_E \r\n"},
      // Longer than the line buffer takes: cut so that the line still ends " \r\n", 1023 bytes.
      {longName.c_str(), "@PJL JOB NAME=" + std::string(1006, 'n') + " \r\n"},
  };
  for (const Case& c : cases) {
    // A null name must not reach the std::string constructor, hence the test first.
    SCOPED_TRACE(c.given ? std::string(c.given).substr(0, 20) : "none");
    TestDevice dev(ExampleOptions());
    Writes writes;
    ASSERT_EQ(dev.StartDoc(c.given), 1);
    const std::vector<std::string> got = writes.Take();
    ASSERT_GE(got.size(), 2u);
    // Write 0 is the "\033%-12345X" sequence, so the name line is write 1.
    EXPECT_EQ(got[1], c.line);
    EXPECT_LE(got[1].size(), 1023u);
  }
}

TEST(JobFrame, TrailerEndsTheJob) {
  TestDevice dev(ExampleOptions());
  ASSERT_EQ(dev.StartDoc("Test"), 1);
  host::RECT band{};
  // Takes bands until an empty one, with nothing drawn, so that ENDDOC comes after a finished
  // page.
  while (dev.NextBand(&band) == 1 && band.bottom > band.top) {
  }
  // Recording starts only now, which keeps the header and band writes out of `got`.
  Writes writes;
  ASSERT_EQ(dev.EndDoc(), 1);
  const std::vector<std::string> got = writes.Take();
  ASSERT_GE(got.size(), 3u);
  const std::vector<std::string> last(got.end() - 3, got.end());
  EXPECT_EQ(last, (std::vector<std::string>{"\033E", "\033%-12345X", "@PJL EOJ \r\n "}));
  const std::string job = dev.JobBytes();
  const std::string trailer = "\033E\033%-12345X@PJL EOJ \r\n ";
  ASSERT_EQ(trailer.size(), 23u);
  ASSERT_GE(job.size(), trailer.size());
  // The 23 bytes are 2 + 9 + 12, one term for each of the last three writes.
  EXPECT_EQ(job.substr(job.size() - 23), trailer);
  // ENDDOC released the scratch points.
  EXPECT_EQ(dev.device()->scratch.handle, 0);
}

// The whole stream in order: header and set-up, the rows, the vector part, the trailer.
TEST(JobFrame, JobOrder) {
  DeviceOptions options = ExampleOptions();
  // A paper number would win over the piece size, so it is cleared to get the small 10 x 10 mm
  // page.
  options.settings.dmPaperSize = 0;
  options.settings.dmPaperWidth = 100;
  options.settings.dmPaperLength = 100;
  options.fenced = 0;
  TestDevice dev(options);
  const std::string job = dev.RunJob([](TestDevice& d, const host::RECT& band) {
    // Zero bits are image and one bits are white; clearing the first byte of the top band gives
    // the job a raster row to find.
    if (band.top == 0) d.device()->band.bmBits[0] = 0x00;   // eight image pixels
  });
  const size_t setup = job.find("\033*b7M");
  // The set-up command itself begins with "\033*b", so the search starts one byte later. If the
  // set-up was not found, the sum wraps to 0 and the assertion on `setup` reports it.
  const size_t row = job.find("\033*b", setup + 1);
  const size_t trailer = job.rfind("\033E\033%-12345X@PJL EOJ \r\n ");
  ASSERT_NE(setup, std::string::npos);
  ASSERT_NE(row, std::string::npos);
  ASSERT_NE(trailer, std::string::npos);
  EXPECT_LT(setup, row);
  EXPECT_LT(row, trailer);
  // Nothing may follow the trailer.
  EXPECT_EQ(trailer + 23, job.size());
}

}  // namespace
}  // namespace stamp
