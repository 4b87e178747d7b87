// What the EMF, WMF and SVG fuzz targets do with an input: the page read, drawn and printed on
// the driver, as `stamp print` would, into a scratch job file. Inputs are capped; the page is
// fitted (no size check) and the cut rule follows the input's length, so that all three rules
// are reached.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/kernel.h"
#include "pages/emf_canvas.h"
#include "platform/gdi/dc/dc.h"
#include "platform/gdi/spool/spooler.h"
#include "platform/kernel/profile_file.h"
#include "settings/settings.h"

namespace stamp::fuzz {

constexpr size_t kMaxInput = 65536;

class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    char path[] = "/tmp/stamp-fuzz-XXXXXX";
    if (mkdtemp(path) == nullptr) std::abort();
    host::UseProfileFile(std::string(path) + "/win.ini");
    host::ProfileWriteString("Rubber", "Fenced", "1");
    return std::string(path);
  }();
  return dir;
}

inline void PrintVectorPage(pages::VectorKind kind, const uint8_t* data, size_t size) {
  if (size > kMaxInput) return;
  host::SetFileOutput(ScratchDir() + "/job.prn");
  DeviceSettings s;
  InitDefaultSettings(&s, kModelName);
  s.dmPrintQuality = s.dmYResolution = 161;
  s.dmPaperSize = 0;
  s.dmPaperWidth = 400;    // 40 x 20 mm: small bands, quick jobs
  s.dmPaperLength = 200;
  s.dmFields |= DM_PRINTQUALITY | DM_PAPERSIZE;
  std::string error;
  std::unique_ptr<host::dc::DeviceContext> dc = host::dc::DeviceContext::Open(kModelName, "FILE:", &s, error);
  if (!dc) std::abort();
  static Discard discard;
  static std::ostream nowhere(&discard);
  pages::VectorPageOptions options;
  options.fit = true;
  options.warnings = &nowhere;
  static const char* const kRules[] = {"hairlines", "all", "none"};
  pages::ParseCutRule(kRules[size % 3], options.cuts, error);
  std::unique_ptr<pages::VectorPage> page =
      pages::VectorPage::Read(*dc, kind, std::vector<uint8_t>(data, data + size), options, error);
  if (!page) return;
  page->Draw(*dc, host::dc::XFORM{});
  if (dc->StartDoc("fuzz")) {
    dc->EndPage();
    dc->EndDoc();
  }
}

}  // namespace stamp::fuzz
