// host::OutputFile, shared by file jobs and the preview picture: where the bytes of each kind of
// target go, and what a discarded or failed file leaves (the target as it was, no temporary).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/spool/spooler.h"
#include "support/temp_profile.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Entries(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

bool WriteAll(host::OutputFile& out, const std::string& bytes) {
  return ::write(out.fd(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

TEST(OutputFile, LinksAreFollowedAndStayLinks) {
  TempProfile folder;
  const std::string d = folder.dir();
  std::ofstream(d + "/real") << "old";
  ASSERT_EQ(::symlink("real", (d + "/one").c_str()), 0);
  ASSERT_EQ(::symlink(("" + d + "/one").c_str(), (d + "/two").c_str()), 0);   // a link to a link
  ASSERT_EQ(::symlink("sub/new", (d + "/dangling").c_str()), 0);
  ASSERT_EQ(::mkdir((d + "/sub").c_str(), 0755), 0);
  struct Case {
    const char* link;
    const char* file;   // where the bytes land
  };
  for (const Case& c : {Case{"one", "real"}, Case{"two", "real"}, Case{"dangling", "sub/new"}}) {
    SCOPED_TRACE(c.link);
    const bool existed = ::access((d + "/" + c.file).c_str(), F_OK) == 0;
    const std::string before = Slurp(d + "/" + c.file);
    host::OutputFile out;
    std::string reason;
    ASSERT_TRUE(out.Open(d + "/" + c.link, reason)) << reason;
    ASSERT_TRUE(WriteAll(out, std::string("via ") + c.link));
    EXPECT_EQ(Slurp(d + "/" + c.file), before) << "nothing reaches the file before the commit";
    EXPECT_EQ(::access((d + "/" + c.file).c_str(), F_OK) == 0, existed);
    ASSERT_TRUE(out.Commit(reason)) << reason;
    EXPECT_EQ(Slurp(d + "/" + c.file), std::string("via ") + c.link);
    struct stat st;
    ASSERT_EQ(::lstat((d + "/" + c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

TEST(OutputFile, ADiscardedOrUnopenableFileLeavesEverythingAsItWas) {
  TempProfile folder;
  const std::string d = folder.dir();
  std::ofstream(d + "/target") << "old";
  ASSERT_EQ(::symlink("loop", (d + "/loop").c_str()), 0);
  ASSERT_EQ(::mkdir((d + "/folder").c_str(), 0755), 0);
  const int before = Entries(d);
  {
    host::OutputFile out;
    std::string reason;
    ASSERT_TRUE(out.Open(d + "/target", reason));
    ASSERT_TRUE(WriteAll(out, "new"));
    out.Discard();
  }
  {
    host::OutputFile out;   // dropped without a commit
    std::string reason;
    ASSERT_TRUE(out.Open(d + "/target", reason));
    ASSERT_TRUE(WriteAll(out, "new"));
  }
  EXPECT_EQ(Slurp(d + "/target"), "old");
  struct Bad {
    const char* path;
    const char* reason;
  };
  for (const Bad& b : {Bad{"loop", "Too many levels of symbolic links"}, Bad{"folder", "it is a folder"},
                       Bad{"none/x", "folder '"}}) {
    SCOPED_TRACE(b.path);
    host::OutputFile out;
    std::string reason;
    EXPECT_FALSE(out.Open(d + "/" + b.path, reason));
    EXPECT_NE(reason.find(b.reason), std::string::npos) << reason;
    EXPECT_EQ(out.fd(), -1);
  }
  EXPECT_EQ(Entries(d), before) << "no temporary is left";
}

}  // namespace
