// PWG raster pages, as clients that render for IPP Everywhere printers send them, print as the PNG
// page of the same pixels at the same resolution would print with stamp print.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "printer_app/printer_app_fixture.h"

namespace stamp::printer_app::test {
namespace {

struct GreyPage {
  uint32_t width = 0, height = 0, dpi = 0;
  std::vector<uint8_t> pixels;   // 0 black .. 255 white, row by row
};

// A frame and a bar of black on white.
GreyPage Drawing(uint32_t width, uint32_t height, uint32_t dpi) {
  // Starts all white, so only black pixels need writing below. Widening width first makes the
  // product a size_t.
  GreyPage page{width, height, dpi, std::vector<uint8_t>(size_t(width) * height, 255)};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const bool frame = x < 6 || y < 6 || x >= width - 6 || y >= height - 6;
      // The divisions are whole-numbered: on a 320 x 160 page the bar covers columns 65 to 255 and
      // rows 54 to 79.
      const bool bar = y > height / 3 && y < height / 2 && x > width / 5 && x < width * 4 / 5;
      if (frame || bar) page.pixels[size_t(y) * width + x] = 0;
    }
  return page;
}

// Writes four bytes, most significant first, as PWG raster wants whatever the machine's own order.
// 160 becomes 00 00 00 A0.
void Put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// One page of PWG raster, eight-bit sGray, each line run-length coded as the format says (a line
// repeat byte, then runs of up to 128 equal pixels).
std::string PwgRaster(const GreyPage& page) {
  std::string out = "RaS2";
  // The offsets below count from the start of the header, not of the file, where the four sync
  // bytes come first. Fields that aren't set stay zero.
  std::string header(1796, '\0');
  std::snprintf(header.data(), 64, "PwgRaster");
  Put32(header, 276, page.dpi);                                   // HWResolution
  Put32(header, 280, page.dpi);
  // Multiplying before dividing keeps this exact in integers: 320 * 72 / 160 = 144 points, and 700
  // * 72 / 350 = 144 as well.
  Put32(header, 352, page.width * 72 / page.dpi);                 // PageSize, points
  Put32(header, 356, page.height * 72 / page.dpi);
  Put32(header, 372, page.width);                                 // cupsWidth
  Put32(header, 376, page.height);                                // cupsHeight
  Put32(header, 384, 8);                                          // cupsBitsPerColor
  Put32(header, 388, 8);                                          // cupsBitsPerPixel
  Put32(header, 392, page.width);                                 // cupsBytesPerLine
  Put32(header, 396, 0);                                          // chunked
  Put32(header, 400, 18);                                         // sGray
  Put32(header, 420, 1);                                          // cupsNumColors
  Put32(header, 452, 1);                                          // TotalPageCount
  out += header;
  for (uint32_t y = 0; y < page.height; ++y) {
    // The repeat byte counts further copies, so zero means the line occurs once. Equal
    // neighbouring lines are simply written again.
    out += '\0';
    const uint8_t* row = page.pixels.data() + size_t(y) * page.width;
    for (uint32_t x = 0; x < page.width;) {
      // A run stops at the line's end and at 128 pixels, and is stored as its length less one. A
      // row of 6 black, 308 white and 6 black pixels becomes 05 00, 7F FF, 7F FF, 33 FF, 05 00.
      uint32_t run = 1;
      while (x + run < page.width && run < 128 && row[x + run] == row[x]) ++run;
      out += char(run - 1);
      out += char(row[x]);
      x += run;
    }
  }
  return out;
}

bool WriteGreyPng(const std::string& path, const GreyPage& page) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back to this point, so a failure in any later call frees the
  // structures, closes the file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, page.width, page.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // PNG stores resolution as whole pixels per metre, so it is rounded: 160 dpi gives 6299 and 350
  // dpi gives 13780. Without this chunk the page would carry no physical size.
  const png_uint_32 perMetre = png_uint_32(page.dpi / 0.0254 + 0.5);
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (uint32_t y = 0; y < page.height; ++y) png_write_row(png, page.pixels.data() + size_t(y) * page.width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last buffered bytes may be written only here, so a full disk can show up as late as this.
  return std::fclose(file) == 0;
}

TEST(RasterPagesTest, APwgRasterPagePrintsAsItsPngWould) {
  if (!HaveProgram("ipptool")) GTEST_SKIP() << "ipptool (Debian cups-ipp-utils) is not installed";
  TempDir dir;
  std::ofstream(dir.Path("win.ini")) << "[Tessan Stamp,desk]\nPieceWidth=800\nPieceLength=500\n";
  // Declared before the server, so that it is destroyed after it and the device stays reachable
  // until the server has stopped.
  Listener engraver;
  PrinterApp app(dir, {{"desk", engraver.port()}});
  ASSERT_TRUE(app.ready()) << app.Log();

  for (uint32_t dpi : {160u, 350u}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const GreyPage page = Drawing(dpi * 2, dpi, dpi);   // 2 x 1 inches
    const std::string raster = dir.Write("page-" + std::to_string(dpi) + ".pwg", PwgRaster(page));
    const std::string png = dir.Path("page-" + std::to_string(dpi) + ".png");
    ASSERT_TRUE(WriteGreyPng(png, page));
    std::string error;
    // The margin must be the same on both sides for the bytes to match: --fence 1 here is
    // stamp-fence-margin 100 in the job below, which counts in hundredths.
    const auto expected = StampPrintWithPortSettings(dir, app.profile(), "desk", png, "--fence 1", error);
    ASSERT_TRUE(expected) << error;

    // The job is named after the PNG although it sends the raster, so both prints carry the same
    // page name.
    const Submitted job = PrintJob(dir, app.Uri("desk"), raster, "image/pwg-raster",
                                   "page-" + std::to_string(dpi) + ".png", {"integer stamp-fence-margin 100"});
    ASSERT_GT(job.jobId, 0) << job.output;
    const JobState state = WaitForJob(dir, app.Uri("desk"), job.jobId);
    EXPECT_EQ(state.state, "completed") << state.message << "\n" << app.Log();
    const std::optional<std::string> received = engraver.Next();
    ASSERT_TRUE(received);
    // The sizes are compared first for a readable message. The bytes are compared inside
    // EXPECT_TRUE, because EXPECT_EQ would print both binary strings on a failure.
    EXPECT_EQ(received->size(), expected->size());
    EXPECT_TRUE(*received == *expected) << "the engraver received other bytes than stamp print of the PNG";
  }
}

}  // namespace
}  // namespace stamp::printer_app::test
