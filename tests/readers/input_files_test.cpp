// Page and image files are read whole with a size limit; only regular files and standard input
// are read, so a device, a FIFO or a socket named as a page neither hangs nor grows for ever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include "pages/pages.h"
#include "print/print_fixture.h"

namespace stamp::test {
namespace {

using print_test::Folder;

struct Input {
  const char* name;
  std::string (*make)(const Folder& f);   // the path to read
  size_t limit;
  size_t size;                             // bytes read when it is read
  const char* error;                       // start of the error otherwise
};

std::string SmallFile(const Folder& f) { return f.Write("small.svg", std::string(1000, 'x')); }
std::string Fifo(const Folder& f) {
  const std::string path = f.Path("pipe");
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  return path;
}
std::string Socket(const Folder& f) {
  const std::string path = f.Path("sock");
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::copy_n(path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1), address.sun_path);
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(s);
  return path;
}

const Input kInputs[] = {
    {"RegularFile", SmallFile, 4096, 1000, nullptr},
    {"RegularFileAtTheLimit", SmallFile, 1000, 1000, nullptr},
    {"RegularFilePastTheLimit", SmallFile, 999, 0, "larger than 0 MB, the limit"},
    {"EmptyFile", [](const Folder& f) { return f.Write("empty.svg", ""); }, 4096, 0, nullptr},
    {"Missing", [](const Folder& f) { return f.Path("missing.svg"); }, 4096, 0, "cannot open: No such file"},
    {"Folder", [](const Folder& f) { return f.Path(""); }, 4096, 0, "is a folder"},
    {"EndlessDevice", [](const Folder&) { return std::string("/dev/zero"); }, pages::kMaxFileBytes, 0, "not a regular file"},
    {"FifoWithoutWriter", Fifo, pages::kMaxFileBytes, 0, "not a regular file"},
    {"Socket", Socket, pages::kMaxFileBytes, 0, "cannot open"},
};

class InputFiles : public ::testing::TestWithParam<Input> {};

TEST_P(InputFiles, AreReadWithinTheLimitOrRefused) {
  const Input& c = GetParam();
  Folder f;
  const std::string path = c.make(f);
  std::vector<uint8_t> bytes{1, 2, 3};
  std::string error;
  const bool ok = pages::ReadWholeFile(path, bytes, error, c.limit);
  if (c.error == nullptr) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(bytes.size(), c.size);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_TRUE(bytes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, InputFiles, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<Input>& info) { return info.param.name; });

// Standard input may be a pipe: it is read, with the same limit ("-" or its own path).
class StandardInput : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { std::signal(SIGPIPE, previous_); }
  void (*previous_)(int) = SIG_DFL;

  // Runs read() with a pipe as standard input, a writer thread sending `bytes`.
  bool ReadPiped(const std::string& path, size_t sending, size_t limit, std::vector<uint8_t>& out,
                 std::string& error) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::thread writer([&] {
      const std::string chunk(4096, 'p');
      for (size_t sent = 0; sent < sending;) {
        const ssize_t n = ::write(fds[1], chunk.data(), std::min(chunk.size(), sending - sent));
        if (n <= 0) break;   // the reader stopped
        sent += size_t(n);
      }
      ::close(fds[1]);
    });
    const bool ok = pages::ReadWholeFile(path, out, error, limit);
    ::dup2(saved, 0);   // closes the pipe's read end: a writer still sending sees EPIPE
    ::close(saved);
    writer.join();
    return ok;
  }
};

TEST_F(StandardInput, APipeIsReadWithTheSameLimit) {
  for (const char* path : {"-", "/dev/stdin"}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(ReadPiped(path, 100000, 1 << 20, out, error)) << error;
    EXPECT_EQ(out.size(), 100000u);
    EXPECT_FALSE(ReadPiped(path, 3 << 20, 1 << 20, out, error));
    EXPECT_EQ(error.rfind("larger than 1 MB", 0), 0u) << error;
    EXPECT_TRUE(out.empty());
  }
}

// What a user sees: one line, no job, no hang.
TEST(StampPrint, PagesAndImagesThatAreNoRegularFilesAreOneLineErrors) {
  Folder f;
  const std::string fifo = Fifo(f);
  f.Write("zero.page", "image 0 0 10 10 /dev/zero\n");
  f.Write("fifo.page", "image 0 0 10 10 " + fifo + "\n");
  struct Case {
    std::string page, error;
  };
  const Case cases[] = {
      {"/dev/zero", "stamp: /dev/zero: not a regular file"},
      {fifo, "stamp: " + fifo + ": not a regular file"},
      {f.Path("zero.page"), "stamp: " + f.Path("zero.page") + ":1:"},
      {f.Path("fifo.page"), "stamp: " + f.Path("fifo.page") + ":1:"},
  };
  for (const Case& c : cases) {
    const auto r = f.Stamp("print " + c.page + " -o " + f.Path("job.prn"));
    EXPECT_NE(r.status, 0) << c.page;
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(f.Exists("job.prn")) << c.page;
  }
}

}  // namespace
}  // namespace stamp::test
