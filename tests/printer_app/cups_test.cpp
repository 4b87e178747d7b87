// A real print queue in front of the printer application: a private cupsd (its own folders and a
// loopback port), a driverless queue made with lpadmin -m everywhere, documents printed with lp.
// What reaches the engraver's socket is what stamp print makes of the same file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "printer_app/printer_app_fixture.h"
#include "support/bitmap_image.h"

namespace stamp::printer_app::test {
namespace {

const std::string kPages = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/";

// Owns one cupsd child for its lifetime: the constructor writes the configuration, forks and waits
// for the socket, Run sends client commands there, and the destructor stops the child.
class PrivateCups {
 public:
  explicit PrivateCups(const std::string& root) : socket_(root + "/cups.sock") {
    for (const char* sub : {"", "/spool", "/cache", "/state", "/tmp", "/log", "/etc"})
      std::filesystem::create_directories(root + sub);
    // The filters and backends run as another user and read these folders.
    for (auto p = std::filesystem::path(root); p != p.root_path(); p = p.parent_path()) ::chmod(p.c_str(), 0755);
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before cupsd is started.
    std::ofstream(root + "/cups-files.conf")
        << "ServerRoot " << root << "/etc\nRequestRoot " << root << "/spool\nCacheDir " << root
        << "/cache\nStateDir " << root << "/state\nTempDir " << root << "/tmp\nAccessLog " << root
        << "/log/access_log\nErrorLog " << root << "/log/error_log\nPageLog " << root
        << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n";
    // The policy asks for no authentication on any operation, so lpadmin works without a password.
    std::ofstream(root + "/cupsd.conf")
        << "Listen 127.0.0.1:" << FreeLoopbackPort() << "\nListen " << socket_
        << "\nBrowsing Off\nWebInterface No\nLogLevel info\n<Location />\n  Order allow,deny\n  Allow all\n"
           "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    pid_ = ::fork();
    // With -f cupsd stays in the foreground, so pid_ remains the daemon's own process and the
    // destructor can signal and reap it. If exec fails, _exit leaves without running the test
    // program's exit handlers in the child.
    if (pid_ == 0) {
      const std::string conf = root + "/cupsd.conf", files = root + "/cups-files.conf";
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      ::_exit(127);
    }
    // Waits at most 200 x 25 ms = 5 s, and gives up silently; callers must check ready().
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i) ::usleep(25000);
  }
  ~PrivateCups() {
    // After a failed fork pid_ is -1, and kill(-1, ...) would signal every process this user may
    // signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return std::filesystem::exists(socket_); }
  // A client command against this cupsd.
  CommandRun Run(const std::string& command) const { return RunCommand("CUPS_SERVER='" + socket_ + "' " + command); }

 private:
  // Serves as the sign of startup and as CUPS_SERVER, where a leading slash means a domain socket.
  // Run puts it in single quotes, so the path must contain none.
  std::string socket_;
  pid_t pid_ = -1;
};

TEST(CupsQueueTest, LpThroughADriverlessQueueGivesTheBytesOfStampPrint) {
  for (const char* program : {"cupsd", "lpadmin", "lp", "ipptool"})
    if (!HaveProgram(program)) GTEST_SKIP() << program << " is not installed (Debian cups, cups-client, cups-ipp-utils)";
  TempDir dir;
  std::ofstream(dir.Path("win.ini")) << "[Tessan Stamp,desk]\nPieceWidth=800\nPieceLength=500\nRasterPower=70\n";
  // The order of these objects matters: the application needs the listener's port, and on leaving,
  // cupsd stops first, then the application, then the listener, and the folder goes last.
  Listener engraver;
  PrinterApp app(dir, {{"desk", engraver.port()}});
  ASSERT_TRUE(app.ready()) << app.Log();
  // Queues pass no options of their own: the engraver's default fence is set on the printer.
  const std::string set = dir.Path("set-default.test");
  // The value 100 corresponds to --fence 1 in the cases below.
  std::ofstream(set) << "{\nOPERATION Set-Printer-Attributes\nGROUP operation-attributes-tag\n"
                        "ATTR charset attributes-charset utf-8\nATTR naturalLanguage attributes-natural-language en\n"
                        "ATTR uri printer-uri $uri\nGROUP printer-attributes-tag\n"
                        "ATTR integer stamp-fence-margin-default 100\nSTATUS successful-ok\n}\n";
  ASSERT_EQ(RunCommand("ipptool -t '" + app.Uri("desk") + "' '" + set + "'").status, 0);

  PrivateCups cups(dir.Path("cups"));
  ASSERT_TRUE(cups.ready()) << "cupsd did not start";
  // With -m everywhere CUPS asks the printer itself for its capabilities, so the application must
  // already be answering. -E after -p enables the queue and lets it accept jobs.
  const CommandRun added = cups.Run("lpadmin -p desk -E -v '" + app.Uri("desk") + "' -m everywhere");
  ASSERT_EQ(added.status, 0) << added.err;

  stamp::test::TestBitmap picture(200, 100);
  // Draws a checkerboard of 10-pixel squares inside a blank border: at (20,10) 2+1 is odd and
  // clear, at (30,10) 3+1 is even and set.
  for (int y = 10; y < 90; ++y)
    for (int x = 20; x < 180; ++x) picture.Set(x, y, (x / 10 + y / 10) % 2 == 0);
  const std::string png = dir.Path("checks.png");
  ASSERT_TRUE(stamp::test::WritePng(picture.bitmap(), png));
  std::string error;
  const auto madeJob = StampPrintWithPortSettings(dir, app.profile(), "desk", kPages + "e_fills_dash.svg", "--fence 2", error);
  ASSERT_TRUE(madeJob) << error;
  const std::string jobFile = dir.Write("ready.job", *madeJob);

  struct Case {
    std::string file;
    const char* lpOptions;
    const char* stampOptions;   // null: the file itself is the job
  };
  const Case cases[] = {
      {png, "", "--fence 1"},
      {kPages + "a_rect_text.svg", "-o raw", "--fence 1"},   // CUPS types no SVG: sent as it is
      {jobFile, "-o raw", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A ready job must arrive unchanged, so its own bytes are the expectation; the other cases
    // replace them with stamp print's result.
    std::string expected = ReadFile(c.file);
    if (c.stampOptions != nullptr) {
      const auto job = StampPrintWithPortSettings(dir, app.profile(), "desk", c.file, c.stampOptions, error);
      ASSERT_TRUE(job) << error;
      expected = *job;
    }
    const CommandRun printed = cups.Run(std::string("lp -d desk ") + c.lpOptions + " '" + c.file + "'");
    ASSERT_EQ(printed.status, 0) << printed.err;
    // lp returns once the job is queued, so the bytes may come much later. Taking them before the
    // next lp keeps each result with its case.
    const std::optional<std::string> received = engraver.Next(std::chrono::seconds(30));
    ASSERT_TRUE(received) << "nothing reached the engraver\n" << app.Log();
    // The size is compared separately because the check below reports only that the bytes differ,
    // without dumping binary data.
    EXPECT_EQ(received->size(), expected.size());
    EXPECT_TRUE(*received == expected) << "the engraver received other bytes than stamp print makes";
  }
}

}  // namespace
}  // namespace stamp::printer_app::test
