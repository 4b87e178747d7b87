// The printer application as clients see it: what each engraver advertises (from the driver's
// tables and its own profile section), two engravers printing at once, the settings page, and
// ipptool's IPP Everywhere conformance run.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "driver/driver.h"
#include "printer_app/printer_app_fixture.h"

namespace stamp::printer_app::test {
namespace {

// Ends in a slash, so tests append a bare file name.
const std::string kPages = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/";

// Get-Printer-Attributes: every attribute as "name" -> "values" (ipptool's text of them).
std::map<std::string, std::string> PrinterAttributes(const TempDir& dir, const std::string& uri) {
  // The name is fixed because the content never varies; a later call in the same folder just
  // writes it again.
  const std::string test = dir.Path("all-attributes.test");
  std::ofstream(test) << "{\nOPERATION Get-Printer-Attributes\nGROUP operation-attributes-tag\n"
                         "ATTR charset attributes-charset utf-8\n"
                         "ATTR naturalLanguage attributes-natural-language en\n"
                         "ATTR uri printer-uri $uri\nATTR keyword requested-attributes all\n"
                         "STATUS successful-ok\n}\n";
  const CommandRun run = RunCommand("ipptool -tv '" + uri + "' '" + test + "'");
  std::map<std::string, std::string> attributes;
  // Takes lines like "    color-supported (boolean) = false" apart into name and value. Anything
  // else ipptool prints, such as headings and results, doesn't match and is passed over.
  const std::regex line("^\\s+([a-z0-9-]+) \\([^)]*\\) = (.*)$");
  std::stringstream lines(run.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    // A name printed more than once keeps its last value. If the request fails, names are missing
    // from the map, and the tests' at() calls then throw and fail the test.
    if (std::regex_match(l, m, line)) attributes[m[1]] = m[2];
  }
  return attributes;
}

// Splits at commas without trimming: "160dpi,500dpi" gives two items, and an empty string gives
// none.
std::vector<std::string> Split(const std::string& values) {
  std::vector<std::string> items;
  std::stringstream in(values);
  for (std::string v; std::getline(in, v, ',');) items.push_back(v);
  return items;
}

// Every test gets a new folder, two new listeners and a server of its own, so settings changed by
// one test don't reach the next. Members are destroyed in reverse order: the server stops first,
// then the listeners, and the folder goes last.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so app_ is never used while it is
    // still null.
    if (!HaveProgram("ipptool")) GTEST_SKIP() << "ipptool (Debian cups-ipp-utils) is not installed";
    // Two engravers with settings of their own: a small piece at 160 dpi, a larger one at 500 dpi.
    std::ofstream(dir_.Path("win.ini"))
        << "[Tessan Stamp,desk]\nPieceWidth=800\nPieceLength=500\nRasterPower=80\n\n"
           "[Tessan Stamp,bench]\nPieceWidth=1000\nPieceLength=700\nRasterPower=35\nPrintQuality=484\n";
    // Created here and not as a plain member because the profile above must exist before the
    // server starts.
    app_ = std::make_unique<PrinterApp>(dir_, std::map<std::string, int>{{"desk", desk_.port()}, {"bench", bench_.port()}});
    ASSERT_TRUE(app_->ready()) << app_->Log();
  }

  TempDir dir_;
  Listener desk_, bench_;
  std::unique_ptr<PrinterApp> app_;
};

TEST_F(ServerTest, EachEngraverAdvertisesTheDriversTablesAndItsOwnPiece) {
  const auto desk = PrinterAttributes(dir_, app_->Uri("desk"));
  ASSERT_FALSE(desk.empty());
  std::string nominal;
  // Joins the table's values with commas in table order, so the comparison below checks the order
  // as well as the values.
  for (const ResolutionEntry& row : kResolutions) nominal += (nominal.empty() ? "" : ",") + std::to_string(row.nominal);
  EXPECT_EQ(desk.at("stamp-resolution-supported"), nominal);
  // PAPPL carries four printer resolutions: the table's coarsest and finest among them.
  const std::vector<std::string> ipp = Split(desk.at("printer-resolution-supported"));
  // Fatal on a mismatch, because front() and back() below need a list that isn't empty.
  ASSERT_EQ(ipp.size(), 4u);
  EXPECT_EQ(ipp.front(), std::to_string(kResolutions[0].nominal) + "dpi");
  EXPECT_EQ(ipp.back(), std::to_string(kResolutions[kResolutionCount - 1].nominal) + "dpi");
  for (const std::string& r : ipp) {
    // stoi stops at the first character that isn't a digit, so "500dpi" gives 500.
    const int dpi = std::stoi(r);
    EXPECT_TRUE(std::any_of(std::begin(kResolutions), std::end(kResolutions),
                            [dpi](const ResolutionEntry& e) { return e.nominal == dpi; })) << r;
  }

  const std::vector<std::string> media = Split(desk.at("media-supported"));
  // Compares whole names; a plain search in the text would also accept a longer name that contains
  // this one.
  auto has = [&](const std::string& name) { return std::find(media.begin(), media.end(), name) != media.end(); };
  for (const char* name : {"iso_a4_210x297mm", "iso_a3_297x420mm", "na_letter_8.5x11in", "na_ledger_11x17in",
                           "iso_dl_110x220mm", "custom_min_25.4x25.4mm", "custom_max_558.8x431.8mm"})
    EXPECT_TRUE(has(name)) << name;
  // Paper of the table larger than the bed either way round is not offered.
  for (const char* name : {"na_d_22x34in", "na_e_34x44in"}) EXPECT_FALSE(has(name)) << name;
  // These sizes are in hundredths of a millimetre: 55880 x 43180 is the 558.8 x 431.8 mm of
  // custom_max above, and 2540 is the 25.4 mm of custom_min.
  EXPECT_NE(desk.at("media-size-supported").find("x-dimension=2540-55880 y-dimension=2540-43180"), std::string::npos);

  // Defaults from each engraver's own profile section.
  EXPECT_NE(desk.at("media-default").find("80x50mm"), std::string::npos) << desk.at("media-default");
  // The desk section names no PrintQuality, so this is the default resolution and not a value read
  // from the profile.
  EXPECT_EQ(desk.at("printer-resolution-default"), "160dpi");
  EXPECT_EQ(desk.at("stamp-resolution-default"), "160");
  const auto bench = PrinterAttributes(dir_, app_->Uri("bench"));
  // The profile counts in tenths of a millimetre: PieceWidth=1000 and PieceLength=700 make
  // 100x70mm.
  EXPECT_NE(bench.at("media-default").find("100x70mm"), std::string::npos) << bench.at("media-default");
  // The profile holds PrintQuality=484, while clients are shown the nominal 500.
  EXPECT_EQ(bench.at("stamp-resolution-default"), "500");

  EXPECT_EQ(desk.at("color-supported"), "false");
  EXPECT_EQ(desk.at("print-color-mode-default"), "monochrome");
  // Checked one by one, so the server may offer further formats without failing the test.
  const std::vector<std::string> formats = Split(desk.at("document-format-supported"));
  for (const char* format : {"application/pdf", "image/jpeg", "image/png", "image/svg+xml",
                             "application/vnd.stamp-job", "image/pwg-raster"})
    EXPECT_NE(std::find(formats.begin(), formats.end(), format), formats.end()) << format;
  for (const char* attribute : {"stamp-preset", "stamp-mirror", "stamp-fence-margin", "stamp-cut-margin", "stamp-cuts"})
    EXPECT_NE(desk.at("job-creation-attributes-supported").find(attribute), std::string::npos) << attribute;
}

TEST_F(ServerTest, TwoEngraversPrintingAtOnceEachGetWhatTheyGetAlone) {
  struct Side {
    const char* printer;
    Listener* listener;
    const char* page;
  };
  // Each engraver gets a page of its own, so that a job sent to the wrong one changes the bytes
  // received.
  const Side sides[] = {{"desk", &desk_, "a_rect_text.svg"}, {"bench", &bench_, "e_fills_dash.svg"}};
  std::map<std::string, std::string> expected;
  for (const Side& side : sides) {
    std::string error;
    // Made before any client thread starts, by the stamp command and not the server. Its --fence 2
    // matches the stamp-fence-margin 200 of the jobs below.
    const auto job = StampPrintWithPortSettings(dir_, app_->profile(), side.printer, kPages + side.page, "--fence 2", error);
    ASSERT_TRUE(job) << error;
    expected[side.printer] = *job;
  }
  // If both outputs were equal, the comparisons below couldn't tell the two jobs apart.
  ASSERT_FALSE(expected["desk"] == expected["bench"]);
  // Every round takes one entry from each listener, so the queues are empty again when the next
  // round starts.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::map<std::string, JobState> states;
    // Both client threads insert into states, and a map must not be changed by two threads at
    // once.
    std::mutex lock;
    std::vector<std::thread> clients;
    // The lambda copies side, since the loop variable is out of scope by the time the thread uses
    // it; the rest is captured by reference and outlives the join.
    for (const Side& side : sides)
      clients.emplace_back([&, side] {
        const Submitted job = PrintJob(dir_, app_->Uri(side.printer), kPages + side.page, "image/svg+xml",
                                       side.page, {"integer stamp-fence-margin 200"});
        // A job that was refused has no id to follow. The empty state then fails the check below
        // at once instead of after the 30 second timeout.
        const JobState state = job.jobId > 0 ? WaitForJob(dir_, app_->Uri(side.printer), job.jobId) : JobState{};
        std::lock_guard<std::mutex> hold(lock);
        states[side.printer] = state;
      });
    // After the joins only this thread touches states, so it is read without the lock. Assertions
    // that leave the test must also wait until here, as destroying a running thread ends the
    // program.
    for (std::thread& t : clients) t.join();
    for (const Side& side : sides) {
      EXPECT_EQ(states[side.printer].state, "completed") << side.printer << ": " << states[side.printer].message;
      const std::optional<std::string> received = side.listener->Next();
      ASSERT_TRUE(received) << side.printer;
      EXPECT_TRUE(*received == expected[side.printer]) << side.printer << " received other bytes than alone";
    }
  }
}

// The settings page keeps what it is given in the engraver's profile section, through the same
// checks as `stamp settings set`.
TEST_F(ServerTest, TheSettingsPageChangesTheEngraversProfileSection) {
  httplib::Client web("127.0.0.1", app_->port());
  auto page = web.Get("/desk/stamp");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("name=\"RasterPower\" value=\"80\""), std::string::npos);
  std::smatch m;
  // The form carries a session token in a hidden field, which a change has to send back. Fatal
  // when absent, because all the posts below depend on it.
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex("name=\"session\" value=\"([0-9a-f]+)\"")));
  const std::string session = m[1];

  struct Post {
    httplib::Params form;
    const char* banner;
  };
  // Sent in this order, so the refused 170 comes after the accepted 65 and would show in the
  // profile if it had been stored.
  const Post posts[] = {
      {{{"action", "save-settings"}, {"RasterPower", "65"}, {"Stamp.Shoulders", "30"}}, "Settings saved."},
      {{{"action", "save-settings"}, {"RasterPower", "170"}}, "out of range"},
      {{{"action", "save-preset"}, {"preset", "soft"}}, "Preset saved."},
      {{{"action", "save-preset"}, {"preset", "a,b"}}, "may not hold a comma"},
      {{{"action", "delete-preset"}, {"preset", "nosuch"}}, "no preset named"},
  };
  for (const Post& post : posts) {
    // Copied because the table is const and the token is known only at run time.
    httplib::Params form = post.form;
    form.emplace("session", session);
    auto answer = web.Post("/desk/stamp", form);
    ASSERT_TRUE(answer);
    // Accepted and refused forms are told apart by the text of the answer; its HTTP status isn't
    // looked at.
    EXPECT_NE(answer->body.find(post.banner), std::string::npos) << post.banner;
  }
  // A form without the page's session token changes nothing.
  auto forged = web.Post("/desk/stamp", httplib::Params{{"action", "save-settings"}, {"RasterPower", "5"}});
  // Only some answer is required here. That nothing changed is shown by RasterPower still being 65
  // below, not 5.
  ASSERT_TRUE(forged);

  // Read back with the stamp command from the same profile, so the values must have reached the
  // file and not just the server's memory. The newline in the searched text keeps 65 from matching
  // a longer number such as 650.
  const CommandRun shown = Stamp(app_->profile(), "--port desk settings show --plain");
  EXPECT_NE(shown.out.find("RasterPower=65\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Stamp.Shoulders=30\n"), std::string::npos) << shown.out;
  EXPECT_NE(Stamp(app_->profile(), "--port desk presets list").out.find("soft"), std::string::npos);
  // The other engraver's section is untouched, and the new preset is offered to jobs.
  EXPECT_NE(Stamp(app_->profile(), "--port bench settings show --plain").out.find("RasterPower=35\n"), std::string::npos);
  // Asked of the running server, which has to offer the new preset without a restart.
  EXPECT_NE(PrinterAttributes(dir_, app_->Uri("desk")).at("stamp-preset-supported").find("soft"), std::string::npos);
}

// ipptool's own IPP Everywhere run (Debian ships the test files, not their sample documents).
TEST_F(ServerTest, IppEverywhereConformanceOfGetPrinterAttributesAndPrintJob) {
  // The installed test files are copied into a writable folder, where the sample documents they
  // name can be placed next to them.
  const std::string folder = dir_.Path("ipptool");
  std::filesystem::create_directories(folder);
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/cups/ipptool"))
    if (entry.path().extension() == ".test") std::filesystem::copy(entry.path(), folder);
  // Checked before the file is read, since ReadFile would give an empty string and no sample names
  // would be found.
  ASSERT_TRUE(std::filesystem::exists(folder + "/ipp-everywhere.test"));
  // Sample documents: real files of each kind; the raster samples are at resolutions and sizes
  // this engraver does not take, so their tests skip and empty placeholders do.
  for (const char* name : {"document-a4.pdf", "document-letter.pdf"}) std::ofstream(folder + "/" + name) << SmallPdf();
  for (const char* name : {"color.jpg", "gray.jpg"}) std::ofstream(folder + "/" + name) << SmallJpeg();
  // PostScript is not taken: its tests skip.
  for (const char* name : {"document-a4.ps", "document-letter.ps"}) std::ofstream(folder + "/" + name) << "";
  const std::string everywhere = ReadFile(folder + "/ipp-everywhere.test");
  // The sample names are taken from the test file itself, so the placeholders fit whichever
  // version is installed. A name may include a subfolder, which is why the parent folders are
  // created first.
  const std::regex sample("pwg-raster-samples-[^ \n\"]+\\.pwg");
  for (auto it = std::sregex_iterator(everywhere.begin(), everywhere.end(), sample); it != std::sregex_iterator(); ++it) {
    const std::filesystem::path p = folder + "/" + it->str();
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "";
  }
  // printer-up-time must be above zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The cd makes the relative document names resolve to the copies, while the page given with -f
  // is named by its full path. The -I option carries on after a failed test, so that the whole
  // list is reported.
  const CommandRun run = RunCommand("cd '" + folder + "' && ipptool -V 2.0 -tI -f '" + kPages +
                                    "a_rect_text.svg' '" + app_->Uri("desk") + "' ipp-everywhere.test");
  std::map<std::string, std::string> results;
  int pass = 0, fail = 0, skip = 0;
  // The name is matched lazily, so the padding before the result is left out: "    Print-Job with
  // copies     [PASS]" gives "Print-Job with copies" and PASS.
  const std::regex line("^\\s+(.*?)\\s+\\[(PASS|FAIL|SKIP)\\]$");
  std::stringstream lines(run.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    // A name that occurs twice keeps its last result here, while the counters add up every line.
    results[m[1]] = m[2];
    (m[2] == "PASS" ? pass : m[2] == "FAIL" ? fail : skip) += 1;
  }
  std::printf("ipptool ipp-everywhere.test: %d passed, %d failed, %d skipped\n", pass, fail, skip);
  // These have to pass outright. A name ipptool didn't report is created empty by results[name],
  // so it fails the comparison like a SKIP would.
  for (const char* name : {"RFC 8011 section 4.2.1: Print-Job Operation",
                           "RFC 8011 section 4.2.3: Validate-Job Operation",
                           "RFC 8011 section 4.2.5: Get-Printer-Attributes Operation (default)",
                           "RFC 8011 section 4.3.4: Get-Job-Attributes Operation",
                           "PWG 5100.12 section 6.2 - Required Printer Description Attributes",
                           "Print-Job with copies"})
    EXPECT_EQ(results[name], "PASS") << name << "\n" << run.out;
  // Takes in every variant of the two groups by the start of its name; rfind with position 0
  // matches only there. A skipped variant is accepted, a failed one is not.
  for (const auto& [name, result] : results)
    if (name.rfind("RFC 8011 section 4.2.5: Get-Printer-Attributes", 0) == 0 || name.rfind("Print-Job with", 0) == 0) {
      // Held jobs: PAPPL 1.3.1 leaves job-state-reasons out of the Print-Job answer.
      if (name != "Print-Job with job-hold-until") {
        EXPECT_NE(result, "FAIL") << name;
      }
    }
  // A lower bound on the passes, since a run that skipped nearly everything would have few
  // failures to show.
  EXPECT_GE(pass, 35) << run.out;
}

}  // namespace
}  // namespace stamp::printer_app::test

namespace stamp::printer_app::test {
namespace {

// The Add Printer page lists devices (PAPPL's own aborted the server when no avahi daemon ran)
// and adds an engraver, which gets its own settings page and profile section.
TEST_F(ServerTest, AnEngraverAddedOnTheWebPagesGetsItsOwnSettings) {
  httplib::Client web("127.0.0.1", app_->port());
  // The page searches for devices before it answers, so the client is given up to 30 seconds.
  web.set_read_timeout(30, 0);
  auto page = web.Get("/addprinter");
  ASSERT_TRUE(page) << "the server stopped answering:\n" << app_->Log();
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Tessan Stamp engraver"), std::string::npos);
  EXPECT_NE(page->body.find("Add Engraver"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex("name=\"session\" value=\"([0-9a-f]+)\"")));
  const std::string session = m[1];
  struct Refused {
    httplib::Params form;
    const char* banner;
  };
  // Each form breaks one rule and is otherwise acceptable: a space in the name, a scheme that
  // isn't a device's, and a name already in use.
  const Refused refused[] = {
      {{{"printer_name", "has space"}, {"typed_uri", "socket://127.0.0.1:9"}}, "Give the engraver a name"},
      {{{"printer_name", "shed"}, {"typed_uri", "gopher://x"}}, "Choose a device"},
      {{{"printer_name", "desk"}, {"typed_uri", "socket://127.0.0.1:9"}}, "named desk already"},
  };
  for (const Refused& r : refused) {
    httplib::Params form = r.form;
    form.emplace("session", session);
    auto answer = web.Post("/addprinter", form);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find(r.banner), std::string::npos) << r.banner;
  }
  // A device of its own for the new engraver, so the bytes received below can't have come from a
  // job for desk or bench.
  Listener shedDevice;
  auto added = web.Post("/addprinter", httplib::Params{{"session", session}, {"printer_name", "shed"},
                                                       {"typed_uri", "socket://127.0.0.1:" + std::to_string(shedDevice.port())}});
  ASSERT_TRUE(added);
  // The client doesn't follow redirects unless told to, so the 302 that answers a successful form
  // is seen here.
  EXPECT_EQ(added->status, 302);
  // The new printer must take IPP requests at once, in the same server process.
  ASSERT_TRUE(Answers(dir_, app_->Uri("shed"))) << app_->Log();
  auto settings = web.Get("/shed/stamp");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->status, 200);
  EXPECT_NE(settings->body.find("stamp settings --port shed"), std::string::npos);
  // Its defaults are the profile's for a port that has no section yet: the driver's own.
  EXPECT_EQ(PrinterAttributes(dir_, app_->Uri("shed")).at("stamp-resolution-default"),
            std::to_string(kResolutions[0].nominal));
  // And it prints to the device it was given.
  std::string error;
  // The expected bytes come from the profile as it stands after the engraver was added, read under
  // the port name shed that the server uses too.
  const auto expected = StampPrintWithPortSettings(dir_, app_->profile(), "shed", kPages + "a_rect_text.svg", "--fence 2", error);
  ASSERT_TRUE(expected) << error;
  const Submitted job = PrintJob(dir_, app_->Uri("shed"), kPages + "a_rect_text.svg", "image/svg+xml",
                                 "a_rect_text.svg", {"integer stamp-fence-margin 200"});
  ASSERT_GT(job.jobId, 0) << job.output;
  EXPECT_EQ(WaitForJob(dir_, app_->Uri("shed"), job.jobId).state, "completed");
  const auto received = shedDevice.Next();
  ASSERT_TRUE(received);
  EXPECT_TRUE(*received == *expected);
}

}  // namespace
}  // namespace stamp::printer_app::test

#include <ifaddrs.h>
#include <netinet/in.h>

namespace stamp::printer_app::test {
namespace {

// An IPv4 address of this machine that is not loopback; empty when it has none.
std::string OutsideAddress() {
  // The list is allocated by getifaddrs and released once, after the loop. When it can't be had,
  // the empty result makes the caller skip its test.
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a != nullptr && found.empty(); a = a->ifa_next) {
    // An interface without an address has a null pointer here, so that is tested before the family
    // is read.
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// Told to listen on every address, the server still takes changes of settings and engravers only
// from this machine.
TEST(ListeningTest, OnTheNetworkChangesAreTakenFromThisMachineOnly) {
  if (!HaveProgram("ipptool")) GTEST_SKIP() << "ipptool (Debian cups-ipp-utils) is not installed";
  // The test reaches the server through this address of the same machine, so no second computer is
  // needed to stand for the network.
  const std::string outside = OutsideAddress();
  if (outside.empty()) GTEST_SKIP() << "this machine has no address but loopback";
  TempDir dir;
  std::ofstream(dir.Path("win.ini")) << "[Tessan Stamp,desk]\nRasterPower=80\n";
  Listener engraver;
  PrinterApp app(dir, {{"desk", engraver.port()}}, {"--listen", "*"});
  ASSERT_TRUE(app.ready()) << app.Log();
  struct From {
    std::string host;
    int status;
    const char* power;   // RasterPower afterwards
  };
  // The order matters: the outside client comes first and must leave the 80 of the profile in
  // place, and the local one then changes it to 60. The other way round, the outside row would
  // find 60.
  const From clients[] = {{outside, 403, "80"}, {"127.0.0.1", 200, "60"}};
  for (const From& from : clients) {
    SCOPED_TRACE(from.host);
    httplib::Client web(from.host, app.port());
    auto page = web.Get("/desk/stamp");
    ASSERT_TRUE(page);
    std::smatch m;
    // The outside client is served the page and its token too, so the 403 below isn't for want of
    // a token.
    ASSERT_TRUE(std::regex_search(page->body, m, std::regex("name=\"session\" value=\"([0-9a-f]+)\"")));
    auto changed = web.Post("/desk/stamp", httplib::Params{{"session", m[1]}, {"action", "save-settings"}, {"RasterPower", "60"}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, from.status);
    // Looks in the profile as well as at the status, so a change that was refused but stored all
    // the same would be noticed.
    EXPECT_NE(Stamp(app.profile(), "--port desk settings show --plain").out.find(std::string("RasterPower=") + from.power + "\n"),
              std::string::npos);
    auto added = web.Post("/addprinter", httplib::Params{{"session", m[1]}, {"printer_name", "far"},
                                                         {"typed_uri", "socket://127.0.0.1:9"}});
    ASSERT_TRUE(added);
    // For the local client any answer to the added engraver will do; only the refusal has its
    // status checked.
    if (from.status == 403) {
      EXPECT_EQ(added->status, 403);
    }
  }
}

}  // namespace
}  // namespace stamp::printer_app::test

namespace stamp::printer_app::test {
namespace {

// Any client may ask the system for devices (PAPPL-Find-Devices); with no avahi daemon running the
// DNS-SD part of that search once aborted the server.
TEST_F(ServerTest, FindingDevicesDoesNotEndTheServer) {
  const std::string test = dir_.Path("find-devices.test");
  // The operation is given by its number in place of a name. The request sets no STATUS, and the
  // test looks at the output below instead of ipptool's exit status.
  std::ofstream(test) << "{\nOPERATION 0x402B\nGROUP operation-attributes-tag\n"
                         "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
                         "ATTR uri system-uri $uri\nATTR keyword smi55357-device-type all\n}\n";
  // The search is addressed to the system as a whole, so the path is /ipp/system and not that of
  // one printer.
  const std::string system = "ipp://localhost:" + std::to_string(app_->port()) + "/ipp/system";
  const CommandRun run = RunCommand("ipptool -tv '" + system + "' '" + test + "'");
  EXPECT_EQ(run.out.find("server-error-service-unavailable"), std::string::npos) << run.out;
  // A separate request afterwards shows that the process is still there, even if the search itself
  // was answered before it ended.
  EXPECT_TRUE(Answers(dir_, app_->Uri("desk"))) << "the server stopped answering:\n" << app_->Log();
}

}  // namespace
}  // namespace stamp::printer_app::test
