// What `-o X` does to X (stamp print and stamp preview): a regular file or a new name is replaced
// whole by rename; a device, FIFO or socket is written in place and stays what it was; a symbolic
// link is followed and stays a link; a name at the file-name limit works. A print stopped by
// SIGTERM or SIGINT leaves neither a job nor its temporary file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "print/print_fixture.h"

namespace stamp::print_test {
namespace {

constexpr char kPage[] = "pen solid 1 #000000\nbrush hollow\nrectangle 2 2 300 200\n"
                         "pen null 0 #000000\nbrush solid #000000\nrectangle 40 40 90 90\n";

enum class Kind { kCharDevice, kFifo, kSocket, kLinkToFile, kDanglingLink, kLongName };

struct TargetCase {
  const char* name;
  Kind kind;
};

constexpr TargetCase kTargets[] = {
    {"CharDevice", Kind::kCharDevice}, {"Fifo", Kind::kFifo},
    {"Socket", Kind::kSocket},         {"LinkToFile", Kind::kLinkToFile},
    {"DanglingLink", Kind::kDanglingLink}, {"LongName", Kind::kLongName},
};

mode_t TypeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Reads everything written to a FIFO or a socket while a command runs, for up to 30 s.
class Reader {
 public:
  Reader(Kind kind, const std::string& path) {
    if (kind == Kind::kFifo) {
      fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    } else {
      listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 1) != 0)
        ADD_FAILURE() << "cannot listen on " << path;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Reader() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (listen_ >= 0) ::close(listen_);
  }
  std::string Take() {
    stop_ = true;
    thread_.join();
    thread_ = std::thread([] {});
    return got_;
  }

 private:
  void Run() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool writerSeen = false;
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      if (fd_ < 0 && listen_ >= 0) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) fd_ = ::accept(listen_, nullptr, nullptr);
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        got_.append(buf, size_t(n));
        writerSeen = true;
      } else if (n == 0 && writerSeen) {
        break;   // the writer closed its end
      } else if (n == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  int fd_ = -1, listen_ = -1;
  std::atomic<bool> stop_{false};
  std::string got_;
  std::thread thread_;
};

// Makes the target of a case in f; returns its path, or "" when this machine cannot make it.
std::string MakeTarget(const Folder& f, Kind kind) {
  const std::string path = f.Path("out");
  switch (kind) {
    case Kind::kCharDevice:   // the system's null device, made anew: mknod needs root
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : "";
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0644) == 0 ? path : "";
    case Kind::kSocket:
      return path;   // the reader binds it
    case Kind::kLinkToFile:
      f.Write("real.prn", "old bytes");
      return ::symlink("real.prn", path.c_str()) == 0 ? path : "";
    case Kind::kDanglingLink:
      return ::symlink("made.prn", path.c_str()) == 0 ? path : "";
    case Kind::kLongName:
      return f.Path(std::string(255, 'n'));
  }
  return "";
}

// Runs command against each kind of target, in a folder holding files; DIR/ in the command stands
// for the folder and TARGET for the target's path. Checks that the target keeps its kind and
// receives expected, the bytes a plain file receives.
void CheckTargets(const std::string& command, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& expected) {
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.name);
    Folder f;
    for (const auto& [name, bytes] : files) f.Write(name, bytes);
    const std::string target = MakeTarget(f, c.kind);
    if (target.empty()) {
      EXPECT_EQ(c.kind, Kind::kCharDevice) << "cannot make the target";
      if (::geteuid() == 0) ADD_FAILURE() << "mknod failed as root";
      continue;   // a character device needs root
    }
    std::unique_ptr<Reader> reader;
    if (c.kind == Kind::kFifo || c.kind == Kind::kSocket) reader = std::make_unique<Reader>(c.kind, target);

    std::string args = command;
    for (size_t at; (at = args.find("DIR/")) != std::string::npos;) args.replace(at, 4, f.Path(""));
    args.replace(args.find("TARGET"), 6, target);
    const Result r = f.Stamp(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // What the command wrote, wherever it went.
    std::string written;
    switch (c.kind) {
      case Kind::kCharDevice:
        EXPECT_EQ(TypeOf(target), mode_t(S_IFCHR)) << "the device stays a device";
        break;
      case Kind::kFifo:
        written = reader->Take();
        EXPECT_EQ(TypeOf(target), mode_t(S_IFIFO)) << "the FIFO stays a FIFO";
        break;
      case Kind::kSocket:
        written = reader->Take();
        EXPECT_EQ(TypeOf(target), mode_t(S_IFSOCK)) << "the socket stays a socket";
        break;
      case Kind::kLinkToFile:
        EXPECT_EQ(TypeOf(target), mode_t(S_IFLNK)) << "the link stays a link";
        written = f.Read("real.prn");
        break;
      case Kind::kDanglingLink:
        EXPECT_EQ(TypeOf(target), mode_t(S_IFLNK)) << "the link stays a link";
        written = f.Read("made.prn");
        break;
      case Kind::kLongName:
        EXPECT_EQ(TypeOf(target), mode_t(S_IFREG));
        written = f.Read(std::string(255, 'n'));
        break;
    }
    if (c.kind != Kind::kCharDevice) {
      EXPECT_TRUE(written == expected) << "the bytes a plain file gets";
    }
    // No temporary is left beside the target.
    for (const auto& e : std::filesystem::directory_iterator(f.Path("")))
      EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
  }
}

TEST(OutputTarget, PrintWritesDevicesFifosAndSocketsInPlaceAndFollowsLinks) {
  Folder plain;
  plain.Write("a.page", kPage);
  ASSERT_EQ(plain.Print("a.page").status, 0);
  const std::string job = plain.Read("job.prn");
  ASSERT_FALSE(job.empty());
  CheckTargets("print DIR/a.page -o TARGET", {{"a.page", kPage}}, job);
}

TEST(OutputTarget, PreviewWritesDevicesFifosAndSocketsInPlaceAndFollowsLinks) {
  Folder plain;
  plain.Write("a.page", kPage);
  ASSERT_EQ(plain.Print("a.page").status, 0);
  const std::string job = plain.Read("job.prn");
  ASSERT_EQ(plain.Stamp("preview " + plain.Path("job.prn") + " -o " + plain.Path("p.png")).status, 0);
  const std::string png = plain.Read("p.png");
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  CheckTargets("preview DIR/job.prn -o TARGET", {{"job.prn", job}}, png);
}

// ---- Stopped by a signal ----

struct SignalCase {
  const char* name;
  int signal;
};

TEST(OutputTarget, SignalDuringPrintRemovesThePartialJob) {
  // A job of about 200 MB: the print is still writing when the signal comes.
  constexpr char kBig[] =
      "pen solid 1 #000000\nbrush hollow\nrectangle 2 2 14000 14000\nbrush solid #000000\nrectangle 5000 5000 6000 6000\n";
  const std::string options = " --set PrintQuality=1209 --set PaperType=0 --set PieceWidth=3000"
                              " --set PieceLength=3000";
  for (const SignalCase& c : {SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT}}) {
    SCOPED_TRACE(c.name);
    bool stoppedMidJob = false;
    for (int attempt = 0; attempt < 5 && !stoppedMidJob; ++attempt) {
      Folder f;
      f.Write("big.page", kBig);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const std::string command = std::string("exec ") + std::getenv("STAMP_BIN") + " --profile " +
                                    f.Path("win.ini") + " print " + f.Path("big.page") + " -o " +
                                    f.Path("out.prn") + options + " 2>/dev/null";
        ::signal(SIGTERM, SIG_DFL);   // as started from a terminal
        ::signal(SIGINT, SIG_DFL);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Waits for the job's temporary file, then stops the print.
      const std::string partial = f.Path(".out.prn.partial-" + std::to_string(child));
      int status = 0;
      bool exited = false;
      for (int i = 0; i < 20000 && !exited; ++i) {
        if (::access(partial.c_str(), F_OK) == 0) {
          ::kill(child, c.signal);
          break;
        }
        exited = ::waitpid(child, &status, WNOHANG) == child;
        if (!exited) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (!exited) {
        ASSERT_EQ(::waitpid(child, &status, 0), child);
      }
      if (WIFEXITED(status)) continue;   // it finished before the signal: try again
      stoppedMidJob = true;
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      EXPECT_FALSE(f.Exists("out.prn"));
      EXPECT_FALSE(f.Exists(".out.prn.partial-" + std::to_string(child))) << "the partial job is removed";
      EXPECT_EQ(f.OtherFiles("big.page"), 0);
    }
    EXPECT_TRUE(stoppedMidJob) << "the print always ended before the signal";
  }
}

}  // namespace
}  // namespace stamp::print_test
