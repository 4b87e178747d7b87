// The proof page's data and server: the job's listing and preview, and a watchdog that ends the
// proof when its page is gone.
#include "app/proof_page.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "jobs/jobs.h"

namespace stamp::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty file is a success with an empty text: inserting nothing sets the fail bit of the string
// stream, not of the file, and only the file's bad bit is tested at the end.
bool ReadWhole(const fs::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *out = text.str();
  return !in.bad();
}

// Width and height from a PNG's IHDR; false when the bytes are no PNG.
bool PngSize(const std::string& png, uint32_t* width, uint32_t* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes are the 8 of the signature, the chunk's length and type at 8 and 12, the width at 16
  // and the height at 20, so the reads below stay within the string.
  if (png.size() < 24 || png.compare(0, 8, reinterpret_cast<const char*>(kSignature), 8) != 0 ||
      png.compare(12, 4, "IHDR") != 0)
    return false;
  // Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its
  // sign over the higher bits. The bytes 00 00 02 58 give 600.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

PageResponse Content(std::string body, const char* type) {
  PageResponse r;
  r.contentType = type;
  r.body = std::move(body);
  return r;
}

// blob: is allowed for pictures because an img element cannot send the session header that the
// preview route asks for; the script has to fetch the picture and show it from a blob URL.
constexpr const char* kProofPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

// Stops at the first file it cannot read. Those before it are already stored, so files is complete
// only when the result is true.
bool LoadProofFiles(const std::string& dir, ProofFiles* files, std::string* error) {
  const struct {
    const char* name;
    std::string* text;
  } wanted[] = {{"proof.html", &files->page}, {"proof.css", &files->style}, {"proof.js", &files->script}};
  for (const auto& w : wanted) {
    if (!ReadWhole(fs::path(dir) / w.name, w.text)) {
      *error = "cannot read the proof page file " + (fs::path(dir) / w.name).string();
      return false;
    }
  }
  return true;
}

// Works in a fixed order: listing, picture, picture size, then the joined document. proof->png is
// filled before the last checks and proof->json at the very end, so a false result can leave proof
// half filled.
bool LoadProof(const std::string& jobPath, Proof* proof, std::string* error,
               const jobs::EstimateModel* estimate) {
  // The listing, built as `stamp inspect --json` builds it.
  std::ostringstream listing;
  jobs::JsonListing visitor(listing, jobs::ListingOptions{});
  if (estimate != nullptr) visitor.AddEstimate(*estimate);
  jobs::ReadError readError;
  if (!jobs::ReadJobFile(jobPath, visitor, readError)) {
    *error = jobPath + ": " + readError.Text();
    return false;
  }
  // The last argument turns exceptions off: text that does not parse comes back as a discarded
  // value, which the next test catches.
  json document = json::parse(listing.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    *error = jobPath + ": the job's listing is not a JSON document";
    return false;
  }

  // The preview, drawn into a folder of our own and read back.
  std::string folder = (fs::temp_directory_path() / "stamp-proof-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, hence the writable data(), and makes the
  // folder accessible to its owner alone.
  if (::mkdtemp(folder.data()) == nullptr) {
    *error = "cannot make a temporary folder for the preview picture";
    return false;
  }
  const fs::path png = fs::path(folder) / "preview.png";
  jobs::FileSource source(jobPath);
  jobs::PreviewOptions options;
  bool pictureFault = false;
  // WritePreview runs only on an open source. A source that did not open reports its own error
  // below, and a picture fault is reported without the job's path in front.
  bool ok = source.IsOpen() && jobs::WritePreview(source, png.string(), options, readError, pictureFault);
  if (!source.IsOpen()) *error = jobPath + ": " + source.Error();
  else if (!ok) *error = pictureFault ? readError.Text() : jobPath + ": " + readError.Text();
  if (ok && !ReadWhole(png, &proof->png)) {
    *error = "cannot read the preview picture back";
    ok = false;
  }
  // Removed before the failure return, so both outcomes clean up; the picture is in memory by now.
  // The error code overload keeps a failed removal from throwing or spoiling a good proof.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (!ok) return false;

  uint32_t width = 0, height = 0;
  if (!PngSize(proof->png, &width, &height)) {
    *error = "the preview picture is not a PNG";
    return false;
  }
  const json& vector = document["vector"];
  const int32_t pageWidth = vector.value("page_width", 0), pageHeight = vector.value("page_height", 0);
  // Must use the same fitPixels that WritePreview was given, or positions drawn over the picture
  // would drift from it. With a scale of 4, the unit (400, 200) lies at pixel (100, 50).
  const int32_t scale = jobs::FitScale(pageWidth, pageHeight, options.fitPixels);
  // Where the page's unit (x, y) is in the picture: (origin_x + x / scale, origin_y + y / scale).
  document["picture"] = {{"width", width}, {"height", height}, {"scale", scale}, {"origin_x", 0}, {"origin_y", 0}};
  // With the replace handler, invalid UTF-8 in a string becomes a replacement character, where the
  // default handler would throw.
  proof->json = document.dump(-1, ' ', false, json::error_handler_t::replace);
  return true;
}

ProofServer::ProofServer(Proof proof, ProofFiles files, ProofServerOptions options)
    : proof_(std::move(proof)),
      files_(std::move(files)),
      options_(options),
      pages_({{"/", "GET", false},
              {"/proof.css", "GET", false},
              {"/proof.js", "GET", false},
              {"/api/job", "GET", true},
              {"/api/preview.png", "GET", true},
              {"/api/heartbeat", "POST", true},
              {"/api/close", "POST", true}},
             [this](const PageRequest& r) { return Handle(r); }, options.limits) {}

// mutex_ and changed_ are declared after pages_ and so are destroyed before it, while Handle uses
// both. The server is therefore stopped here, ahead of the members' destruction.
ProofServer::~ProofServer() { Stop(); }

bool ProofServer::Start(std::string* error) {
  {
    // The times are set before the first request can arrive; from a zero started_, Wait could see
    // the idle time as long past. The lock ends with this block, so a handler need not wait for
    // pages_.Start to return.
    std::lock_guard lock(mutex_);
    started_ = lastRequest_ = Clock::now();
  }
  return pages_.Start(options_.port, error);
}

void ProofServer::Stop() { pages_.Stop(); }

PageResponse ProofServer::Handle(const PageRequest& request) {
  // The page and its two files are answered without touching the watchdog's state: loading them
  // alone does not set pageSeen_, and the idle time keeps running until the first credentialed
  // request.
  if (request.path == "/") {
    PageResponse page = Content(files_.page, "text/html; charset=utf-8");
    page.headers.emplace_back("Content-Security-Policy", kProofPolicy);
    return page;
  }
  if (request.path == "/proof.css") return Content(files_.style, "text/css; charset=utf-8");
  if (request.path == "/proof.js") return Content(files_.script, "text/javascript; charset=utf-8");
  // The rest carries the credential: it is the page.
  std::lock_guard lock(mutex_);
  // Closing only starts the grace period, because a reload also sends it. If the page closes at 0
  // s and asks for /api/job at 1 s, closing_ is cleared below and the 3 s default never runs out.
  if (request.path == "/api/close") {
    closing_ = true;
    closeAt_ = Clock::now();
    changed_.notify_all();
    PageResponse gone;
    gone.status = 204;
    return gone;
  }
  pageSeen_ = true;
  closing_ = false;
  lastRequest_ = Clock::now();
  changed_.notify_all();
  if (request.path == "/api/job") return Content(proof_.json, "application/json");
  if (request.path == "/api/preview.png") return Content(proof_.png, "image/png");
  return Content("{}", "application/json");   // heartbeat
}

// Returns on whichever limit passes first, and leaves the server running for the caller to stop.
// With the defaults, a page whose last request came at 10:00:00 and that never closed ends the
// wait at about 10:02:30.
void ProofServer::Wait() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto now = Clock::now();
    if (closing_ && now - closeAt_ >= options_.closeGrace) return;
    if (pageSeen_ && now - lastRequest_ >= options_.pageTimeout) return;
    if (!pageSeen_ && now - started_ >= options_.idleTimeout) return;
    // Gives up the mutex while waiting, so that Handle can run. The 100 ms limit is what notices a
    // timeout, since silence notifies no one.
    changed_.wait_for(lock, std::chrono::milliseconds(100));
  }
}

}  // namespace stamp::app
