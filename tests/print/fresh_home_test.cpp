// `stamp print` in a home it has never run in: the default profile's folder does not exist yet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"

namespace stamp {
namespace {

// Sets an environment variable (or removes it) for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FreshHome, PrintMakesTheProfileFolderAndTheJob) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  jobs::test::TempDir dir;
  const std::string home = dir.Path("home");
  ASSERT_EQ(std::system(("mkdir " + home).c_str()), 0);
  EnvVar h("HOME", home.c_str()), p("STAMP_PROFILE", nullptr), x("XDG_CONFIG_HOME", nullptr);
  const std::string page = std::string(STAMP_SOURCE_DIR) + "/tests/data/pages/a_rect_text.svg";
  const std::string job = dir.Path("a.prn");
  const jobs::test::CommandRun run = jobs::test::Stamp(dir, "print " + page + " -o " + job);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::ifstream(job).good());
  EXPECT_TRUE(std::ifstream(home + "/.config/tessan-stamp/win.ini").good()) << run.err;
}

}  // namespace
}  // namespace stamp
