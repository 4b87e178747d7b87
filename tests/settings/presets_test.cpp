// The preset list, the preset in use and deleting presets.
#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

constexpr const char* kBase = "Tessan Stamp,LPT1";

struct AddCase {
  const char* list;  // null: no "Presets" key
  std::string name;
  int16_t result;
  std::string after;  // "<missing>" when no key
  bool full;          // the "too many" message shown
};

class AddPreset : public SettingsTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddPreset, Bookkeeping) {
  const AddCase& c = GetParam();
  if (c.list != nullptr)
    profile.Write(std::string("[Tessan Stamp,LPT1]\nPresets=") + c.list + "\n");
  EXPECT_EQ(AddPresetToList("Tessan Stamp", "LPT1:", c.name.c_str()), c.result);
  EXPECT_EQ(Value(kBase, "Presets"), c.after);
  if (c.full) {
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].text, "Too many presets, please delete some");
    EXPECT_EQ(messages.shown()[0].title, "Tessan Stamp");
    EXPECT_EQ(messages.shown()[0].flags, host::MB_OK);
  } else {
    EXPECT_TRUE(messages.shown().empty());
  }
}

const std::string k500(500, 'a');
const std::string k511(511, 'b');

INSTANTIATE_TEST_SUITE_P(
    Cases, AddPreset,
    ::testing::Values(
        AddCase{nullptr, "Small", 1, "Small", false}, AddCase{"", "Small", 1, "Small", false},
        AddCase{"Small", "Large", 1, "Small,Large", false},
        AddCase{"Small", "Small", 0, "Small", false},
        // Whole names are compared: a name that is the start or a part of a listed one, or of
        // the list, is added.
        AddCase{"Small", "Smal", 1, "Small,Smal", false},
        AddCase{"Smaller", "Small", 1, "Smaller,Small", false},
        AddCase{"Small,Large", "all", 1, "Small,Large,all", false},
        AddCase{"Small,Large", "Large", 0, "Small,Large", false},
        AddCase{"A,Small,B", "Small", 0, "A,Small,B", false},
        // An empty name is always listed in a non-empty list, and written alone in an empty one.
        AddCase{"Small", "", 0, "Small", false}, AddCase{nullptr, "", 1, "", false},
        // 500 + "," + 10 = 511 fits; one more does not.
        AddCase{k500.c_str(), "0123456789", 1, k500 + ",0123456789", false},
        AddCase{k500.c_str(), "0123456789X", 0, k500, true}, AddCase{nullptr, k511, 1, k511, false},
        AddCase{nullptr, k511 + "c", 0, "<missing>", true}));

TEST_F(SettingsTest, PresetListIsReadCutTo511Characters) {
  profile.Write("[Tessan Stamp,LPT1]\nPresets=" + std::string(600, 'z') + "\n");
  EXPECT_EQ(ReadPresetList("Tessan Stamp", "LPT1:"), std::string(511, 'z'));
  EXPECT_EQ(ReadPresetList("Tessan Stamp", "LPT2:"), "");
}

TEST_F(SettingsTest, CurrentPresetIsWrittenInTheBaseSection) {
  WriteCurrentPreset("Tessan Stamp", "LPT1:", "Deep");
  EXPECT_EQ(Value(kBase, "CurrentPreset"), "Deep");
  WriteCurrentPreset("Tessan Stamp", "LPT1", "");
  EXPECT_EQ(Value(kBase, "CurrentPreset"), "");
}

struct DeleteCase {
  std::string profile;  // after the base section header
  std::string name;
  std::string presets;  // "Presets" after
  std::string current;  // "CurrentPreset" after
  std::vector<std::string> sectionsLeft;
  std::vector<std::string> sectionsGone;
};

class DeletePresets : public SettingsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletePresets, Cases) {
  const DeleteCase& c = GetParam();
  profile.Write(std::string("[Tessan Stamp,LPT1]\nRasterPower=60\n") + c.profile);
  DeletePreset("Tessan Stamp", "LPT1:", c.name.c_str());
  EXPECT_EQ(Value(kBase, "Presets"), c.presets);
  EXPECT_EQ(Value(kBase, "CurrentPreset"), c.current);
  EXPECT_EQ(Value(kBase, "RasterPower"), "60") << "the base settings stay";
  for (const std::string& s : c.sectionsLeft) EXPECT_TRUE(SectionExists(s)) << s;
  for (const std::string& s : c.sectionsGone) EXPECT_FALSE(SectionExists(s)) << s;
}

const std::string kLong34(34, 'L');
const std::string kLong300(300, 'L');

INSTANTIATE_TEST_SUITE_P(
    Cases, DeletePresets,
    ::testing::Values(
        DeleteCase{"Presets=A,B,C\nCurrentPreset=B\n[Tessan Stamp:A,LPT1]\nJobType=1\n"
                   "[Tessan Stamp:B,LPT1]\nJobType=1\n[Tessan Stamp:C,LPT1]\nJobType=1\n",
                   "B",
                   "A,C",
                   "",
                   {"Tessan Stamp:A,LPT1", "Tessan Stamp:C,LPT1"},
                   {"Tessan Stamp:B,LPT1"}},
        // Another preset in use stays in use.
        DeleteCase{"Presets=A,B\nCurrentPreset=A\n[Tessan Stamp:B,LPT1]\nJobType=1\n",
                   "B",
                   "A",
                   "A",
                   {},
                   {"Tessan Stamp:B,LPT1"}},
        // Empty items are kept; the comparison is exact; every equal item goes.
        DeleteCase{"Presets=A,,B\n", "A", ",B", "<missing>", {}, {}},
        DeleteCase{"Presets=A,a\n", "a", "A", "<missing>", {}, {}},
        DeleteCase{"Presets=A,B,A\n", "A", "B", "<missing>", {}, {}},
        DeleteCase{"Presets=A\n", "A", "", "<missing>", {}, {}},
        // Not listed: the list is rewritten unchanged and the section still goes.
        DeleteCase{"Presets=Z\n[Tessan Stamp:X,LPT1]\nJobType=1\n",
                   "X",
                   "Z",
                   "<missing>",
                   {},
                   {"Tessan Stamp:X,LPT1"}},
        // An empty list changes nothing, the section stays.
        DeleteCase{"Presets=\n[Tessan Stamp:X,LPT1]\nJobType=1\n",
                   "X",
                   "",
                   "<missing>",
                   {"Tessan Stamp:X,LPT1"},
                   {}},
        DeleteCase{"[Tessan Stamp:X,LPT1]\nJobType=1\n",
                   "X",
                   "<missing>",
                   "<missing>",
                   {"Tessan Stamp:X,LPT1"},
                   {}},
        // "CurrentPreset" is compared as read, cut to 33 characters.
        DeleteCase{"Presets=" + kLong34 + "\nCurrentPreset=" + kLong34 + "\n",
                   kLong34,
                   "",
                   kLong34,
                   {},
                   {}},
        // Names that map to the base section never delete it.
        // (A missing "CurrentPreset" reads as the empty name, so it is written empty.)
        DeleteCase{"Presets=A,\n", "", "A", "", {"Tessan Stamp,LPT1"}, {}},
        DeleteCase{"Presets=" + kLong300.substr(0, 300) + "\n",
                   kLong300,
                   "",
                   "<missing>",
                   {"Tessan Stamp,LPT1"},
                   {}}));

}  // namespace
}  // namespace stamp::test
