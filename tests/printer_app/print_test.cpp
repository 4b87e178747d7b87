// Documents printed through the printer application reach the engraver's socket as exactly the
// bytes `stamp print` makes of the same file with the same settings; documents that cannot be
// printed fail their job with a clear message and the server goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "printer_app/printer_app_fixture.h"
#include "support/bitmap_image.h"

namespace stamp::printer_app::test {
namespace {

const std::string kPages = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/";

class PrintingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveProgram("ipptool")) return;
    dir_ = new TempDir;
    listener_ = new Listener;
    // The engraver's own settings (port "desk") and a preset "deep" beside them, as a person
    // would write them into the profile.
    std::ofstream(dir_->Path("win.ini"))
        << "[Tessan Stamp,desk]\nPieceWidth=800\nPieceLength=500\nRasterPower=80\nPresets=deep\n\n"
           "[Tessan Stamp:deep,desk]\nPieceWidth=800\nPieceLength=500\nRasterPower=95\nRasterSpeed=30\n";
    app_ = new PrinterApp(*dir_, {{"desk", listener_->port()}});
  }
  static void TearDownTestSuite() {
    delete app_;
    delete listener_;
    delete dir_;
    app_ = nullptr;
    listener_ = nullptr;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!HaveProgram("ipptool")) GTEST_SKIP() << "ipptool (Debian cups-ipp-utils) is not installed";
    ASSERT_TRUE(app_->ready()) << "the printer application did not start:\n" << app_->Log();
  }

  // Prints and returns what the engraver's socket received, or fails the test.
  std::optional<std::string> PrintAndReceive(const std::string& file, const std::string& format,
                                             const std::vector<std::string>& attributes) {
    const Submitted job = PrintJob(*dir_, app_->Uri("desk"), file, format,
                                   std::filesystem::path(file).filename().string(), attributes);
    EXPECT_GT(job.jobId, 0) << job.output;
    if (job.jobId <= 0) return std::nullopt;
    const JobState state = WaitForJob(*dir_, app_->Uri("desk"), job.jobId);
    EXPECT_EQ(state.state, "completed") << state.message << "\n" << app_->Log();
    if (state.state != "completed") return std::nullopt;
    return listener_->Next();
  }

  static TempDir* dir_;
  static Listener* listener_;
  static PrinterApp* app_;
};

TempDir* PrintingTest::dir_ = nullptr;
Listener* PrintingTest::listener_ = nullptr;
PrinterApp* PrintingTest::app_ = nullptr;

struct SameAsStampPrint {
  const char* page;          // in tests/data/pages, or a file the test makes
  const char* format;
  std::vector<std::string> attributes;
  const char* stampOptions;
};

TEST_F(PrintingTest, DocumentsGiveTheBytesOfStampPrintWithThePrintersSettings) {
  // A PNG page: a black disc-like block and a frame, drawn in a one-bit bitmap.
  stamp::test::TestBitmap picture(240, 120);
  for (int y = 20; y < 100; ++y)
    for (int x = 30; x < 210; ++x) picture.Set(x, y, !((x - 120) * (x - 120) / 4 + (y - 60) * (y - 60) < 1200));
  const std::string png = dir_->Path("disc.png");
  ASSERT_TRUE(stamp::test::WritePng(picture.bitmap(), png));

  const SameAsStampPrint cases[] = {
      {"a_rect_text.svg", "image/svg+xml", {"integer stamp-fence-margin 200"}, "--fence 2"},
      {"c_open_lines.svg", "application/octet-stream",
       {"integer stamp-fence-margin 100", "boolean stamp-mirror true"}, "--fence 1 --mirror"},
      {"e_fills_dash.svg", "image/svg+xml",
       {"integer stamp-fence-margin 150", "integer stamp-cut-margin 300", "keyword stamp-cuts all"},
       "--fence 1.5 --cut 3 --cuts all"},
      {"a_rect_text.svg", "image/svg+xml", {"integer stamp-fence-margin 200", "integer stamp-resolution 600"},
       "--fence 2 --set PrintQuality=605"},
      {"a_rect_text.svg", "image/svg+xml",
       {"integer stamp-fence-margin 200", "resolution printer-resolution 350dpi"},
       "--fence 2 --set PrintQuality=345"},
      {"a_rect_text.svg", "image/svg+xml", {"integer stamp-fence-margin 200", "keyword media iso_a5_148x210mm"},
       "--fence 2 --set PieceWidth=1480 --set PieceLength=2100"},
      {"a_rect_text.svg", "image/svg+xml",
       {"integer stamp-fence-margin 200",
        "collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 7400 "
        "MEMBER integer y-dimension 10500 } }"},
       "--fence 2 --set PieceWidth=740 --set PieceLength=1050"},
      {"a_rect_text.svg", "image/svg+xml", {"integer stamp-fence-margin 200", "name stamp-preset deep"},
       "--fence 2 --preset deep"},
      // A margin of 0 is none: what the printing defaults page stores for an emptied field.
      {"e_fills_dash.svg", "image/svg+xml", {"integer stamp-fence-margin 150", "integer stamp-cut-margin 0"},
       "--fence 1.5"},
      {"disc.png", "image/png", {"integer stamp-fence-margin 100"}, "--fence 1"},
  };
  std::map<std::string, std::string> made;
  for (const SameAsStampPrint& c : cases) {
    const std::string page = std::string(c.page) == "disc.png" ? png : kPages + c.page;
    SCOPED_TRACE(std::string(c.page) + " " + c.stampOptions);
    std::string error;
    const std::optional<std::string> expected =
        StampPrintWithPortSettings(*dir_, app_->profile(), "desk", page, c.stampOptions, error);
    ASSERT_TRUE(expected) << error;
    const std::optional<std::string> received = PrintAndReceive(page, c.format, c.attributes);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->size(), expected->size());
    EXPECT_TRUE(*received == *expected) << "the engraver received other bytes than stamp print makes";
    made[c.stampOptions] = *received;
  }
  // The preset, the resolution and the media each changed the job.
  for (const char* changed : {"--fence 2 --preset deep", "--fence 2 --set PrintQuality=605",
                              "--fence 2 --set PieceWidth=740 --set PieceLength=1050",
                              "--fence 2 --set PieceWidth=1480 --set PieceLength=2100"})
    EXPECT_FALSE(made[changed] == made["--fence 2"]) << changed << " made no other job";
}

TEST_F(PrintingTest, TheEngraversOwnJobPassesThroughUnchanged) {
  std::string error;
  const std::optional<std::string> job = StampPrintWithPortSettings(
      *dir_, app_->profile(), "desk", kPages + "e_fills_dash.svg", "--fence 1", error);
  ASSERT_TRUE(job) << error;
  const std::string path = dir_->Write("made-elsewhere.job", *job);
  for (const char* format : {"application/vnd.stamp-job", "application/octet-stream"}) {
    SCOPED_TRACE(format);
    const std::optional<std::string> received = PrintAndReceive(path, format, {});
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received == *job);
  }
}

TEST_F(PrintingTest, PdfPrintsAsStampPrintDoesOrFailsClearlyWithoutItsReader) {
  const std::string pdf = dir_->Write("frame.pdf", SmallPdf());
  std::string error;
  const std::optional<std::string> expected =
      StampPrintWithPortSettings(*dir_, app_->profile(), "desk", pdf, "--fence 1", error);
  const Submitted job = PrintJob(*dir_, app_->Uri("desk"), pdf, "application/pdf", "frame.pdf",
                                 {"integer stamp-fence-margin 100"});
  ASSERT_GT(job.jobId, 0) << job.output;
  const JobState state = WaitForJob(*dir_, app_->Uri("desk"), job.jobId);
  if (expected) {
    ASSERT_EQ(state.state, "completed") << state.message;
    const std::optional<std::string> received = listener_->Next();
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received == *expected);
  } else {
    // This build reads no PDF: stamp print refuses it, and so does the job, in words.
    EXPECT_EQ(state.state, "aborted");
    EXPECT_NE(state.message.find("no reader for PDF"), std::string::npos) << state.message;
    const std::optional<std::string> received = listener_->Next();
    EXPECT_TRUE(received && received->empty()) << "a failed job sent bytes to the engraver";
  }
}

// A job cancelled as soon as its document arrived, as ipptool's conformance run does: PAPPL may
// start it without its document file; the job ends, the server goes on.
TEST_F(PrintingTest, AJobCancelledAsItArrivesEndsNotTheServer) {
  const std::string head = "GROUP operation-attributes-tag\nATTR charset attributes-charset utf-8\n"
                           "ATTR naturalLanguage attributes-natural-language en\nATTR uri printer-uri $uri\n"
                           "ATTR name requesting-user-name stamp-test\n";
  const std::string test = dir_->Path("cancel-at-once.test");
  std::ofstream out(test);
  for (int round = 0; round < 12; ++round)
    out << "{\nOPERATION Print-Job\n" << head
        << "ATTR mimeMediaType document-format image/svg+xml\nFILE $filename\nSTATUS successful-ok\n}\n"
        << "{\nOPERATION Cancel-Job\n" << head
        << "ATTR integer job-id $job-id\nSTATUS successful-ok\nSTATUS client-error-not-possible\n}\n";
  out.close();
  const CommandRun run = RunCommand("ipptool -tI -f '" + kPages + "a_rect_text.svg' '" + app_->Uri("desk") + "' '" + test + "'");
  ASSERT_TRUE(Answers(*dir_, app_->Uri("desk"))) << "the server stopped answering:\n" << run.out;
  // Whatever reached the device for these jobs, nothing was engraved: without a fence this page
  // engraves nothing.
  while (const std::optional<std::string> received = listener_->Next(std::chrono::milliseconds(500)))
    EXPECT_TRUE(received->empty());
}

struct Refused {
  const char* name;
  std::string bytes;
  const char* format;
  std::vector<std::string> attributes;
  const char* message;   // part of job-state-message; null: any one-line message
};

TEST_F(PrintingTest, ADocumentThatCannotBePrintedFailsItsJobNotTheServer) {
  const Refused cases[] = {
      {"notes.txt", "a shopping list, not a page\n", "application/octet-stream", {}, "not a document the engraver can print"},
      {"broken.svg", "<svg><rect", "image/svg+xml", {}, "not well-formed XML"},
      {"empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\"/>", "image/svg+xml",
       {"integer stamp-fence-margin 200"}, "draws nothing"},
      {"huge.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000mm\" height=\"2000mm\" viewBox=\"0 0 2000 2000\">"
       "<rect x=\"10\" y=\"10\" width=\"1900\" height=\"1900\"/></svg>",
       "image/svg+xml", {}, "larger than the piece"},
      // Only its own fence (a hairline outline): nothing stands, nothing is cut.
      {"fence-only.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20mm\" height=\"20mm\" viewBox=\"0 0 20 20\">"
       "<rect x=\"1\" y=\"1\" width=\"18\" height=\"18\" fill=\"none\" stroke=\"black\" stroke-width=\"0.05\"/></svg>",
       "image/svg+xml", {}, "engrave nothing and cut nothing"},
      {"cut-short.job", "\x1B%-12345X@PJL JOB NAME=x\r\n", "application/vnd.stamp-job", {},
       "not an engraver job the job reader accepts"},
      {"empty.png", "", "image/png", {}, "empty"},
      // The JPEG reader's own words when the build has one, else that it has none.
      {"bad.jpg", "\xFF\xD8\xFF\xE0 not really", "image/jpeg", {}, nullptr},
      {"bad-preset.svg", ReadFile(kPages + "a_rect_text.svg"), "image/svg+xml",
       {"integer stamp-fence-margin 200", "name stamp-preset nosuch"}, "no preset named"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_->Write(c.name, c.bytes);
    const Submitted job = PrintJob(*dir_, app_->Uri("desk"), path, c.format, c.name, c.attributes);
    if (job.jobId == 0) {
      // Refused at the door is as good, as long as the server says why.
      EXPECT_NE(job.output.find("client-error"), std::string::npos) << job.output;
      continue;
    }
    const JobState state = WaitForJob(*dir_, app_->Uri("desk"), job.jobId);
    EXPECT_EQ(state.state, "aborted") << state.message;
    EXPECT_FALSE(state.message.empty());
    if (c.message != nullptr) {
      EXPECT_NE(state.message.find(c.message), std::string::npos) << state.message;
    }
    EXPECT_EQ(state.message.find('\n'), std::string::npos);
    EXPECT_EQ(state.message.find(path), std::string::npos) << "the spool path leaked: " << state.message;
    // The device was opened for the job; nothing reached it.
    const std::optional<std::string> received = listener_->Next();
    EXPECT_TRUE(received && received->empty()) << "a failed job sent bytes to the engraver";
    ASSERT_TRUE(Answers(*dir_, app_->Uri("desk"))) << "the server stopped answering:\n" << app_->Log();
  }
  // And the next good document still prints.
  std::string error;
  const auto expected = StampPrintWithPortSettings(*dir_, app_->profile(), "desk",
                                                   kPages + "a_rect_text.svg", "--fence 2", error);
  ASSERT_TRUE(expected) << error;
  const auto received = PrintAndReceive(kPages + "a_rect_text.svg", "image/svg+xml", {"integer stamp-fence-margin 200"});
  ASSERT_TRUE(received);
  EXPECT_TRUE(*received == *expected);
}

}  // namespace
}  // namespace stamp::printer_app::test
