// Reading the profile: the service's answers for a table of profile texts, including text a
// person or a broken program may have left in the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/kernel.h"
#include "kernel/profile_helpers.h"
#include "platform/kernel/profile_file.h"
#include "support/temp_profile.h"

namespace {

using stamp::test::Keys;
using stamp::test::ReadString;

// Nothing is written first, so each read falls back to what the caller passed, and the empty error
// text shows that this counts as normal.
TEST(ProfileRead, MissingFileReadsEmptyWithoutError) {
  TempProfile profile;
  EXPECT_EQ(host::ProfileReadInt("Rubber", "Fenced", 1), 1);
  EXPECT_EQ(ReadString("Rubber", "Fenced", "dflt"), "dflt");
  EXPECT_TRUE(Keys("Rubber").empty());
  EXPECT_EQ(host::TakeProfileError(), "");
}

// One row of the table. The text is a C string and ends at its first NUL, so inputs that hold a
// NUL have tests of their own further down.
struct ReadCase {
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* string;   // what ReadString gives with default "<none>"
  int16_t number;       // what ReadInt gives with default -7
};

class ProfileReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTable, ReadsAsExpected) {
  const ReadCase& c = GetParam();
  TempProfile profile;
  profile.Write(std::string(c.text, std::strlen(c.text)));
  EXPECT_EQ(ReadString(c.section, c.key), c.string);
  EXPECT_EQ(host::ProfileReadInt(c.section, c.key, -7), c.number);
  EXPECT_EQ(host::TakeProfileError(), "");
}

// Names match without regard to case. A number is an optional sign with digits directly behind it,
// read up to the first other character, so "42mm wide" is 42 and "- 5" is 0. Numbers outside 16
// bits clamp instead of wrapping: 65586 gives 32767, not 50. In Latin1Value the literal is split
// before the e, since the hex escape would otherwise take that letter as another digit.
const ReadCase kReadCases[] = {
    {"Plain", "[s]\nk=12\n", "s", "k", "12", 12},
    {"CaseOfSectionAndKey", "[Tessan Stamp,LPT1]\nRasterPower=80\n", "tessan STAMP,lpt1", "RASTERpower", "80", 80},
    {"BlanksAroundNamesAndValue", "  [ s ]  \n  k  =  34  \n", "s", "k", "34", 34},
    {"CallerBlanksIgnored", "[s]\nk=1\n", " s ", " k", "1", 1},
    {"MissingKey", "[s]\nother=1\n", "s", "k", "<none>", -7},
    {"MissingSection", "[t]\nk=1\n", "s", "k", "<none>", -7},
    {"KeyBeforeAnySectionIsNotRead", "k=1\n[s]\n", "s", "k", "<none>", -7},
    {"KeyOfNextSectionIsNotRead", "[s]\n[t]\nk=1\n", "s", "k", "<none>", -7},
    {"EmptyValueIsZero", "[s]\nk=\n", "s", "k", "", 0},
    {"NegativeNumber", "[s]\nk=-12\n", "s", "k", "-12", -12},
    {"PlusSign", "[s]\nk=+12\n", "s", "k", "+12", 12},
    {"LeadingNumberOfText", "[s]\nk=42mm wide\n", "s", "k", "42mm wide", 42},
    {"TextIsZero", "[s]\nk=yes\n", "s", "k", "yes", 0},
    {"LoneSignIsZero", "[s]\nk=-\n", "s", "k", "-", 0},
    {"HexIsItsLeadingZero", "[s]\nk=0x1F\n", "s", "k", "0x1F", 0},
    {"SignThenBlankIsZero", "[s]\nk=- 5\n", "s", "k", "- 5", 0},
    {"LargestInt", "[s]\nk=32767\n", "s", "k", "32767", 32767},
    {"SmallestInt", "[s]\nk=-32768\n", "s", "k", "-32768", -32768},
    {"BeyondRangeClamps", "[s]\nk=65586\n", "s", "k", "65586", 32767},
    {"BelowRangeClamps", "[s]\nk=-40000\n", "s", "k", "-40000", -32768},
    {"HugeNumberClamps", "[s]\nk=999999999999999999999999\n", "s", "k", "999999999999999999999999", 32767},
    {"FirstDuplicateKeyWins", "[s]\nk=1\nK=2\n", "s", "k", "1", 1},
    {"RepeatedSectionIsOne", "[s]\na=1\n[t]\nk=9\n[S]\nk=2\n", "s", "k", "2", 2},
    {"ValueKeepsEquals", "[s]\nk=a=b\n", "s", "k", "a=b", 0},
    {"CommentsAreNotKeys", "[s]\n;k=1\n#k=2\nk=3\n", "s", "k", "3", 3},
    {"LineWithoutEqualsIgnored", "[s]\njust words\nk=5\n", "s", "k", "5", 5},
    {"EmptyKeyIgnored", "[s]\n=5\nk=6\n", "s", "k", "6", 6},
    {"CrLfLines", "[s]\r\nk=7\r\n", "s", "k", "7", 7},
    {"LastLineWithoutEnd", "[s]\nk=8", "s", "k", "8", 8},
    {"Utf8Bom", "\xEF\xBB\xBF[s]\nk=9\n", "s", "k", "9", 9},
    {"UnclosedHeaderIsNotASection", "[s]\n[t\nk=4\n", "s", "k", "4", 4},
    {"NameWithBracket", "[Tessan Stamp:a]b,LPT1]\nk=3\n", "Tessan Stamp:a]b,LPT1", "k", "3", 3},
    {"NameWithCommaAndColon", "[Tessan Stamp:Small,C:\\OUT]\nk=3\n", "Tessan Stamp:Small,C:\\OUT", "k", "3", 3},
    {"Latin1Value", "[s]\nk=Gr\xF6\xDF" "e\n", "s", "k", "Gr\xF6\xDF" "e", 0},
};

// The row's name becomes part of the test's name, so GoogleTest needs it unique in the table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTable, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileRead, BinaryJunkIsSurvivedAndKept) {
  TempProfile profile;
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length; as a plain C string it would end at its first
  // NUL and be empty. Two of these lines have a NUL before their equals sign, and both belong to
  // section s, so Keys may list k alone.
  const std::string middle = "\x00\x01\xFF\xFE=\x00[\n\x7F\x80garbage\n\x00k\x00=zz\n"s;
  const std::string junk = "[s]\nk=1\n" + middle + "[t]\nk=2\n";
  profile.Write(junk);
  EXPECT_EQ(host::ProfileReadInt("s", "k", 0), 1);
  EXPECT_EQ(host::ProfileReadInt("t", "k", 0), 2);
  EXPECT_EQ(Keys("s"), std::vector<std::string>{"k"}) << "a key holding a NUL is not listed";
  ASSERT_TRUE(host::ProfileWriteString("t", "k", "3"));
  std::string after = profile.Read();
  EXPECT_NE(after.find(middle), std::string::npos) << "unparsed bytes are kept";
  EXPECT_EQ(host::ProfileReadInt("t", "k", 0), 3);
  EXPECT_EQ(host::TakeProfileError(), "");
}

TEST(ProfileRead, ValueWithNulReadsUpToIt) {
  TempProfile profile;
  using namespace std::string_literals;
  profile.Write("[s]\nk=ab\0cd\n"s);
  EXPECT_EQ(ReadString("s", "k"), "ab");
}

TEST(ProfileRead, OverlongLineAndValue) {
  TempProfile profile;
  // Both lengths exceed 65535, so a length held in 16 bits would wrap. The value is cut to 255
  // characters plus the NUL, and 5000 nines clamp to 32767.
  std::string longValue(100000, 'v');
  std::string longKey(70000, 'K');
  profile.Write("[s]\n" + longKey + "=1\nk=" + longValue + "\nn=" + std::string(5000, '9') + "\n");
  EXPECT_EQ(ReadString("s", "k", "", 256), longValue.substr(0, 255));
  EXPECT_EQ(host::ProfileReadInt("s", "n", 0), 32767);
  EXPECT_EQ(host::ProfileReadInt("s", longKey.c_str(), 0), 1);
}

struct LimitCase {
  int size;
  const char* expected;
};

TEST(ProfileRead, StringLengthLimit) {
  TempProfile profile;
  profile.Write("[s]\nk=abcdef\n");
  const LimitCase cases[] = {{1, ""}, {2, "a"}, {6, "abcde"}, {7, "abcdef"}, {100, "abcdef"}};
  for (const LimitCase& c : cases) {
    // The buffer is four bytes larger than the size passed on, so an X still at index c.size shows
    // that the NUL was counted in: size 6 holds "abcde", size 7 the whole value.
    std::vector<char> buf(size_t(c.size) + 4, 'X');
    int n = host::ProfileReadString("s", "k", "", buf.data(), c.size);
    EXPECT_EQ(std::string(buf.data()), c.expected) << "size " << c.size;
    EXPECT_EQ(n, int(std::strlen(c.expected)));
    EXPECT_EQ(buf[size_t(c.size)], 'X') << "nothing written past the buffer, size " << c.size;
  }
  // The default is cut the same way.
  char small[4];
  EXPECT_EQ(host::ProfileReadString("s", "missing", "defaults", small, 4), 3);
  EXPECT_STREQ(small, "def");
  // No buffer, no room, no names: no crash, nothing copied.
  EXPECT_EQ(host::ProfileReadString("s", "k", "", nullptr, 10), 0);
  EXPECT_EQ(host::ProfileReadString("s", "k", "", small, 0), 0);
  EXPECT_EQ(host::ProfileReadString(nullptr, "k", "d", small, 4), 1);
  EXPECT_STREQ(small, "d");
  EXPECT_EQ(host::ProfileReadString("s", "k", nullptr, small, 4), 3);
  // small still holds "abc" from the call before, so the empty string checked next shows that the
  // buffer is ended even when there is nothing to copy.
  EXPECT_EQ(host::ProfileReadString("s", "missing", nullptr, small, 4), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(host::ProfileReadInt(nullptr, "k", 5), 5);
  EXPECT_EQ(host::ProfileReadInt("s", nullptr, 5), 5);
}

TEST(ProfileRead, ListKeysInFileOrderOnceEach) {
  TempProfile profile;
  // b=9 repeats B, whose first spelling is kept, while C=4 from the second header joins the same
  // list. The commented c=3 and the line without an equals sign give no key.
  profile.Write("[s]\nB=1\n; c=3\na=2\nb=9\njunk\n[t]\nz=1\n[S]\nC=4\n");
  EXPECT_EQ(Keys("s"), (std::vector<std::string>{"B", "a", "C"}));
  EXPECT_EQ(Keys("missing"), std::vector<std::string>{});
}

TEST(ProfileRead, ListKeysCutToSizeKeepsWholeKeys) {
  TempProfile profile;
  profile.Write("[s]\nabc=1\nde=2\nfghij=3\n");
  // "abc\0de\0fghij\0" is 13 characters, and a final NUL.
  struct Case {
    int size;
    int count;
    std::vector<std::string> keys;
  };
  // A key is listed only if it fits whole with the final NUL behind it. Size 13 lacks room for
  // that NUL, so fghij is dropped and 7 characters remain. Size 8 just fits abc and de; size 4
  // cannot hold abc, which needs 5.
  const Case cases[] = {{14, 13, {"abc", "de", "fghij"}}, {13, 7, {"abc", "de"}}, {8, 7, {"abc", "de"}},
                        {7, 4, {"abc"}},                   {5, 4, {"abc"}},        {4, 0, {}},
                        {2, 0, {}}};
  for (const Case& c : cases) {
    std::vector<char> buf(size_t(c.size) + 4, 'X');
    EXPECT_EQ(host::ProfileListKeys("s", buf.data(), c.size), c.count) << "size " << c.size;
    EXPECT_EQ(buf[size_t(c.count)], '\0');
    if (c.count > 0) {
      EXPECT_EQ(buf[size_t(c.count) - 1], '\0');
    }
    EXPECT_EQ(buf[size_t(c.size)], 'X') << "nothing written past the buffer";
    std::vector<std::string> got;
    // The step reads got.back(), which is there because the loop body has added a key before the
    // step runs.
    for (int i = 0; i < c.count; i += int(got.back().size()) + 1) got.emplace_back(buf.data() + i);
    EXPECT_EQ(got, c.keys) << "size " << c.size;
  }
  char one[1] = {'X'};
  EXPECT_EQ(host::ProfileListKeys("s", one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(host::ProfileListKeys("s", nullptr, 10), 0);
}

TEST(ProfileRead, SeesAnEditMadeBehindItsBack) {
  TempProfile profile;
  profile.Write("[s]\nk=1\n");
  // This read gives the service the chance to keep a copy; one checked by file size alone would
  // answer 1 again after the next edit.
  EXPECT_EQ(host::ProfileReadInt("s", "k", 0), 1);
  profile.Write("[s]\nk=2\n");   // same size, same file, edited in place
  EXPECT_EQ(host::ProfileReadInt("s", "k", 0), 2);
  profile.Write("[s]\nk=345\n");
  EXPECT_EQ(host::ProfileReadInt("s", "k", 0), 345);
}

}  // namespace
