// The WMF reader: placeable and plain headers, the record walk and its checks.
//
//   [placeable header, 22 bytes: key 0x9AC6CDD7, box, units per inch]
//   metafile header: type 1 or 2, header size in words (9), version, file size in words ...
//   records: size in words, function, parameters ... META_EOF
//
// The file size the header gives is not trusted: Inkscape counts the placeable header in it (11
// words more than the file holds). The walk ends at META_EOF or at the end of the bytes; a record
// whose size runs past them is an error. Each record is checked by the size first (with 64-bit
// arithmetic, then libUEMF's U_WMRRECSAFE_get) and copied into an aligned, zero-padded buffer.
//
// The placeable box maps onto the page: logical units of the box are the reference units under
// the page transform, and the window starts out as the box, so that files that set their window
// to the box (as Inkscape and LibreOffice do) and files that set none both fill the page.
#include <uwmf.h>

#include <cmath>
#include <cstring>

#include "pages/wmf_reader.h"
#include "pages/wmf_record.h"

namespace stamp::pages {
namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kPadding = 64;
constexpr double kPlainUnitsPerInch = 1440;

struct Header {
  PageFrame frame;
  double unitsPerMm = 0;
  PointD origin, extent;   // the box in logical units (extent signed)
  size_t firstRecord = 0;
};

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16;
}
int16_t S16(const std::vector<uint8_t>& b, size_t at) { return int16_t(Le16(b, at)); }

// The record at `offset`: its size in bytes, or false with the error.
bool RecordAt(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& aligned, size_t offset,
              uint64_t index, uint64_t& size, std::string& error) {
  const std::string where = "WMF record " + std::to_string(index) + " at byte " + std::to_string(offset);
  if (bytes.size() - offset < 6) {
    error = where + ": the file ends inside the record";
    return false;
  }
  const uint64_t words = Le32(bytes, offset);
  size = words * 2;
  if (size < 6 || size > bytes.size() - offset) {
    error = where + ": its size of " + std::to_string(words) + " words " +
            (size < 6 ? "is less than a record's 3" : "runs past the end of the file");
    return false;
  }
  const char* base = reinterpret_cast<const char*>(aligned.data());
  if (U_WMRRECSAFE_get(base + offset, base + bytes.size()) != size) {
    error = where + ": the record's size does not fit the file";
    return false;
  }
  return true;
}

bool ReadHeader(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& aligned, Header& h,
                std::string& error) {
  if (bytes.size() < 18) {
    error = "not a WMF file (too short for a metafile header)";
    return false;
  }
  const bool placeable = Le32(bytes, 0) == kPlaceableKey;
  U_WMRPLACEABLE place;
  U_WMRHEADER header;
  const char* base = reinterpret_cast<const char*>(aligned.data());
  if (wmfheader_get(base, base + bytes.size(), &place, &header) == 0) {
    error = "not a WMF file (the metafile header does not fit the file)";
    return false;
  }
  const size_t at = placeable ? kPlaceableSize : 0;
  const uint16_t type = Le16(bytes, at), headerWords = Le16(bytes, at + 2);
  if ((type != 1 && type != 2) || headerWords < 9 || at + headerWords * 2u > bytes.size()) {
    error = "not a WMF file (metafile header of type " + std::to_string(type) + ", " +
            std::to_string(headerWords) + " words)";
    return false;
  }
  h.firstRecord = at + headerWords * 2u;

  double inch = kPlainUnitsPerInch;
  bool haveOrg = false, haveExt = false;
  if (placeable) {
    h.origin = PointD{double(S16(bytes, 6)), double(S16(bytes, 8))};
    h.extent = PointD{double(S16(bytes, 10)) - h.origin.x, double(S16(bytes, 12)) - h.origin.y};
    if (Le16(bytes, 14) != 0) inch = Le16(bytes, 14);
    haveOrg = haveExt = true;
  } else {
    // A plain file's size is its first window: look for the origin and extent before drawing.
    size_t offset = h.firstRecord;
    for (uint64_t index = 0; offset < bytes.size() && !(haveOrg && haveExt); ++index) {
      uint64_t size = 0;
      std::string ignored;
      if (!RecordAt(bytes, aligned, offset, index, size, ignored)) break;
      const uint8_t fn = bytes[offset + 4];
      if (fn == U_WMR_EOF) break;
      if (size >= 10 && fn == U_WMR_SETWINDOWORG && !haveOrg) {
        h.origin = PointD{double(S16(bytes, offset + 8)), double(S16(bytes, offset + 6))};
        haveOrg = true;
      }
      if (size >= 10 && fn == U_WMR_SETWINDOWEXT && !haveExt) {
        h.extent = PointD{double(S16(bytes, offset + 8)), double(S16(bytes, offset + 6))};
        haveExt = true;
      }
      offset += size;
    }
  }
  if (!haveExt || h.extent.x == 0 || h.extent.y == 0) {
    error = "the WMF names no page size (no placeable header and no window extent)";
    return false;
  }
  h.unitsPerMm = inch / 25.4;
  h.frame.widthMm = std::fabs(h.extent.x) / h.unitsPerMm;
  h.frame.heightMm = std::fabs(h.extent.y) / h.unitsPerMm;
  return true;
}

std::vector<uint8_t> Aligned(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.size() + kPadding, 0);
  if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

}  // namespace

std::string WmfRecordName(uint8_t type) {
  const std::string name = U_wmr_names(type);
  return name.rfind("U_WMR_", 0) == 0 ? "META_" + name.substr(6) : name;
}

bool ReadWmfFrame(const std::vector<uint8_t>& bytes, PageFrame& frame, std::string& error) {
  Header h;
  if (!ReadHeader(bytes, Aligned(bytes), h, error)) return false;
  frame = h.frame;
  return true;
}

bool CheckWmfRecords(const std::vector<uint8_t>& bytes, std::string& error) {
  const std::vector<uint8_t> aligned = Aligned(bytes);
  Header h;
  if (!ReadHeader(bytes, aligned, h, error)) return false;
  size_t offset = h.firstRecord;
  for (uint64_t index = 0; offset < bytes.size(); ++index) {
    uint64_t size = 0;
    if (!RecordAt(bytes, aligned, offset, index, size, error)) return false;
    if (bytes[offset + 4] == U_WMR_EOF) break;
    offset += size;
  }
  return true;
}

bool DrawWmfPage(host::dc::DeviceContext& dc, const std::vector<uint8_t>& bytes, const XFORM& base,
                 const VectorPageOptions& options, VectorPageResult& result, std::string& error) {
  const std::vector<uint8_t> aligned = Aligned(bytes);
  Header h;
  if (!ReadHeader(bytes, aligned, h, error)) return false;
  result.frame = h.frame;
  if (!CheckPageFits(dc, h.frame, options.fit, error)) return false;
  // The box's corner nearest the page's top-left is the page's origin, whichever way it runs.
  const PointD corner{std::min(h.origin.x, h.origin.x + h.extent.x),
                      std::min(h.origin.y, h.origin.y + h.extent.y)};
  const XFORM refToPage{1 / h.unitsPerMm, 0, 0, 1 / h.unitsPerMm, -corner.x / h.unitsPerMm,
                        -corner.y / h.unitsPerMm};
  if (!dc.SetBaseTransform(host::dc::Combine(refToPage, PageToDevice(dc, base)))) {
    error = "the WMF box cannot be placed on the piece";
    return false;
  }

  KeepDcState keep(dc);
  Canvas canvas(dc, options.cuts);
  canvas.SetImageRule(options.images);
  SkippedRecords skipped;
  PlayerSetup setup;
  setup.unitsPerMmX = setup.unitsPerMmY = h.unitsPerMm;
  setup.origin = corner;
  setup.fixedModes = false;
  setup.initial.mode = host::dc::MM_ANISOTROPIC;
  setup.initial.windowOrg = setup.initial.viewportOrg = h.origin;
  setup.initial.windowExt = setup.initial.viewportExt = h.extent;
  MetafilePlayer player(canvas, setup, skipped);
  WmfDecoder decoder(player, skipped);

  std::vector<uint32_t> buffer;
  size_t offset = h.firstRecord;
  for (uint64_t index = 0; offset < bytes.size(); ++index) {
    uint64_t size = 0;
    if (!RecordAt(bytes, aligned, offset, index, size, error)) return false;
    const uint8_t type = bytes[offset + 4];
    if (type == U_WMR_EOF) break;
    buffer.assign((size_t(size) + kPadding) / 4, 0);
    std::memcpy(buffer.data(), bytes.data() + offset, size_t(size));
    offset += size_t(size);
    if (!decoder.Play(type, RecordBytes(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(size))))
      skipped.Add("damaged " + WmfRecordName(type));
  }
  result.counts = canvas.counts();
  ReportSkipped(skipped, options, result);
  return true;
}

}  // namespace stamp::pages
