// A user who never ran stamp: no ~/.config/tessan-stamp yet. The first print makes the folder and
// keeps the profile there.
#include <gtest/gtest.h>

#include <filesystem>

#include "print/print_fixture.h"

namespace stamp::print_test {
namespace {

TEST(FreshHome, TheFirstPrintMakesTheProfileFolder) {
  Folder f;
  f.Write("p.page", "rectangle 10 10 100 100\nbrush solid #000000\nrectangle 30 30 60 60\n");
  const char* bin = std::getenv("STAMP_BIN");
  ASSERT_NE(bin, nullptr);
  const std::string home = f.Path("home");
  std::filesystem::create_directories(home);
  const std::string command = "env -u STAMP_PROFILE -u XDG_CONFIG_HOME HOME=" + home + " " + bin + " print " +
                              f.Path("p.page") + " -o " + f.Path("job.prn") + " >" + f.Path("stdout") + " 2>" +
                              f.Path("stderr");
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0) << f.Read("stderr");
  EXPECT_EQ(f.Read("stderr").find("cannot write profile"), std::string::npos) << f.Read("stderr");
  EXPECT_TRUE(std::filesystem::exists(home + "/.config/tessan-stamp/win.ini"));
  EXPECT_TRUE(f.Exists("job.prn"));
}

}  // namespace
}  // namespace stamp::print_test
