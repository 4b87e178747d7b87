// Opening and closing the context, the page list, and the job steps around the band loop.
//
// Open: ENABLE with InquireInfo into the capability block (kept: it decides what reaches
// OUTPUT), then ENABLE into a fixed block of dpDEVICEsize bytes, which this context owns until it
// has run DISABLE. The job: SETABORTPROC with the context's handle, STARTDOC, the band loop
// (replay.cpp), ENDDOC; a context closed with its job open aborts it (ABORTDOC), so a failed run
// leaves no job behind.
#include <algorithm>
#include <atomic>

#include "driver/entry.h"
#include "host/kernel.h"
#include "platform/gdi/dc/dc_internal.h"

namespace host::dc {
namespace {

enum : int16_t { kAbortDoc = 2, kSetAbortProc = 9, kStartDoc = 10, kEndDoc = 11 };

int16_t NextHandle() {
  // Context handles the spooler's QueryAbort can tell apart; 0 means none.
  static std::atomic<int> next{0};
  int h = (next.fetch_add(1) % 32000) + 1;
  return int16_t(h);
}

}  // namespace

DeviceContext::DeviceContext() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<DeviceContext> DeviceContext::Open(const std::string& deviceName,
                                                   const std::string& port,
                                                   const stamp::DeviceSettings* input,
                                                   std::string& error) {
  std::unique_ptr<DeviceContext> dc(new DeviceContext());
  Impl& d = *dc->impl_;
  const char* portName = port.empty() ? nullptr : port.c_str();
  const int16_t info = stamp::ENABLE(&d.info, stamp::kInquireInfo, deviceName.c_str(), portName, input);
  if (info != int16_t(sizeof(GDIINFO))) {
    error = "the driver could not be enabled for \"" + deviceName + "\" (its settings could not be had)";
    return nullptr;
  }
  if (d.info.dpDEVICEsize < sizeof(int16_t)) {
    error = "the driver reports no size for its device record";
    return nullptr;
  }
  d.recordHandle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, d.info.dpDEVICEsize);
  d.device = d.recordHandle != 0 ? GlobalLock(d.recordHandle) : nullptr;
  if (d.device == nullptr) {
    if (d.recordHandle != 0) GlobalFree(d.recordHandle);
    d.recordHandle = 0;
    error = "out of memory for the device record";
    return nullptr;
  }
  if (stamp::ENABLE(d.device, 0, deviceName.c_str(), portName, input) != 1) {
    error = "the driver could not be enabled for \"" + deviceName + "\" (its settings could not be had)";
    return nullptr;   // the destructor frees the block; nothing to DISABLE
  }
  d.enabled = true;
  d.hdc = NextHandle();
  d.state.pen = StockPen(Stock::BlackPen);
  d.state.brush = StockBrush(Stock::WhiteBrush);
  d.state.font = StockFont();
  d.UpdateTransform();
  return dc;
}

DeviceContext::~DeviceContext() {
  Impl& d = *impl_;
  d.measureObjects.reset();
  if (d.enabled) {
    if (d.docStarted && !d.docEnded) stamp::CONTROL(d.device, kAbortDoc, nullptr, nullptr);
    stamp::DISABLE(d.device);
  }
  if (d.recordHandle != 0) {
    GlobalUnlock(d.recordHandle);
    GlobalFree(d.recordHandle);
  }
}

const GDIINFO& DeviceContext::Info() const { return impl_->info; }
int DeviceContext::PageWidth() const { return impl_->info.dpHorzRes; }
int DeviceContext::PageHeight() const { return impl_->info.dpVertRes; }
int DeviceContext::Resolution() const { return impl_->info.dpLogPixelsX; }
void* DeviceContext::Device() const { return impl_->device; }
int16_t DeviceContext::Handle() const { return impl_->hdc; }
const PageSummary& DeviceContext::Summary() const { return impl_->summary; }
const std::string& DeviceContext::Error() const { return impl_->error; }

size_t DeviceContext::RecordCount() const { return impl_->records.size(); }

std::optional<Box> DeviceContext::DrawingBounds() const {
  Box all;
  for (const Record& r : impl_->records) {
    Box v = r.visual;
    if (r.state.clipped) v = Intersect(v, r.state.clip);
    all = Union(all, v);
  }
  if (all.Empty()) return std::nullopt;
  return all;
}

std::vector<DeviceContext::TextRun> DeviceContext::TextRuns() const {
  std::vector<TextRun> runs;
  for (const Record& r : impl_->records) {
    const TextData* text = std::get_if<TextData>(&r.data);
    if (text == nullptr || text->text.empty()) continue;
    const int32_t h = text->font.lfHeight;
    runs.push_back({h < 0 ? -double(h) : 0.85 * h, r.visual});
  }
  return runs;
}

void DeviceContext::MoveRecordsToFront(size_t from) {
  auto& records = impl_->records;
  if (from >= records.size()) return;
  std::rotate(records.begin(), records.begin() + std::ptrdiff_t(from), records.end());
}

void DeviceContext::DiscardPage() {
  impl_->records.clear();
  impl_->fromDib.clear();
}

bool DeviceContext::StartDoc(const std::string& name) {
  Impl& d = *impl_;
  if (d.docStarted) return d.Fail("the document was already started");
  const int16_t hdc = d.hdc;
  stamp::CONTROL(d.device, kSetAbortProc, &hdc, nullptr);
  d.docStarted = true;
  if (stamp::CONTROL(d.device, kStartDoc, name.c_str(), nullptr) != 1)
    return d.Fail("the driver did not start the document");
  return true;
}

bool DeviceContext::EndDoc() {
  Impl& d = *impl_;
  if (!d.docStarted || d.docEnded) return d.Fail("no document is open");
  if (!d.pageDone && !EndPage()) {
    AbortDoc();
    return false;
  }
  d.docEnded = true;
  if (stamp::CONTROL(d.device, kEndDoc, nullptr, nullptr) != 1)
    return d.Fail("the driver did not end the document");
  return true;
}

void DeviceContext::AbortDoc() {
  Impl& d = *impl_;
  if (!d.docStarted || d.docEnded) return;
  d.docEnded = true;
  stamp::CONTROL(d.device, kAbortDoc, nullptr, nullptr);
}

}  // namespace host::dc
