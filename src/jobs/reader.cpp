// The job reader's tokenizer and parser.
//
// The job language is a fixed sequence, so the parser is a straight walk through it rather than
// a general PCL interpreter: every command the driver writes is expected at its place, with its
// number written exactly as the driver formats it, and anything else stops the read with the
// offset of the first byte that does not fit.
//
//   header   ESC%-12345X  @PJL JOB NAME=<name> \r\n  ESCE  @PJL ENTER LANGUAGE=PCL \r\n
//            ESC&y#A ESC&l0U ESC&l0Z ESC&u#D
//   set-up   ESC*p0X ESC*p0Y ESC*t#R ESC*r0F
//            [ESC&y###P ESC&z###S ESC*r#T ESC*r#S ESC*r1A ESC*b#M      unless vector only
//             { ESC*p#Y { ESC*p#X { ESC*b#W data } } }                 rows, ascending
//             ESC*rC]
//   vector   ESC&y###R ESC%1B IN;YP###;ZS###; IP0,0,#,#;SC;SP1;PA;
//            [YP###;ZS###; { PU#,#;PD [#,# {,#,#}] | ,#,# }]
//   trailer  ESCE ESC%-12345X @PJL EOJ \r\n<space>
//
// Numbers: "%d" fields are signed 16-bit values written with as few digits as needed, "%03d"
// fields at least three digits. Row and column positions and raw counts are 16-bit values of
// the driver's 32-bit row and column; a negative number there stands for its unsigned 16-bit
// value. Segment counts are unsigned, below 10,000,000.
//
// Input comes in chunks; the parser looks ahead by a few bytes at most (the job name line is
// the longest look-ahead) and copies raw row data straight out of the chunk into the row.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "jobs/jobs.h"

namespace stamp::jobs {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxNameLine = 65536;  // bytes searched for the end of the job name line
constexpr size_t kMaxNumberText = 12;   // sign and digits; longer numbers are refused unread
constexpr int64_t kMaxSegmentCount = 9'999'999;

struct Failure {
  uint64_t offset;
  std::string message;
};

// A window onto the input: the whole input for bytes in memory, else a chunk buffer refilled
// from the source as the parser moves on.
class Input {
 public:
  explicit Input(std::span<const uint8_t> bytes) : data_(bytes.data()), end_(bytes.size()) {}
  Input(ByteSource& source, size_t chunkBytes)
      : source_(&source), chunk_(std::max<size_t>(chunkBytes, 1)) {}

  // True when at least n bytes follow the current position.
  bool Have(size_t n) {
    if (end_ - pos_ >= n) return true;
    if (source_ == nullptr || atEnd_) return false;
    Refill(n);
    return end_ - pos_ >= n;
  }
  int Peek(size_t i = 0) { return Have(i + 1) ? data_[pos_ + i] : -1; }
  uint8_t Take() { return data_[pos_++]; }  // only after Have(1)
  void Skip(size_t n) { pos_ += n; }        // only after Have(n)
  void Unskip(size_t n) { pos_ -= n; }      // only right after Skip(n), with no refill between
  uint64_t Offset() const { return base_ + pos_; }
  size_t Buffered() const { return end_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  bool ReadFailed() const { return readFailed_; }
  std::string ReadFailure() const { return source_ ? source_->Error() : std::string(); }

 private:
  void Refill(size_t n) {
    size_t kept = end_ - pos_;
    size_t want = std::max(chunk_, n);
    if (buffer_.size() < want) buffer_.resize(want);
    if (kept > 0 && pos_ > 0) std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    base_ += pos_;
    pos_ = 0;
    end_ = kept;
    data_ = buffer_.data();
    while (end_ < n) {
      std::ptrdiff_t got = source_->Read(buffer_.data() + end_, buffer_.size() - end_);
      if (got <= 0) {
        atEnd_ = true;
        readFailed_ = got < 0;
        return;
      }
      end_ += static_cast<size_t>(got);
    }
  }

  ByteSource* source_ = nullptr;
  size_t chunk_ = 0;
  std::vector<uint8_t> buffer_;
  const uint8_t* data_ = nullptr;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t base_ = 0;  // input offset of data_[0]
  bool atEnd_ = false;
  bool readFailed_ = false;
};

// A byte as an error message shows it.
std::string ByteText(int c) {
  if (c < 0) return "the end of the job";
  if (c == kEsc) return "ESC";
  if (c == '\r') return "'\\r'";
  if (c == '\n') return "'\\n'";
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(c & 0xFF));
  return text;
}

// The printable form of a command for messages: ESC stands for the escape byte.
std::string CommandText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    if (static_cast<uint8_t>(c) == kEsc) {
      text += "ESC";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  return text;
}

// A number as written, not yet checked: an optional sign and at most kMaxNumberText
// characters in all.
struct NumberText {
  uint64_t offset = 0;
  char text[kMaxNumberText];
  uint8_t size = 0;
  std::string_view View() const { return {text, size}; }
  std::string String() const { return std::string(View()); }
};

// True when text reads exactly as the driver's "%0<width>d" writes its value: no '+', a '-'
// only before a nonzero value, and leading zeros only as padding up to the width (the sign
// counts toward it). Decided from the text alone, with no formatting.
bool Canonical(std::string_view text, bool negative, int width) {
  if (text.empty() || text[0] == '+') return false;
  const size_t sign = text[0] == '-' ? 1 : 0;
  if (sign == 1 && !negative) return false;   // "-0", "-000"
  const size_t length = text.size() - sign;
  size_t zeros = 0;
  while (zeros + 1 < length && text[sign + zeros] == '0') ++zeros;
  const size_t natural = length - zeros;        // the value's own digits
  const size_t padded = size_t(std::max(width - int(sign), 0));
  return length == std::max(padded, natural) && (zeros == 0 || length <= padded);
}

// The levels of a ramp from first to last over count pixels (count >= 2), appended: the same
// levels as ExpandRamp, round(change * i / steps) with halves up, that is
// (2 change i + steps) / (2 steps). The division is a multiplication by the divisor's
// reciprocal, ceil(2^32 / divisor): exact while numerator times divisor stays below 2^32, which
// holds for every ramp the reader takes (a ramp changes at every pixel, so steps <= change <=
// 100, numerators below 2^15 and divisors at most 200).
struct RampReciprocals {
  uint32_t of[201] = {};
  constexpr RampReciprocals() {
    for (uint64_t d = 1; d <= 200; ++d) of[d] = uint32_t(((uint64_t(1) << 32) + d - 1) / d);
  }
};
constexpr RampReciprocals kRampReciprocals;

void AppendRamp(uint8_t first, uint8_t last, uint32_t count, std::vector<uint8_t>& out) {
  const uint32_t change = first < last ? last - first : first - last;
  const uint32_t steps = count - 1;
  if (steps > change || steps == 0) {   // not a ramp the reader takes: the plain way
    ExpandRamp(first, last, count, out);
    return;
  }
  const uint64_t reciprocal = kRampReciprocals.of[2 * steps];
  const size_t at = out.size();
  out.resize(at + count);
  uint8_t* dest = out.data() + at;
  uint32_t numerator = steps;
  const uint32_t stride = 2 * change;
  if (first < last) {
    for (uint32_t i = 0; i < count; ++i, numerator += stride)
      dest[i] = uint8_t(first + ((numerator * reciprocal) >> 32));
  } else {
    for (uint32_t i = 0; i < count; ++i, numerator += stride)
      dest[i] = uint8_t(first - ((numerator * reciprocal) >> 32));
  }
}

class Parser {
 public:
  Parser(Input& in, JobVisitor& visitor) : in_(in), visitor_(visitor) {}

  void Run() {
    ReadHeader();
    ReadRasterSetupStart();
    // "\033&y" then the value decides: 'P' opens the raster set-up, 'R' is the vector rate of a
    // job without raster.
    ExpectLiteral("\033&y", "raster power (ESC&y###P) or vector rate (ESC&y###R)");
    NumberText value = ReadNumberText();
    uint64_t letterOffset = in_.Offset();
    char letter = ReadLetter("'P' (raster power) or 'R' (vector rate) after ESC&y###");
    if (letter == 'P') {
      header_.hasRaster = true;
      header_.rasterPower = Number(value, 3, "raster power");
      ReadRasterSetupRest();
      visitor_.OnHeader(header_);
      ReadRows();
      vector_.endOfRaster = true;
      ExpectLiteral("\033&y", "vector rate (ESC&y###R)");
      value = ReadNumberText();
      ExpectByte('R', "'R' after the vector rate");
      vector_.rate = Number(value, 3, "vector rate");
    } else if (letter == 'R') {
      header_.hasRaster = false;
      visitor_.OnHeader(header_);
      vector_.rate = Number(value, 3, "vector rate");
    } else {
      Fail(letterOffset, "expected 'P' (raster power) or 'R' (vector rate) after ESC&y###, found " +
                             ByteText(letter));
    }
    ReadVectorSetup();
    ReadFigures();
    ExpectLiteral("\033E", "printer reset of the job trailer");
    ExpectLiteral("\033%-12345X", "PJL universal exit of the job trailer");
    ExpectLiteral("@PJL EOJ \r\n ", "PJL end of job");
    if (in_.Peek() >= 0) {
      Fail(in_.Offset(), "expected the end of the job after the trailer, found " + ByteText(in_.Peek()));
    }
    visitor_.OnEnd(in_.Offset());
  }

 private:
  [[noreturn]] void Fail(uint64_t offset, std::string message) {
    if (in_.ReadFailed()) throw Failure{in_.Offset() + in_.Buffered(), in_.ReadFailure()};
    throw Failure{offset, std::move(message)};
  }
  [[noreturn]] void FailHere(std::string_view expected) {
    Fail(in_.Offset(), "expected " + std::string(expected) + ", found " + ByteText(in_.Peek()));
  }

  // ---- Tokens ----

  // The messages of the checks below are only put together when a check fails.
  void ExpectLiteral(std::string_view bytes, std::string_view what) {
    for (char c : bytes) {
      if (in_.Peek() != static_cast<uint8_t>(c)) {
        Fail(in_.Offset(), "expected " + CommandText(bytes) + " (" + std::string(what) +
                               "), found " + ByteText(in_.Peek()));
      }
      in_.Take();
    }
  }
  void ExpectByte(char c, std::string_view what) {
    if (in_.Peek() != static_cast<uint8_t>(c)) FailHere(what);
    in_.Take();
  }
  bool LookingAt(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (in_.Peek(i) != static_cast<uint8_t>(bytes[i])) return false;
    }
    return true;
  }
  char ReadLetter(std::string_view what) {
    int c = in_.Peek();
    if (c < 'A' || c > 'Z') FailHere(what);
    in_.Take();
    return static_cast<char>(c);
  }

  // An optional sign and the digits after it.
  NumberText ReadNumberText() {
    NumberText number;
    number.offset = in_.Offset();
    int c = in_.Peek();
    if (c == '-' || c == '+') {
      number.text[number.size++] = static_cast<char>(in_.Take());
    }
    while ((c = in_.Peek()) >= '0' && c <= '9') {
      if (number.size >= kMaxNumberText) Fail(number.offset, "number too long");
      number.text[number.size++] = static_cast<char>(in_.Take());
    }
    return number;
  }

  // The value of a number that must read exactly as the driver's "%0<width>d" writes it.
  int64_t Number(const NumberText& number, int width, std::string_view what,
                 int64_t lo = INT16_MIN, int64_t hi = INT16_MAX) {
    const std::string_view t = number.View();
    size_t digits = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (t.size() == digits) Fail(number.offset, "expected a number (" + std::string(what) + ")");
    int64_t value = 0;
    for (size_t i = digits; i < t.size(); ++i) value = value * 10 + (t[i] - '0');
    if (t[0] == '-') value = -value;
    if (!Canonical(t, value < 0, width)) {
      char canonical[32];
      std::snprintf(canonical, sizeof canonical, "%0*lld", width, static_cast<long long>(value));
      Fail(number.offset, "the " + std::string(what) + " " + number.String() +
                              " is not written as the driver writes it (" + canonical + ")");
    }
    if (value < lo || value > hi) {
      Fail(number.offset, "the " + std::string(what) + " " + number.String() + " is outside " +
                              std::to_string(lo) + ".." + std::to_string(hi));
    }
    return value;
  }
  // A number followed by its letter, after a literal prefix.
  int64_t Command(std::string_view prefix, char letter, int width, std::string_view what) {
    if (!LookingAt(prefix))
      ExpectLiteral(prefix, std::string(what) + " (" + CommandText(prefix) +
                                (width == 3 ? "###" : "#") + letter + ")");
    in_.Skip(prefix.size());
    NumberText number = ReadNumberText();
    if (in_.Peek() != static_cast<uint8_t>(letter))
      FailHere(std::string("'") + letter + "' after the " + std::string(what));
    in_.Take();
    return Number(number, width, what);
  }
  // A 16-bit row, column or count: a negative value stands for its unsigned 16-bit value.
  int32_t Unsigned16(const NumberText& number, std::string_view what) {
    int64_t value = Number(number, 1, what);
    return static_cast<int32_t>(static_cast<uint16_t>(value));
  }

  // ---- Header and raster set-up ----

  void ReadHeader() {
    ExpectLiteral("\033%-12345X", "PJL universal exit language");
    ExpectLiteral("@PJL JOB NAME=", "PJL job line");
    size_t i = 0;
    for (;; ++i) {
      if (i >= kMaxNameLine) Fail(in_.Offset(), "the PJL job line has no end within " +
                                                    std::to_string(kMaxNameLine) + " bytes");
      int c = in_.Peek(i);
      if (c < 0) Fail(in_.Offset() + i, "expected ' \\r\\n' ending the PJL job line, found the end of the job");
      if (c == '\r' && in_.Peek(i + 1) == '\n') break;
    }
    if (i == 0 || in_.Peek(i - 1) != ' ') {
      Fail(in_.Offset() + i, "expected a space before the end of the PJL job line");
    }
    header_.jobName.assign(reinterpret_cast<const char*>(in_.Here()), i - 1);
    in_.Skip(i + 2);
    ExpectLiteral("\033E", "PCL reset");
    ExpectLiteral("@PJL ENTER LANGUAGE=PCL \r\n", "PJL enter language");
    header_.autoFocus = static_cast<int32_t>(Command("\033&y", 'A', 1, "auto focus"));
    ExpectLiteral("\033&l0U", "left offset registration");
    ExpectLiteral("\033&l0Z", "top offset registration");
    header_.unitsPerInch = static_cast<int32_t>(Command("\033&u", 'D', 1, "units per inch"));
  }

  void ReadRasterSetupStart() {
    ExpectLiteral("\033*p0X", "cursor to column 0");
    ExpectLiteral("\033*p0Y", "cursor to row 0");
    header_.rasterResolution = static_cast<int32_t>(Command("\033*t", 'R', 1, "raster resolution"));
    ExpectLiteral("\033*r0F", "raster presentation mode");
  }

  void ReadRasterSetupRest() {
    header_.rasterSpeed = static_cast<int32_t>(Command("\033&z", 'S', 3, "raster speed"));
    ExpectLiteral("\033*r", "raster height (ESC*r#T)");
    NumberText height = ReadNumberText();
    ExpectByte('T', "'T' after the raster height");
    header_.rasterHeight = static_cast<int32_t>(Number(height, 1, "raster height", 0, INT16_MAX));
    ExpectLiteral("\033*r", "raster width (ESC*r#S)");
    NumberText width = ReadNumberText();
    ExpectByte('S', "'S' after the raster width");
    header_.rasterWidth = static_cast<int32_t>(Number(width, 1, "raster width", 0, INT16_MAX));
    ExpectLiteral("\033*r1A", "start raster graphics");
    header_.compression = static_cast<int32_t>(Command("\033*b", 'M', 1, "compression mode"));
  }

  // ---- Raster rows ----

  void ReadRows() {
    const bool raw = header_.RawRows();
    bool rowOpen = false;
    bool spanOpen = false;   // a column position was read
    bool spanData = false;   // the open span has its data command (raw mode)
    int32_t lastRow = -1;
    auto finishRow = [&] {
      if (rowOpen) visitor_.OnRow(row_);
      rowOpen = false;
      spanOpen = false;
    };
    for (;;) {
      uint64_t at = in_.Offset();
      if (raw && spanOpen && !spanData && in_.Peek() == kEsc && !LookingAt("\033*b")) {
        FailHere("raw row data (ESC*b#W) after the column position");
      }
      if (in_.Peek() != kEsc || in_.Peek(1) != '*') {
        if (in_.Peek() == kEsc) {
          in_.Take();
          FailHere("'*' of a raster command (ESC*p#Y, ESC*p#X, ESC*b#W or ESC*rC)");
        }
        FailHere("a raster command (ESC*p#Y, ESC*p#X, ESC*b#W or ESC*rC)");
      }
      in_.Skip(2);
      int group = in_.Peek();
      if (group == 'r') {
        in_.Take();
        ExpectByte('C', "'C' of the end of raster (ESC*rC)");
        finishRow();
        return;
      }
      if (group != 'p' && group != 'b') {
        FailHere("a raster command (ESC*p#Y, ESC*p#X, ESC*b#W or ESC*rC) after ESC*");
      }
      in_.Take();
      if (group == 'b' && !raw && spanOpen && ReadPlainSegment(row_.spans.back())) continue;
      NumberText number = ReadNumberText();
      if (group == 'p') {
        char letter = ReadLetter("'X' or 'Y' after the position");
        if (letter == 'Y') {
          int32_t y = Unsigned16(number, "row");
          if (y <= lastRow) {
            Fail(number.offset, "row " + std::to_string(y) + " after row " + std::to_string(lastRow) +
                                    ": rows must increase");
          }
          if (y >= header_.rasterHeight) {
            Fail(number.offset, "row " + std::to_string(y) + " beyond the raster height " +
                                    std::to_string(header_.rasterHeight));
          }
          finishRow();
          rowOpen = true;
          lastRow = y;
          row_.row = y;
          row_.offset = at;
          RecycleSpans();
        } else if (letter == 'X') {
          if (!rowOpen) Fail(at, "column position before any row position (ESC*p#Y)");
          int32_t x = Unsigned16(number, "column");
          int32_t previousEnd = row_.spans.empty() ? 0 : row_.spans.back().End();
          if (x < previousEnd) {
            Fail(number.offset, "column " + std::to_string(x) + " overlaps the span before, which ends at " +
                                    std::to_string(previousEnd));
          }
          if (x > header_.rasterWidth) {
            Fail(number.offset, "column " + std::to_string(x) + " beyond the raster width " +
                                    std::to_string(header_.rasterWidth));
          }
          RasterSpan& span = NewSpan();
          span.column = x;
          spanOpen = true;
          spanData = false;
        } else {
          Fail(in_.Offset() - 1, "expected 'X' or 'Y' after the position, found " + ByteText(letter));
        }
        continue;
      }
      // group 'b': a data command.
      ExpectByte('W', "'W' after raster count");
      if (!spanOpen) Fail(at, "raster data before a column position (ESC*p#X)");
      if (raw) {
        if (spanData) Fail(at, "second raw data command for one span: expected a column position (ESC*p#X)");
        ReadRawSpan(number, row_.spans.back());
        spanData = true;
      } else {
        ReadSegment(number, row_.spans.back());
      }
    }
  }

  // Spans of the row before keep their buffers for the spans of the next rows.
  void RecycleSpans() {
    while (!row_.spans.empty()) {
      spare_.push_back(std::move(row_.spans.back()));
      row_.spans.pop_back();
    }
  }
  RasterSpan& NewSpan() {
    if (spare_.empty()) return row_.spans.emplace_back();
    RasterSpan& span = row_.spans.emplace_back(std::move(spare_.back()));
    spare_.pop_back();
    span.levels.clear();
    span.segments.clear();
    return span;
  }

  // A segment command as the driver writes it, after "ESC*b": its count (1 to 7 digits, no
  // sign, no leading zero), 'W', and level bytes that pass every check. Read straight from the
  // buffered bytes; anything else (a fault, bytes not yet buffered) is left untouched for the
  // careful reading, which says what is wrong.
  bool ReadPlainSegment(RasterSpan& span) {
    if (!ReadOnePlainSegment(span)) return false;
    // The segments after it, while they are as plain ("ESC*b" again), without going back to the
    // dispatch of raster commands; the first that is not is left there for it.
    while (in_.Buffered() >= 14) {
      const uint8_t* p = in_.Here();
      if (p[0] != kEsc || p[1] != '*' || p[2] != 'b') break;
      in_.Skip(3);
      if (!ReadOnePlainSegment(span)) {
        in_.Unskip(3);
        break;
      }
    }
    return true;
  }

  bool ReadOnePlainSegment(RasterSpan& span) {
    if (in_.Buffered() < 11 && !in_.Have(11)) return false;
    const uint8_t* p = in_.Here();
    if (p[0] < '1' || p[0] > '9') return false;
    uint32_t count = 0;
    size_t k = 0;
    while (k < 7 && p[k] >= '0' && p[k] <= '9') count = count * 10 + uint32_t(p[k++] - '0');
    if (p[k] != 'W') return false;
    if (int64_t(span.End()) + count > header_.rasterWidth) return false;
    const uint8_t first = p[k + 1];
    Segment segment;
    segment.count = count;
    if ((first & 0x80) == 0) {
      if (first > kMaxLevel) return false;
      segment.first = segment.last = first;
      span.levels.insert(span.levels.end(), count, first);
      in_.Skip(k + 2);
    } else {
      const uint8_t from = uint8_t(first & 0x7F), to = p[k + 2];
      if (from > kMaxLevel || to > kMaxLevel || to == from || count < 2) return false;
      if (uint32_t(std::abs(int(to) - int(from))) < count - 1) return false;
      segment.first = from;
      segment.last = to;
      segment.kind = to > from ? SegmentKind::Rising : SegmentKind::Falling;
      AppendRamp(from, to, count, span.levels);
      in_.Skip(k + 3);
    }
    span.segments.push_back(segment);
    return true;
  }

  void ReadRawSpan(const NumberText& number, RasterSpan& span) {
    int32_t count = Unsigned16(number, "raw count");
    if (span.column + count > header_.rasterWidth) {
      Fail(number.offset, "span of " + std::to_string(count) + " pixels at column " +
                              std::to_string(span.column) + " passes the raster width " +
                              std::to_string(header_.rasterWidth));
    }
    span.levels.resize(static_cast<size_t>(count));
    size_t done = 0;
    while (done < span.levels.size()) {
      if (!in_.Have(1)) {
        Fail(in_.Offset(), "raw row data of " + std::to_string(count) + " bytes cut short after " +
                               std::to_string(done) + ": found the end of the job");
      }
      size_t n = std::min(in_.Buffered(), span.levels.size() - done);
      const uint8_t* bytes = in_.Here();
      for (size_t i = 0; i < n; ++i) {
        if (bytes[i] > kMaxLevel) {
          Fail(in_.Offset() + i, "level " + std::to_string(bytes[i]) + " above " + std::to_string(kMaxLevel) +
                                     " in raw row data");
        }
      }
      std::memcpy(span.levels.data() + done, bytes, n);
      in_.Skip(n);
      done += n;
    }
  }

  uint8_t ReadLevelByte(std::string_view what) {
    int c = in_.Peek();
    if (c < 0) FailHere(what);
    in_.Take();
    return static_cast<uint8_t>(c);
  }
  void CheckLevel(uint8_t level, uint64_t offset) {
    if (level > kMaxLevel) {
      Fail(offset, "level " + std::to_string(level) + " above " + std::to_string(kMaxLevel) +
                       " in a segment");
    }
  }

  void ReadSegment(const NumberText& number, RasterSpan& span) {
    int64_t count = Number(number, 1, "segment count", 0, kMaxSegmentCount);
    if (count == 0) Fail(number.offset, "segment of 0 pixels");
    int64_t end = static_cast<int64_t>(span.End()) + count;
    if (end > header_.rasterWidth) {
      Fail(number.offset, "segment of " + std::to_string(count) + " pixels at column " +
                              std::to_string(span.End()) + " passes the raster width " +
                              std::to_string(header_.rasterWidth));
    }
    Segment segment;
    segment.count = static_cast<uint32_t>(count);
    uint64_t firstOffset = in_.Offset();
    uint8_t first = ReadLevelByte("the segment's level byte");
    if ((first & 0x80) == 0) {
      CheckLevel(first, firstOffset);
      segment.first = segment.last = first;
      segment.kind = SegmentKind::Flat;
      span.levels.insert(span.levels.end(), segment.count, first);
    } else {
      segment.first = static_cast<uint8_t>(first & 0x7F);
      CheckLevel(segment.first, firstOffset);
      uint64_t lastOffset = in_.Offset();
      segment.last = ReadLevelByte("the ramp's last level byte");
      if (segment.last & 0x80) Fail(lastOffset, "ramp's last level byte has bit 7 set");
      CheckLevel(segment.last, lastOffset);
      if (segment.last == segment.first) Fail(lastOffset, "ramp with equal end levels");
      if (count < 2) Fail(number.offset, "ramp of 1 pixel");
      // Each pixel of a ramp differs from the one before it, so its ends are at least count - 1
      // levels apart.
      int change = std::abs(static_cast<int>(segment.last) - static_cast<int>(segment.first));
      if (change < count - 1) {
        Fail(number.offset, "ramp of " + std::to_string(count) + " pixels from level " +
                                std::to_string(segment.first) + " to " + std::to_string(segment.last) +
                                " cannot change at every pixel");
      }
      segment.kind = segment.last > segment.first ? SegmentKind::Rising : SegmentKind::Falling;
      AppendRamp(segment.first, segment.last, segment.count, span.levels);
    }
    span.segments.push_back(segment);
  }

  // ---- Vector part ----

  void ReadVectorSetup() {
    ExpectLiteral("\033%1B", "enter HP-GL/2");
    ExpectLiteral("IN;YP", "HP-GL/2 initialise and vector power (IN;YP###;)");
    NumberText power = ReadNumberText();
    vector_.power = static_cast<int32_t>(Number(power, 3, "vector power"));
    ExpectLiteral(";ZS", "vector speed (;ZS###;)");
    NumberText speed = ReadNumberText();
    vector_.speed = static_cast<int32_t>(Number(speed, 3, "vector speed"));
    ExpectByte(';', "';' after the vector speed");
    ExpectLiteral("IP0,0,", "scaling points (IP0,0,#,#;)");
    NumberText width = ReadNumberText();
    vector_.pageWidth = static_cast<int32_t>(Number(width, 1, "page width in IP"));
    ExpectByte(',', "',' and the page height after the page width in IP");
    NumberText height = ReadNumberText();
    vector_.pageHeight = static_cast<int32_t>(Number(height, 1, "page height in IP"));
    ExpectLiteral(";SC;SP1;PA;", "scaling off, pen 1, plot absolute");
    if (LookingAt("YP")) {
      in_.Skip(2);
      NumberText cutPower = ReadNumberText();
      vector_.cutPower = static_cast<int32_t>(Number(cutPower, 3, "cut power"));
      ExpectLiteral(";ZS", "cut speed (;ZS###;)");
      NumberText cutSpeed = ReadNumberText();
      vector_.cutSpeed = static_cast<int32_t>(Number(cutSpeed, 3, "cut speed"));
      ExpectByte(';', "';' after the cut speed");
      vector_.cutsAnnounced = true;
    } else if (in_.Peek() != kEsc) {
      FailHere("the cut power and speed (YP###;ZS###;) or the job trailer");
    }
    visitor_.OnVectorSetup(vector_);
  }

  Point ReadPair() {
    NumberText x = ReadNumberText();
    Point p;
    p.x = static_cast<int32_t>(Number(x, 1, "x coordinate"));
    ExpectByte(',', "',' and the y coordinate after the x coordinate");
    NumberText y = ReadNumberText();
    p.y = static_cast<int32_t>(Number(y, 1, "y coordinate"));
    return p;
  }

  void ReadFigures() {
    if (!vector_.cutsAnnounced) return;
    Figure figure;
    bool open = false;
    bool penJustDown = false;
    for (;;) {
      int c = in_.Peek();
      if (c == kEsc || c < 0) break;
      if (LookingAt("PU")) {
        if (open) visitor_.OnFigure(figure);
        figure.offset = in_.Offset();
        figure.points.clear();
        in_.Skip(2);
        figure.points.push_back(ReadPair());
        ExpectLiteral(";PD", "';PD' after the pen-up move");
        open = true;
        penJustDown = true;
        continue;
      }
      if (!open) FailHere("a pen-up move (PU#,#;PD) or the job trailer");
      if (penJustDown) {
        if (c != '-' && (c < '0' || c > '9')) {
          FailHere("a coordinate pair right after PD, a pen-up move (PU) or the job trailer");
        }
      } else {
        if (c != ',') FailHere("',' and the next coordinate pair, a pen-up move (PU) or the job trailer");
        in_.Take();
      }
      figure.points.push_back(ReadPair());
      penJustDown = false;
    }
    if (open) visitor_.OnFigure(figure);
  }

  Input& in_;
  JobVisitor& visitor_;
  JobHeader header_;
  VectorSetup vector_;
  RasterRow row_;
  std::vector<RasterSpan> spare_;
};

bool Read(Input& in, JobVisitor& visitor, ReadError& error) {
  error = ReadError{};
  try {
    Parser parser(in, visitor);
    parser.Run();
    return true;
  } catch (const Failure& failure) {
    error.offset = failure.offset;
    error.message = failure.message;
    return false;
  }
}

}  // namespace

bool ReadJob(std::span<const uint8_t> bytes, JobVisitor& visitor, ReadError& error) {
  Input in(bytes);
  return Read(in, visitor, error);
}

bool ReadJob(ByteSource& source, JobVisitor& visitor, ReadError& error, size_t chunkBytes) {
  Input in(source, chunkBytes);
  return Read(in, visitor, error);
}

bool ReadJobFile(const std::string& path, JobVisitor& visitor, ReadError& error) {
  FileSource file(path);
  if (!file.IsOpen()) {
    error = ReadError{std::nullopt, file.Error()};
    return false;
  }
  return ReadJob(file, visitor, error);
}

}  // namespace stamp::jobs
