// Fuzz target of the job reader. Besides finding crashes it checks the reader against itself:
// the same bytes read from memory and streamed through a small chunk buffer must give the same
// verdict, the same offset and the same model, and both listings must run over whatever reads.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "jobs/jobs.h"

namespace {

constexpr size_t kMaxInput = size_t{1} << 20;

// Takes the listings' text and drops it: rows of a segment-encoded job expand a hundredfold.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class Chunks : public stamp::jobs::ByteSource {
 public:
  Chunks(const uint8_t* data, size_t size, size_t step) : data_(data), size_(size), step_(step) {}
  std::ptrdiff_t Read(uint8_t* buffer, size_t capacity) override {
    size_t n = size_ - at_;
    if (n > capacity) n = capacity;
    if (n > step_) n = step_;
    if (n > 0) std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t step_;
  size_t at_ = 0;
};

bool SameRows(const stamp::jobs::Job& a, const stamp::jobs::Job& b) {
  if (a.rows.size() != b.rows.size()) return false;
  for (size_t i = 0; i < a.rows.size(); ++i) {
    if (a.rows[i].row != b.rows[i].row || a.rows[i].spans.size() != b.rows[i].spans.size()) return false;
    for (size_t s = 0; s < a.rows[i].spans.size(); ++s) {
      if (a.rows[i].spans[s].column != b.rows[i].spans[s].column) return false;
      if (a.rows[i].spans[s].levels != b.rows[i].spans[s].levels) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  using namespace stamp::jobs;
  std::span<const uint8_t> bytes(data, size);

  Job whole;
  ReadError wholeError;
  const bool wholeOk = LoadJob(bytes, whole, wholeError, true);

  Chunks chunks(data, size, 1 + size % 7);
  Job streamed;
  JobModelBuilder builder(streamed, true);
  ReadError streamedError;
  const bool streamedOk = ReadJob(chunks, builder, streamedError, 5);

  if (wholeOk != streamedOk || wholeError.offset != streamedError.offset ||
      wholeError.message != streamedError.message || !SameRows(whole, streamed) ||
      whole.figures.size() != streamed.figures.size() || whole.header.jobName != streamed.header.jobName) {
    __builtin_trap();
  }
  if (wholeOk && whole.size != size) __builtin_trap();

  Discard discard;
  std::ostream sink(&discard);
  TextListing text(sink, ListingOptions{true});
  ReadError ignored;
  ReadJob(bytes, text, ignored);
  JsonListing json(sink, ListingOptions{true});
  json.AddEstimate(EstimateModel{});
  ReadJob(bytes, json, ignored);
  // The word cover of the fine-feature finder must find what its reference finds.
  FineLimits limits;
  limits.minStanding = 3 + static_cast<int32_t>(size % 5);
  limits.minGap = 2 + static_cast<int32_t>(size % 67);
  FineLimits reference = limits;
  reference.reference = true;
  FineFeatureFinder fast(limits), slow(reference);
  ReadJob(bytes, fast, ignored);
  ReadJob(bytes, slow, ignored);
  const std::vector<FineSpot> a = fast.Spots(1), b = slow.Spots(1);
  if (a.size() != b.size()) __builtin_trap();
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].pixels != b[i].pixels || a[i].left != b[i].left || a[i].top != b[i].top) __builtin_trap();
  return 0;
}
