// The EMF reader: the header and frame, the walk over the records, and the checks every record
// passes before it is played.
//
//   bytes ──► header (type 1, " EMF", frame, reference device) ──► base transform
//     │
//     └─► record at `offset`: type, size ── size < 8, not a multiple of 4, past the end ─► error
//              │ copied into an aligned, zero-padded buffer
//              ├─ a type the library cannot check ──────────────────────────► skipped (listed)
//              ├─ U_emf_record_safe refuses it ─────────────────────────────► skipped as damaged
//              └─ EmfDecoder::Play ── fields outside the record ────────────► skipped as damaged
//
// The walk ends at EMR_EOF or at the end of the bytes. The reference device's pixels are the
// units under the page transform: the frame (0.01 mm on that device) gives their size and the
// page's origin.
#include <uemf.h>
#include <uemf_safe.h>

#include <cmath>
#include <iostream>

#include "pages/emf_reader.h"
#include "pages/emf_record.h"

namespace stamp::pages {
namespace {

constexpr uint32_t kSignature = 0x464D4520;   // " EMF"
constexpr size_t kPadding = 64;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

struct Header {
  PageFrame frame;
  double pxPerMmX = 0, pxPerMmY = 0;   // reference-device pixels per millimetre
  PointD origin;                       // the frame's top-left corner in reference pixels
};

// Record types the library has no check for; playing them is never attempted.
bool Uncheckable(uint32_t type) {
  switch (type) {
    case U_EMR_UNDEF69: case U_EMR_POLYTEXTOUTA: case U_EMR_POLYTEXTOUTW: case U_EMR_GLSRECORD:
    case U_EMR_GLSBOUNDEDRECORD: case U_EMR_DRAWESCAPE: case U_EMR_EXTESCAPE: case U_EMR_UNDEF107:
    case U_EMR_FORCEUFIMAPPING: case U_EMR_NAMEDESCAPE: case U_EMR_COLORCORRECTPALETTE:
    case U_EMR_SETICMPROFILEA: case U_EMR_SETICMPROFILEW: case U_EMR_UNDEF117:
    case U_EMR_SETLINKEDUFIS: case U_EMR_SETTEXTJUSTIFICATION: case U_EMR_COLORMATCHTOTARGETW:
      return true;
    default:
      return type < U_EMR_MIN || type > U_EMR_MAX;
  }
}

// Of those, the ones that change nothing a one-bit page shows.
bool Harmless(uint32_t type) {
  switch (type) {
    case U_EMR_FORCEUFIMAPPING: case U_EMR_COLORCORRECTPALETTE: case U_EMR_SETICMPROFILEA:
    case U_EMR_SETICMPROFILEW: case U_EMR_COLORMATCHTOTARGETW: case U_EMR_SETLINKEDUFIS:
      return true;
    default:
      return false;
  }
}

bool ReadHeader(const std::vector<uint8_t>& bytes, Header& h, std::string& error) {
  if (bytes.size() < 88 || Le32(bytes, 0) != U_EMR_HEADER || Le32(bytes, 40) != kSignature) {
    error = "not an EMF file (no EMF header)";
    return false;
  }
  const uint32_t size = Le32(bytes, 4);
  if (size < 88 || size % 4 != 0 || size > bytes.size()) {
    error = "the EMF header's size " + std::to_string(size) + " does not fit the file";
    return false;
  }
  const RecordBytes r(bytes.data(), size);
  const RectD bounds = r.RectL(8), frame = r.RectL(24);
  const int32_t devX = r.I32(72), devY = r.I32(76), mmX = r.I32(80), mmY = r.I32(84);
  if (devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0) {
    error = "the EMF header names no reference device (" + std::to_string(devX) + " x " +
            std::to_string(devY) + " pixels, " + std::to_string(mmX) + " x " + std::to_string(mmY) +
            " mm)";
    return false;
  }
  h.pxPerMmX = double(devX) / mmX;
  h.pxPerMmY = double(devY) / mmY;
  // The micrometre sizes of the second header extension are finer, when the record has them and
  // neither the description nor the pixel format lies where they would be.
  const uint32_t offDesc = r.U32(64), nDesc = r.U32(60), offPixel = r.U32(92), cbPixel = r.U32(88);
  const bool descClear = nDesc == 0 || offDesc >= 108;
  const bool pixelClear = cbPixel == 0 || offPixel >= 108;
  if (size >= 108 && descClear && pixelClear) {
    const int32_t umX = r.I32(100), umY = r.I32(104);
    if (umX > 0 && umY > 0) {
      h.pxPerMmX = double(devX) / (umX / 1000.0);
      h.pxPerMmY = double(devY) / (umY / 1000.0);
    }
  }
  // The frame is inclusive: right - left + 1 hundredths of a millimetre wide.
  if (frame.right >= frame.left && frame.bottom >= frame.top &&
      (frame.right > frame.left || frame.bottom > frame.top)) {
    h.frame.widthMm = (frame.right - frame.left + 1) / 100.0;
    h.frame.heightMm = (frame.bottom - frame.top + 1) / 100.0;
    h.origin = PointD{frame.left / 100.0 * h.pxPerMmX, frame.top / 100.0 * h.pxPerMmY};
  } else if (bounds.right > bounds.left && bounds.bottom > bounds.top) {
    h.frame.widthMm = (bounds.right - bounds.left + 1) / h.pxPerMmX;
    h.frame.heightMm = (bounds.bottom - bounds.top + 1) / h.pxPerMmY;
    h.origin = PointD{bounds.left, bounds.top};
  } else {
    error = "the EMF header has neither a frame nor bounds";
    return false;
  }
  return true;
}

}  // namespace

std::string EmfRecordName(uint32_t type) {
  if (type < U_EMR_MIN || type > U_EMR_MAX) return "EMR type " + std::to_string(type);
  const std::string name = U_emr_names(type);
  return name.rfind("U_", 0) == 0 ? name.substr(2) : name;
}

// The record at `offset`: false with the error when its size does not fit the file.
bool RecordAt(const std::vector<uint8_t>& bytes, size_t offset, uint64_t index, uint32_t& type,
              uint32_t& size, std::string& error) {
  const std::string where = "EMF record " + std::to_string(index) + " at byte " + std::to_string(offset);
  if (bytes.size() - offset < 8) {
    error = where + ": the file ends inside the record";
    return false;
  }
  type = Le32(bytes, offset);
  size = Le32(bytes, offset + 4);
  if (size < 8 || size % 4 != 0) {
    error = where + ": record size " + std::to_string(size) + " is not a multiple of 4 of at least 8";
    return false;
  }
  if (size > bytes.size() - offset) {
    error = where + ": its size " + std::to_string(size) + " runs past the end of the file (" +
            std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  return true;
}

bool CheckEmfRecords(const std::vector<uint8_t>& bytes, std::string& error) {
  Header h;
  if (!ReadHeader(bytes, h, error)) return false;
  size_t offset = 0;
  for (uint64_t index = 0; offset < bytes.size(); ++index) {
    uint32_t type = 0, size = 0;
    if (!RecordAt(bytes, offset, index, type, size, error)) return false;
    offset += size;
    if (type == U_EMR_EOF) break;
  }
  return true;
}

bool ReadEmfFrame(const std::vector<uint8_t>& bytes, PageFrame& frame, std::string& error) {
  Header h;
  if (!ReadHeader(bytes, h, error)) return false;
  frame = h.frame;
  return true;
}

bool DrawEmfPage(host::dc::DeviceContext& dc, const std::vector<uint8_t>& bytes, const XFORM& base,
                 const VectorPageOptions& options, VectorPageResult& result, std::string& error) {
  Header h;
  if (!ReadHeader(bytes, h, error)) return false;
  result.frame = h.frame;
  if (!CheckPageFits(dc, h.frame, options.fit, error)) return false;
  const XFORM pageToDevice = PageToDevice(dc, base);
  const XFORM refToPage{1 / h.pxPerMmX, 0, 0, 1 / h.pxPerMmY, -h.origin.x / h.pxPerMmX,
                        -h.origin.y / h.pxPerMmY};
  if (!dc.SetBaseTransform(host::dc::Combine(refToPage, pageToDevice))) {
    error = "the EMF frame cannot be placed on the piece";
    return false;
  }

  KeepDcState keep(dc);
  Canvas canvas(dc, options.cuts);
  canvas.SetImageRule(options.images);
  SkippedRecords skipped;
  PlayerSetup setup;
  setup.unitsPerMmX = h.pxPerMmX;
  setup.unitsPerMmY = h.pxPerMmY;
  setup.origin = h.origin;
  MetafilePlayer player(canvas, setup, skipped);
  EmfDecoder decoder(player, skipped);

  std::vector<uint32_t> buffer;
  size_t offset = 0;
  for (uint64_t index = 0; offset < bytes.size(); ++index) {
    uint32_t type = 0, size = 0;
    if (!RecordAt(bytes, offset, index, type, size, error)) return false;
    buffer.assign((size_t(size) + kPadding) / 4, 0);
    std::memcpy(buffer.data(), bytes.data() + offset, size);
    const auto* record = reinterpret_cast<const uint8_t*>(buffer.data());
    offset += size;
    if (index == 0 || type == U_EMR_HEADER) continue;
    if (Uncheckable(type)) {
      if (!Harmless(type)) skipped.Add(EmfRecordName(type));
      continue;
    }
    if (!U_emf_record_safe(reinterpret_cast<const char*>(record)) ||
        !decoder.Play(type, RecordBytes(record, size)))
      skipped.Add("damaged " + EmfRecordName(type));
    if (type == U_EMR_EOF) break;
  }

  result.counts = canvas.counts();
  ReportSkipped(skipped, options, result);
  if (decoder.emfPlusOnly()) {
    std::ostream& out = options.warnings != nullptr ? *options.warnings : std::cerr;
    out << "stamp: " << options.name << ": the EMF keeps its drawing in EMF+ records only, which are not read\n";
  }
  return true;
}

}  // namespace stamp::pages
