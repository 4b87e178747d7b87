// A vector page for the host: read and checked once, then drawn by the reader of its kind.
#include <iostream>

#include "pages/emf_canvas.h"
#include "pages/emf_reader.h"
#include "pages/svg_reader.h"
#include "pages/wmf_reader.h"

namespace stamp::pages {

// Keeps a vector page that has passed its checks so that it can be drawn more than once. Read
// fills the frame, tests the fit on the given context, and only then takes over the bytes; on
// failure it returns null. Draw hands the kept bytes to the drawer for the kind and stores the
// result, while a count of drawings decides where warnings go.
std::unique_ptr<VectorPage> VectorPage::Read(const host::dc::DeviceContext& dc, VectorKind kind,
                                             std::vector<uint8_t> bytes, const VectorPageOptions& options,
                                             std::string& error) {
  std::unique_ptr<VectorPage> page(new VectorPage());
  bool ok = false;
  switch (kind) {
    case VectorKind::Emf: ok = CheckEmfRecords(bytes, error) && ReadEmfFrame(bytes, page->frame_, error); break;
    case VectorKind::Wmf: ok = CheckWmfRecords(bytes, error) && ReadWmfFrame(bytes, page->frame_, error); break;
    case VectorKind::Svg: ok = ReadSvgFrame(bytes, page->frame_, error); break;
  }
  if (!ok || !CheckPageFits(dc, page->frame_, options.fit, error)) return nullptr;
  page->kind_ = kind;
  page->bytes_ = std::move(bytes);
  page->options_ = options;
  return page;
}

void VectorPage::Draw(host::dc::DeviceContext& dc, const XFORM& base) {
  // A second drawing skips what the first skipped: the list is not written again.
  static std::ostream nowhere(nullptr);
  VectorPageOptions options = options_;
  // Changes the local copy, so options_ keeps the caller's stream. A failure message from a later
  // drawing goes to the same null stream.
  if (drawings_++ > 0) options.warnings = &nowhere;
  std::string error;
  VectorPageResult result;
  bool ok = false;
  switch (kind_) {
    case VectorKind::Emf: ok = DrawEmfPage(dc, bytes_, base, options, result, error); break;
    case VectorKind::Wmf: ok = DrawWmfPage(dc, bytes_, base, options, result, error); break;
    case VectorKind::Svg: ok = DrawSvgPage(dc, bytes_, base, options, result, error); break;
  }
  result_ = result;
  if (!ok) {
    std::ostream& out = options.warnings != nullptr ? *options.warnings : std::cerr;
    out << "stamp: " << options.name << ": " << error << "\n";
  }
}

}  // namespace stamp::pages
