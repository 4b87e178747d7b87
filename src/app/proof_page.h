// The proof of a job as a local web page: the job's preview picture, zoomable and pannable, its
// cuts stepped through in their cutting order, and the estimate of its time when the job's
// listing has one. Served by the page server (app/page_server.h) the same way as the setup
// dialog: loopback only, a one-time code per link, the session credential in a header, the same
// limits. The routes:
//
//   GET  /?code=C, /proof.css, /proof.js   the page and its files (no secret in them)
//   POST /api/session                      {code} -> {session}
//   GET  /api/job                          the job's listing (as `stamp inspect --json`) with
//                                          "picture": {width, height, scale, origin_x, origin_y}
//   GET  /api/preview.png                  the preview picture
//   POST /api/heartbeat                    the page is still open
//   POST /api/close                        the page goes away (pagehide)
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "jobs/jobs.h"

#include "app/page_server.h"

namespace stamp::app {

struct ProofFiles {
  std::string page;     // proof.html
  std::string style;    // proof.css
  std::string script;   // proof.js
};
bool LoadProofFiles(const std::string& dir, ProofFiles* files, std::string* error);

// What the page shows of a job.
struct Proof {
  std::string json;   // the listing with "picture"
  std::string png;    // the preview picture
};

// Reads the job, draws its preview (in a private temporary folder, removed again) and builds
// its document, with the job's time estimate under `estimate` when one is given. False with a
// one-line reason when the job cannot be read or drawn.
bool LoadProof(const std::string& jobPath, Proof* proof, std::string* error,
               const jobs::EstimateModel* estimate = nullptr);

struct ProofServerOptions {
  int port = 0;
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(30)};   // no page opened
  std::chrono::milliseconds pageTimeout{std::chrono::seconds(150)};  // an opened page fell silent
  std::chrono::milliseconds closeGrace{std::chrono::seconds(3)};     // pagehide, then nothing
  PageServerLimits limits;
};

class ProofServer {
 public:
  ProofServer(Proof proof, ProofFiles files, ProofServerOptions options = {});
  ~ProofServer();
  bool Start(std::string* error);
  void Stop();
  // Blocks until the page went away (closed and not back within the grace, or silent), or no
  // page came within the idle time.
  void Wait();
  int port() const { return pages_.port(); }
  std::string NewUrl() { return pages_.NewUrl(); }
  PageServer& pages() { return pages_; }

 private:
  using Clock = std::chrono::steady_clock;
  PageResponse Handle(const PageRequest& request);

  Proof proof_;
  ProofFiles files_;
  ProofServerOptions options_;
  PageServer pages_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pageSeen_ = false;
  bool closing_ = false;
  Clock::time_point started_;
  Clock::time_point lastRequest_;
  Clock::time_point closeAt_;
};

}  // namespace stamp::app
