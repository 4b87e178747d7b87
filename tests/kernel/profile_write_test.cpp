// Changing the profile: the exact text each edit leaves, so that what a person wrote (comments,
// blank lines, order, spelling, line ends) survives, and bad names are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/kernel.h"
#include "kernel/profile_helpers.h"
#include "platform/kernel/profile_file.h"
#include "support/temp_profile.h"

namespace {

using namespace std::string_literals;

enum class Op { kWrite, kDeleteKey, kDeleteSection };

// before and after are std::string because some rows hold NULs. Deletes leave value null, and
// deletes of a section leave key null too.
struct EditCase {
  const char* name;
  std::string before;
  Op op;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class ProfileEditTable : public ::testing::TestWithParam<EditCase> {};

// The whole file is compared, so a lost comment, a moved line or a changed line end fails the row
// just as a wrong value does.
TEST_P(ProfileEditTable, LeavesExpectedText) {
  const EditCase& c = GetParam();
  TempProfile profile;
  // Rows with an empty before skip the write, so the service has to create the section in a
  // profile that holds nothing yet.
  if (!c.before.empty()) profile.Write(c.before);
  bool ok = false;
  switch (c.op) {
    case Op::kWrite: ok = host::ProfileWriteString(c.section, c.key, c.value); break;
    case Op::kDeleteKey: ok = host::ProfileDeleteKey(c.section, c.key); break;
    case Op::kDeleteSection: ok = host::ProfileDeleteSection(c.section); break;
  }
  // Success is expected of every row, also where a delete finds nothing to remove.
  EXPECT_TRUE(ok);
  EXPECT_EQ(host::TakeProfileError(), "");
  EXPECT_EQ(profile.Read(), c.after);
}

// One text for several rows, with details an edit could damage: blanks around an equals sign, a
// comment between keys, and a comment just before the next header. Keep it above kEditCases, which
// is built from it at program start, in order of definition.
const std::string kPersonal =
    "; settings of my engraver\n"
    "[Tessan Stamp,LPT1]\n"
    "rasterpower = 40\n"
    "# speed is slow on purpose\n"
    "RasterSpeed=20\n"
    "\n"
    "; next one is the default printer\n"
    "[windows]\n"
    "device=Tessan Stamp,STAMPTES,LPT1:\n";

// A rewritten key keeps its own spelling and blanks: "rasterpower = 40" becomes "rasterpower = 55"
// though RasterPower was asked for. A new key goes in ahead of the blank lines and comments that
// end its section. Writing keeps the first match and drops later duplicates, also those under a
// repeated header. Deleting a section leaves the comment right before the next header, but takes
// one that stands before a key of its own, as "; b's own" does.
const EditCase kEditCases[] = {
    {"NewFile", "", Op::kWrite, "s", "k", "v", "[s]\nk=v\n"},
    {"NewKeyAfterLastKeyBeforeTrailingComment", kPersonal, Op::kWrite, "Tessan Stamp,LPT1", "JobType", "1",
     "; settings of my engraver\n[Tessan Stamp,LPT1]\nrasterpower = 40\n# speed is slow on purpose\n"
     "RasterSpeed=20\nJobType=1\n\n; next one is the default printer\n[windows]\n"
     "device=Tessan Stamp,STAMPTES,LPT1:\n"},
    {"ExistingKeyKeepsPlaceSpellingAndBlanks", kPersonal, Op::kWrite, "TESSAN STAMP,lpt1", "RasterPower",
     "55",
     "; settings of my engraver\n[Tessan Stamp,LPT1]\nrasterpower = 55\n# speed is slow on purpose\n"
     "RasterSpeed=20\n\n; next one is the default printer\n[windows]\n"
     "device=Tessan Stamp,STAMPTES,LPT1:\n"},
    {"NewSectionAtEndAfterABlankLine", kPersonal, Op::kWrite, "Rubber", "Fenced", "0",
     kPersonal + "\n[Rubber]\nFenced=0\n"},
    {"NewKeyInEmptySectionGoesUnderHeader", "[a]\n\n[b]\nx=1\n", Op::kWrite, "a", "k", "1",
     "[a]\nk=1\n\n[b]\nx=1\n"},
    {"NewKeyInFirstOccurrenceOfRepeatedSection", "[a]\nx=1\n[b]\n[a]\ny=2\n", Op::kWrite, "a", "k", "3",
     "[a]\nx=1\nk=3\n[b]\n[a]\ny=2\n"},
    {"DuplicatesDroppedOnWrite", "[a]\nk=1\nx=0\nK=2\n[b]\nk=9\n", Op::kWrite, "a", "k", "5",
     "[a]\nk=5\nx=0\n[b]\nk=9\n"},
    {"DuplicateInRepeatedSectionDropped", "[a]\nk=1\n[A]\nk=2\n", Op::kWrite, "a", "k", "5",
     "[a]\nk=5\n[A]\n"},
    {"EmptyValue", "[a]\nk=1\n", Op::kWrite, "a", "k", "", "[a]\nk=\n"},
    {"NullValueWritesEmpty", "[a]\nk=1\n", Op::kWrite, "a", "k", nullptr, "[a]\nk=\n"},
    {"CrLfKeptAndUsedForNewLines", "[a]\r\nk=1\r\n", Op::kWrite, "a", "n", "2", "[a]\r\nk=1\r\nn=2\r\n"},
    {"CrLfKeptOnRewrittenLine", "[a]\r\nk=1\r\n", Op::kWrite, "a", "k", "2", "[a]\r\nk=2\r\n"},
    {"BomKept", "\xEF\xBB\xBF[a]\nk=1\n", Op::kWrite, "a", "k", "2", "\xEF\xBB\xBF[a]\nk=2\n"},
    {"MissingFinalLineEndAdded", "[a]\nk=1", Op::kWrite, "a", "n", "2", "[a]\nk=1\nn=2\n"},
    {"UnreadLinesKept", "[a]\njust words\n\x01\x02\n"s + "k=1\n", Op::kWrite, "a", "k", "2",
     "[a]\njust words\n\x01\x02\nk=2\n"},
    {"JunkWithNulKept", "[a]\nk=1\n\x00\xFF junk\n"s, Op::kWrite, "a", "n", "2",
     "[a]\nk=1\n\x00\xFF junk\nn=2\n"s},
    {"ValueWithEqualsAndBrackets", "", Op::kWrite, "a", "k", "x=[y]", "[a]\nk=x=[y]\n"},
    {"NameBlanksTrimmed", "", Op::kWrite, " a ", " k ", "1", "[a]\nk=1\n"},
    {"DeleteKeyAndItsDuplicates", "[a]\nk=1\n; keep me\nx=2\nK=3\n[b]\nk=4\n", Op::kDeleteKey, "A", "k",
     nullptr, "[a]\n; keep me\nx=2\n[b]\nk=4\n"},
    {"DeleteMissingKeyChangesNothing", "[a]\nx=1", Op::kDeleteKey, "a", "k", nullptr, "[a]\nx=1"},
    {"DeleteSectionKeepsCommentOfNext", kPersonal, Op::kDeleteSection, "tessan stamp,lpt1", nullptr,
     nullptr,
     "; settings of my engraver\n\n; next one is the default printer\n[windows]\n"
     "device=Tessan Stamp,STAMPTES,LPT1:\n"},
    {"DeleteLastSection", "[a]\nk=1\n[b]\n; b's own\nk=2\n", Op::kDeleteSection, "b", nullptr, nullptr,
     "[a]\nk=1\n"},
    {"DeleteEveryOccurrence", "[a]\nk=1\n[b]\nx=1\n[A]\nk=2\n", Op::kDeleteSection, "a", nullptr,
     nullptr, "[b]\nx=1\n"},
    {"DeleteMissingSectionChangesNothing", "[a]\nk=1", Op::kDeleteSection, "b", nullptr, nullptr,
     "[a]\nk=1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileEditTable, ::testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWrite, WrittenValuesReadBackAsThemselves) {
  TempProfile profile;
  const char* values[] = {"0", "-32768", "32767", "4572", "Tessan Stamp:Small", "a,b,c", ""};
  for (const char* v : values) {
    ASSERT_TRUE(host::ProfileWriteString("s", "k", v));
    EXPECT_EQ(stamp::test::ReadString("s", "k"), v);
  }
  // The header's text is "[Tessan Stamp:a]b,LPT1]", so writing, reading and deleting must agree
  // that the name runs to the last bracket. The default 0 after the delete shows that the section
  // is gone.
  ASSERT_TRUE(host::ProfileWriteString("Tessan Stamp:a]b,LPT1", "k", "1"));
  EXPECT_EQ(host::ProfileReadInt("Tessan Stamp:a]b,LPT1", "k", 0), 1);
  EXPECT_TRUE(host::ProfileDeleteSection("Tessan Stamp:a]b,LPT1"));
  EXPECT_EQ(host::ProfileReadInt("Tessan Stamp:a]b,LPT1", "k", 0), 0);
}

TEST(ProfileWrite, LongValueWrittenAndCutOnRead) {
  TempProfile profile;
  std::string value(5000, 'p');
  ASSERT_TRUE(host::ProfileWriteString("s", "Presets", value.c_str()));
  // A read size of 512 gives 511 characters and a NUL. The second read gives all 5000, so the cut
  // is made on reading and the file holds the whole value.
  EXPECT_EQ(stamp::test::ReadString("s", "Presets", "", 512), value.substr(0, 511));
  EXPECT_EQ(stamp::test::ReadString("s", "Presets", "", 6000), value);
}

struct RefusedCase {
  const char* name;
  const char* section;
  const char* key;
  const char* value;
};

class ProfileRefusedWrite : public ::testing::TestWithParam<RefusedCase> {};

// Names and values that would split a line or change its meaning are refused: a value such as
// "1\n[windows]\ndevice=x" must not plant a section of its own.
TEST_P(ProfileRefusedWrite, RefusedWithErrorAndFileUnchanged) {
  const RefusedCase& c = GetParam();
  TempProfile profile;
  profile.Write("[a]\nk=1\n");
  EXPECT_FALSE(host::ProfileWriteString(c.section, c.key, c.value));
  // Taking the error also clears it, so it cannot show up in a test run later in the same process.
  std::string error = host::TakeProfileError();
  EXPECT_NE(error.find(profile.path()), std::string::npos) << error;
  EXPECT_EQ(profile.Read(), "[a]\nk=1\n");
}

// Names are judged after their outer blanks are dropped, so " #k" counts as a comment and "  " as
// empty. A key "k=x" would read back as key k with the value "x=1".
const RefusedCase kRefused[] = {
    {"ValueWithLineEnd", "a", "k", "1\n[windows]\ndevice=x"},
    {"ValueWithCarriageReturn", "a", "k", "1\r2"},
    {"SectionWithLineEnd", "a]\n[b", "k", "1"},
    {"KeyWithLineEnd", "a", "k\nx", "1"},
    {"KeyWithEquals", "a", "k=x", "1"},
    {"KeyLikeComment", "a", ";k", "1"},
    {"KeyLikeHashComment", "a", " #k", "1"},
    {"KeyLikeHeader", "a", "[k]", "1"},
    {"EmptyKey", "a", "  ", "1"},
    {"EmptySection", "", "k", "1"},
    {"NullSection", nullptr, "k", "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRefusedWrite, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWrite, NullNamesRefusedByDeletes) {
  TempProfile profile;
  profile.Write("[a]\nk=1\n");
  // Null is refused for names only; as a value it writes an empty one, as the row
  // NullValueWritesEmpty expects.
  EXPECT_FALSE(host::ProfileWriteString("a", nullptr, "1"));
  EXPECT_FALSE(host::ProfileDeleteKey("a", nullptr));
  EXPECT_FALSE(host::ProfileDeleteKey(nullptr, "k"));
  EXPECT_FALSE(host::ProfileDeleteSection(nullptr));
  EXPECT_NE(host::TakeProfileError(), "");
  EXPECT_EQ(profile.Read(), "[a]\nk=1\n");
}

TEST(ProfileWrite, FirstErrorIsKeptUntilTaken) {
  TempProfile profile;
  EXPECT_FALSE(host::ProfileWriteString("a", "k=", "1"));
  EXPECT_FALSE(host::ProfileWriteString("a", "k", "\n"));
  // The key with an equals sign failed first, so its message is the one kept. The message for the
  // line end in the value is dropped, which the empty second take shows.
  std::string first = host::TakeProfileError();
  EXPECT_NE(first.find("\"=\""), std::string::npos) << first;
  EXPECT_EQ(host::TakeProfileError(), "");
}

}  // namespace
