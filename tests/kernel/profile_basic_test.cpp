// Reading and writing the profile: the service's answers for a table of profile texts, and the
// text an edit leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "platform/kernel/profile_file.h"
#include "support/temp_profile.h"

namespace {

// Writes profile entries through the host service and checks both what reads return and the exact
// text left in the file. ReadString and Keys wrap the two reads that fill a buffer and check the
// returned length against its contents. Each test makes a TempProfile before its first call.
std::string ReadString(const char* section, const char* key, const char* def = "<none>", int size = 256) {
  std::vector<char> buf(size_t(size) + 8, 'X');
  int n = host::ProfileReadString(section, key, def, buf.data(), size);
  EXPECT_EQ(n, int(std::strlen(buf.data())));
  return std::string(buf.data());
}

std::vector<std::string> Keys(const char* section, int size = 1024) {
  std::vector<char> buf(size_t(size), 'X');
  int n = host::ProfileListKeys(section, buf.data(), size);
  std::vector<std::string> keys;
  int i = 0;
  // Names lie one after another, each with its own NUL. For ab and c the count is 5: i goes from 0
  // to 3 to 5, and the closing NUL sits at index 5, outside the count.
  while (i < n) {
    keys.emplace_back(buf.data() + i);
    i += int(keys.back().size()) + 1;
  }
  EXPECT_EQ(i, n);
  EXPECT_EQ(buf[size_t(n)], '\0') << "list ends with a second NUL";
  return keys;
}

TEST(ProfileBasic, MissingFileReadsEmptyWithoutError) {
  TempProfile profile;
  EXPECT_EQ(host::ProfileReadInt("Rubber", "Fenced", 1), 1);
  EXPECT_EQ(ReadString("Rubber", "Fenced", "dflt"), "dflt");
  EXPECT_TRUE(Keys("Rubber").empty());
  EXPECT_EQ(host::TakeProfileError(), "");
}

TEST(ProfileBasic, WriteCreatesSectionAndReadsBack) {
  TempProfile profile;
  ASSERT_TRUE(host::ProfileWriteString("Tessan Stamp,LPT1", "RasterPower", "80"));
  ASSERT_TRUE(host::ProfileWriteString("tessan stamp,lpt1", "JobType", "1"));
  // The second write spelled the section in lower case, yet it joined the existing section, whose
  // first spelling stays.
  EXPECT_EQ(profile.Read(), "[Tessan Stamp,LPT1]\nRasterPower=80\nJobType=1\n");
  EXPECT_EQ(host::ProfileReadInt("TESSAN STAMP,LPT1", "rasterpower", 0), 80);
  EXPECT_EQ(host::TakeProfileError(), "");
}

}  // namespace
