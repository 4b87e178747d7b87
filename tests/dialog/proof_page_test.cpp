// The proof page's data and server: the job's listing and picture as the page gets them, bad
// jobs refused with a one-line reason and nothing left behind, and the server's routes.
#include "app/proof_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "jobs/jobs.h"
#include "jobs/run_stamp.h"
#include "raw_client.h"

namespace stamp::test {
namespace {

using jobs::test::Stamp;
using jobs::test::TempDir;
using nlohmann::json;

// Reads in binary, so job and PNG bytes come back unchanged. A file that cannot be opened gives an
// empty string and no error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets TMPDIR for the life of the object.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::string& dir) {
    // Copied into a string at once, since the pointer from getenv may not survive the setenv that
    // follows.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (old_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  // Empty when TMPDIR was unset or empty; the destructor then unsets the variable.
  std::string old_;
};

class ProofTest : public ::testing::Test {
 protected:
  // Prints a fresh job into the test's own folder. A failed assertion here keeps the test body
  // from running, so the tests can rely on the job being there.
  void SetUp() override {
    const std::string page = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/c_open_lines.svg";
    profile = dir.Write("win.ini", "");
    job = dir.Path("lines.prn");
    const auto made = Stamp(dir, "--profile " + profile + " print " + page + " --cuts all --cut 2 -o " + job);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  TempDir dir;
  std::string profile;
  std::string job;
};

TEST_F(ProofTest, HoldsTheListingAndThePreviewOfTheJob) {
  app::Proof proof;
  std::string error;
  ASSERT_TRUE(app::LoadProof(job, &proof, &error)) << error;
  // Both listings are compared as parsed values, so spacing and key order do not matter.
  const json document = json::parse(proof.json);
  const auto listed = Stamp(dir, "inspect --json " + job);
  ASSERT_EQ(listed.status, 0);
  const json inspect = json::parse(listed.out);
  // The listing is `stamp inspect --json`'s, figures and all, with the picture's geometry.
  for (const char* key : {"header", "raster", "vector", "figures", "size"}) EXPECT_EQ(document[key], inspect[key]) << key;
  // Two empty lists would also compare equal above; this makes sure that there were figures to
  // compare.
  ASSERT_GE(document["figures"].size(), 3u);
  // The picture is `stamp preview --plain`'s, and a job unit (x, y) is its pixel (x / scale, y / scale).
  const auto drawn = Stamp(dir, "preview --plain " + job + " -o " + dir.Path("p.png"));
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(proof.png, Slurp(dir.Path("p.png")));
  const json& picture = document["picture"];
  const int32_t pageWidth = inspect["vector"]["page_width"], pageHeight = inspect["vector"]["page_height"];
  // The preview command was given no size, so the scale is worked out from the default fitPixels.
  const int32_t scale = jobs::FitScale(pageWidth, pageHeight, jobs::PreviewOptions{}.fitPixels);
  EXPECT_EQ(picture["scale"], scale);
  // Rounds up so that a partly filled last pixel still counts: at scale 4 a width of 1001 gives
  // 1004 / 4 = 251 pixels, where plain division would give 250 and lose the last unit.
  EXPECT_EQ(picture["width"], (pageWidth + scale - 1) / scale);
  EXPECT_EQ(picture["height"], (pageHeight + scale - 1) / scale);
  EXPECT_EQ(picture["origin_x"], 0);
  EXPECT_EQ(picture["origin_y"], 0);
}

TEST_F(ProofTest, BadJobsAreRefusedAndLeaveNothingBehind) {
  const std::string bytes = Slurp(job);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", dir.Path("nothing.prn")},
      {"cut short", dir.Write("short.prn", bytes.substr(0, bytes.size() / 2))},
      {"not a job", dir.Write("page.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>")},
      {"empty", dir.Write("empty.prn", "")},
      {"a folder", dir.Path("")},
  };
  // The bad files lie beside this folder, not in it, and TMPDIR points here only once they and the
  // job are written. Whatever turns up inside was therefore left by LoadProof.
  const std::string temp = dir.Path("tmp");
  std::filesystem::create_directory(temp);
  ScopedTmpDir scoped(temp);
  for (const auto& c : cases) {
    // Fresh for each case, so an earlier case's reason cannot pass for this one's.
    app::Proof proof;
    std::string error;
    EXPECT_FALSE(app::LoadProof(c.path, &proof, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(std::filesystem::is_empty(temp)) << c.name;
  }
  // The good job still loads with the same TMPDIR, so the refusals above do not come from the
  // changed folder, and success has to clean up too.
  app::Proof proof;
  std::string error;
  ASSERT_TRUE(app::LoadProof(job, &proof, &error)) << error;
  EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(ProofTest, ServerGivesThePageItsDataAndEndsWhenThePageGoes) {
  app::Proof proof;
  std::string error;
  ASSERT_TRUE(app::LoadProof(job, &proof, &error)) << error;
  // Copied before the proof is moved into the server.
  const std::string expectedJson = proof.json, expectedPng = proof.png;
  app::ProofServerOptions options;
  options.closeGrace = std::chrono::milliseconds(100);
  app::ProofServer server(std::move(proof), app::ProofFiles{"<html>proof</html>", "css", "js"}, options);
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const std::string session = std::string(app::kSessionHeader) + ": " + server.pages().credential() + "\r\n";
  // Extra headers must bring their own line end, because the blank line that closes the head
  // follows them directly.
  auto get = [&](const std::string& path, const std::string& headers) {
    return Exchange(server.port(), "GET " + path + " HTTP/1.1\r\n" + host + headers + "\r\n");
  };
  EXPECT_EQ(get("/", "").body, "<html>proof</html>");
  EXPECT_EQ(get("/api/job", "").status, 403);
  EXPECT_EQ(get("/api/preview.png", "").status, 403);
  const Reply data = get("/api/job", session);
  EXPECT_EQ(data.status, 200);
  EXPECT_EQ(data.body, expectedJson);
  const Reply png = get("/api/preview.png", session);
  EXPECT_EQ(png.status, 200);
  EXPECT_NE(png.head.find("Content-Type: image/png"), std::string::npos);
  EXPECT_EQ(png.body, expectedPng);
  // Wait blocks, so it runs on its own thread while this one sends the close request.
  std::thread waiter([&] { server.Wait(); });
  // This must not be an ASSERT: returning before the join would destroy a running thread object
  // and terminate the whole test program.
  EXPECT_EQ(Exchange(server.port(), "POST /api/close HTTP/1.1\r\n" + host + session + "Content-Length: 0\r\n\r\n").status, 204);
  waiter.join();   // returns once the grace has passed
  server.Stop();
}

}  // namespace
}  // namespace stamp::test
