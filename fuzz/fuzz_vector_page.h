// What the page fuzz targets do with an input: the page read, drawn and printed on the driver, as
// `stamp print` would. To be quick the piece is small (16 x 10 mm at the lowest resolution, one
// band), the job goes to a port mapped to the null device (written in place, as an engraver's
// device node is), and the page is read against a context opened once: only a page that reads is
// printed, on a context of its own. Inputs are capped; the page is fitted (no size
// check) and the cut rule follows the input's length, so that all three rules are reached.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/kernel.h"
#include "pages/emf_canvas.h"
#include "platform/gdi/dc/dc.h"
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
    host::ProfileWriteString("ports", "ENGRAVER", "/dev/null");
    // Each fuzzing process (fork mode starts many) leaves no folder behind.
    static std::string made = path;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return std::string(path);
  }();
  return dir;
}

inline std::unique_ptr<host::dc::DeviceContext> OpenContext() {
  ScratchDir();
  DeviceSettings s;
  InitDefaultSettings(&s, kModelName);
  s.dmPrintQuality = s.dmYResolution = 161;
  s.dmPaperSize = 0;
  s.dmPaperWidth = 160;    // 16 x 10 mm: 101 x 63 pixels, one band
  s.dmPaperLength = 100;
  s.dmFields |= DM_PRINTQUALITY | DM_PAPERSIZE;
  std::string error;
  std::unique_ptr<host::dc::DeviceContext> dc = host::dc::DeviceContext::Open(kModelName, "ENGRAVER:", &s, error);
  if (!dc) std::abort();
  return dc;
}

// The context pages are read against (never printed on).
inline const host::dc::DeviceContext& ReadingContext() {
  static const std::unique_ptr<host::dc::DeviceContext> dc = OpenContext();
  return *dc;
}

// Draws on a fresh context and prints the page.
inline void PrintOn(const std::function<void(host::dc::DeviceContext&)>& draw) {
  std::unique_ptr<host::dc::DeviceContext> dc = OpenContext();
  draw(*dc);
  if (dc->StartDoc("fuzz")) {
    dc->EndPage();
    dc->EndDoc();
  }
}

inline std::ostream& Nowhere() {
  static Discard discard;
  static std::ostream nowhere(&discard);
  return nowhere;
}

// A page read and printed whatever its length (the PDF target's SVG).
inline void PrintVectorBytes(pages::VectorKind kind, std::vector<uint8_t> bytes) {
  pages::VectorPageOptions options;
  options.fit = true;
  options.warnings = &Nowhere();
  static const char* const kRules[] = {"hairlines", "all", "none"};
  std::string error;
  pages::ParseCutRule(kRules[bytes.size() % 3], options.cuts, error);
  std::unique_ptr<pages::VectorPage> page = pages::VectorPage::Read(ReadingContext(), kind, std::move(bytes), options, error);
  if (!page) return;
  PrintOn([&](host::dc::DeviceContext& dc) { page->Draw(dc, host::dc::XFORM{}); });
}

inline void PrintVectorPage(pages::VectorKind kind, const uint8_t* data, size_t size) {
  if (size > kMaxInput) return;
  PrintVectorBytes(kind, std::vector<uint8_t>(data, data + size));
}

}  // namespace stamp::fuzz
