// PWG raster pages (what IPP Everywhere clients send when they render themselves) become PNG pages
// at the raster's own resolution and are printed like any other document: one engraver job, from
// the job's first page.
//
// Lines arrive in order, each exactly once, as one-bit black (1 is black) or eight-bit sGray
// (0 is black); the page is kept as eight-bit grey, one byte per pixel.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "printer_app/pappl_glue.h"

namespace stamp::printer_app {

namespace {

// One job's raster state, passed between the callbacks as PAPPL job data: RasterStartJob allocates
// it, RasterStartPage sizes it, RasterWriteLine fills it, RasterEndPage prints it and RasterEndJob
// deletes it. An empty grey means there is no page to collect, and the line and end-page callbacks
// then do nothing.
struct RasterJob {
  uint32_t width = 0, height = 0;
  uint32_t dpiX = 0, dpiY = 0;
  uint32_t bitsPerPixel = 0;
  std::vector<uint8_t> grey;
  bool pageTaken = false;   // the first page was printed; later ones are not
};

RasterJob* JobData(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

// Writes the page as an eight-bit grey PNG. It returns true only if libpng reported no error and
// the file also closed without one.
bool WriteGreyPng(const std::string& path, const RasterJob& page) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = png != nullptr && info != nullptr;
  // libpng reports errors by jumping back here with a nonzero value, which lands in the else
  // branch. The clean-up below therefore runs on success and failure alike.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, page.width, page.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixels per metre, so the page keeps its physical size.
    png_set_pHYs(png, info, png_uint_32(page.dpiX / 0.0254 + 0.5), png_uint_32(page.dpiY / 0.0254 + 0.5),
                 PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (uint32_t y = 0; y < page.height; ++y)
      png_write_row(png, page.grey.data() + size_t(y) * page.width);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // fclose comes first in the condition so that the file is closed even when ok is already false.
  // A failed last flush also counts as a failed write.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool RasterStartJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  papplJobSetData(job, new RasterJob);
  return true;
}

bool RasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned page) {
  RasterJob* data = JobData(job);
  if (data == nullptr) return false;
  // Later pages are accepted but dropped: with grey empty, RasterWriteLine and RasterEndPage
  // return true at once, so the job goes on and keeps the result of page 1.
  if (page > 1) {
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Page %u is not engraved: each document is one engraver job of its first page.", page);
    data->grey.clear();
    data->width = data->height = 0;
    return true;
  }
  const cups_page_header2_t& h = options->header;
  // The product is taken in 64 bits, since two 32-bit sides can overflow 32 bits. The limits are
  // checked before the buffer is allocated, and zero resolutions are refused because the PNG's
  // physical size is made from them.
  const uint64_t pixels = uint64_t(h.cupsWidth) * h.cupsHeight;
  if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsWidth > uint32_t(pages::kMaxImageSide) ||
      h.cupsHeight > uint32_t(pages::kMaxImageSide) || pixels > uint64_t(pages::kMaxImagePixels) ||
      h.HWResolution[0] == 0 || h.HWResolution[1] == 0 ||
      (h.cupsBitsPerPixel != 1 && h.cupsBitsPerPixel != 8)) {
    FailJob(job, "the raster page is larger than an engraver page can be, or not one-bit or grey",
            PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
    return false;
  }
  data->width = h.cupsWidth;
  data->height = h.cupsHeight;
  data->dpiX = h.HWResolution[0];
  data->dpiY = h.HWResolution[1];
  data->bitsPerPixel = h.cupsBitsPerPixel;
  // The page starts white, so a line that never arrives prints as background.
  data->grey.assign(size_t(pixels), 255);
  return true;
}

bool RasterWriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
                     const unsigned char* line) {
  RasterJob* data = JobData(job);
  // A line past the page height is ignored, as it would be written outside grey.
  if (data == nullptr || data->grey.empty() || y >= data->height) return true;
  uint8_t* row = data->grey.data() + size_t(y) * data->width;
  if (data->bitsPerPixel == 8) {
    std::copy(line, line + data->width, row);
  } else {
    // The leftmost pixel is the highest bit of each byte. Pixel 10 is in byte 1 under mask 0x80 >>
    // 2 = 0x20; a set bit becomes 0 (black), a clear one 255 (white).
    for (uint32_t x = 0; x < data->width; ++x)
      row[x] = (line[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
  }
  return true;
}

// Turns the collected page into a PNG in a folder of its own, runs it through PrintDocument and
// sends the resulting engraver job to the device.
bool RasterEndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned page) {
  RasterJob* data = JobData(job);
  if (data == nullptr || page > 1 || data->grey.empty()) return true;
  std::string base;
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') base = tmp;
  std::string pattern = (base.empty() ? std::string("/tmp") : base) + "/stamp-raster-XXXXXX";
  // mkdtemp replaces the X characters in place, so from here on pattern holds the name of the new
  // folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    FailJob(job, "no temporary folder for the raster page could be made", PAPPL_JREASON_ABORTED_BY_SYSTEM);
    return false;
  }
  const std::string pngPath = pattern + "/page.png";
  bool ok = WriteGreyPng(pngPath, *data);
  // The pixels are on disk now. They take a byte each, so their memory is given back before the
  // document is printed.
  data->grey.clear();
  data->grey.shrink_to_fit();
  DocumentResult result;
  if (ok) {
    const std::string port = PortForPrinter(PrinterName(papplJobGetPrinter(job)));
    const char* name = papplJobGetName(job);
    const JobChoices choices = ChoicesForJob(job);
    LogChoices(job, port, choices);
    result = PrintDocument(TheContext().profile, port, pngPath, name ? name : "", choices);
  } else {
    result.message = "the raster page could not be kept for printing";
  }
  std::error_code ignored;
  // The folder goes before the result is looked at, so no return below leaves it behind.
  // SendToDevice works from result.job, not from the PNG.
  std::filesystem::remove_all(pattern, ignored);
  if (!result.ok) {
    FailJob(job, result.message, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR);
    return false;
  }
  if (!SendToDevice(job, device, result.job)) return false;
  // Set only once the device has taken the job, because RasterEndJob reports this flag as the
  // outcome of the whole job.
  data->pageTaken = true;
  return true;
}

bool RasterEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  // Takes ownership back from PAPPL, so the record is freed on return, and the job's pointer is
  // cleared so that it does not dangle.
  std::unique_ptr<RasterJob> data(JobData(job));
  papplJobSetData(job, nullptr);
  return data != nullptr && data->pageTaken;
}

}  // namespace stamp::printer_app
