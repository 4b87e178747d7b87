// Settings: device names at their field's limit, callers' records no longer than their header,
// and profile values kept by several writers at once.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/profile_update.h"
#include "settings_fixture.h"

namespace stamp::test {
namespace {

// A device name longer than the record's field (aliased to the model, so kept): the base section
// whose presence decides whether the record is read is the one it is read from and written to,
// named by the name the record holds; a section kept there is not overwritten with defaults.
TEST_F(SettingsTest, LongDeviceNameReadsTheSectionItWrites) {
  const std::string longName(40, 'N');
  const std::string section = longName.substr(0, 31) + ",FILE";
  profile.Write("[PrinterAliases]\n" + longName + "=Tessan Stamp\n[" + section +
                "]\nRasterPower=70\n");
  EXPECT_EQ(Copy(longName.c_str()).RasterPower, 70);
  EXPECT_EQ(Value(section, "RasterPower"), "70");

  // An update lists its preset where the dialog, which goes by the record's name, reads the list.
  DeviceSettings record = Copy(longName.c_str());
  std::strcpy(record.PresetName, "Deep");
  ASSERT_EQ(EXTDEVICEMODE(0, 0, nullptr, longName.c_str(), "FILE:", &record, nullptr,
                          DM_MODIFY | DM_UPDATE),
            1);
  EXPECT_EQ(Value(section, "Presets"), "Deep");
  EXPECT_EQ(Value(section, "CurrentPreset"), "Deep");
  EXPECT_FALSE(SectionExists(longName + ",FILE"));
}

// A caller's record of another driver may be no longer than the public header; the questions
// answered from a record read no more of it than that.
TEST_F(SettingsTest, CapabilitiesReadOnlyTheHeaderOfTheCallersRecord) {
  DeviceSettings full;
  InitDefaultSettings(&full, "Other");
  full.dmDriverExtra = 0;
  full.dmFields = 0x0403;
  std::vector<char> header(static_cast<size_t>(kPublicSize));
  std::memcpy(header.data(), &full, header.size());
  const auto* record = reinterpret_cast<const DeviceSettings*>(header.data());
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 1, nullptr, record), 0x0403u);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 8, nullptr, record), 68u);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 9, nullptr, record), 0u);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 10, nullptr, record), 0x030Au);
}

// ---- One value changed in one step ----

TEST_F(SettingsTest, UpdateStringReadsChangesAndWritesOneValue) {
  profile.Write("; kept\n[S]\nK = old\nOther=1\n");
  std::string seen = "<not called>";
  EXPECT_TRUE(host::ProfileUpdateString("s", "k", [&](std::string& v) {
    seen = v;
    v += ",new";
    return true;
  }));
  EXPECT_EQ(seen, "old");
  EXPECT_EQ(profile.Read(), "; kept\n[S]\nK = old,new\nOther=1\n");

  // Missing key and section read as empty and are made.
  EXPECT_TRUE(host::ProfileUpdateString("T", "New", [&](std::string& v) {
    seen = v;
    v = "x";
    return true;
  }));
  EXPECT_EQ(seen, "");
  EXPECT_EQ(Value("T", "New"), "x");

  // Declined, or a value no line can hold: nothing is written.
  const std::string before = profile.Read();
  EXPECT_TRUE(host::ProfileUpdateString("S", "K", [](std::string& v) {
    v = "ignored";
    return false;
  }));
  EXPECT_FALSE(host::ProfileUpdateString("S", "K", [](std::string& v) {
    v = "two\nlines";
    return true;
  }));
  EXPECT_FALSE(host::ProfileUpdateString("S", "K=", [](std::string&) { return true; }));
  EXPECT_FALSE(host::ProfileUpdateString("S", "K", nullptr));
  EXPECT_EQ(profile.Read(), before);
}

TEST_F(SettingsTest, UpdateStringReportsAProfileThatCannotBeWritten) {
  const std::string file = profile.dir() + "/plain";
  std::ofstream(file) << "x";
  host::UseProfileFile(file + "/win.ini");
  bool called = false;
  EXPECT_FALSE(host::ProfileUpdateString("S", "K", [&](std::string& v) {
    called = true;
    v = "1";
    return true;
  }));
  EXPECT_FALSE(called);
  host::UseProfileFile(profile.path());
}

std::vector<std::string> Listed(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// Several writers adding and deleting presets at the same moment: every name added is listed
// once, every name deleted is gone, and no other name is lost.
TEST_F(SettingsTest, PresetListKeepsEveryNameOfConcurrentWriters) {
  constexpr int kWriters = 6;
  constexpr int kNamesEach = 8;
  std::string old;
  for (int i = 0; i < kWriters; ++i) old += std::string(old.empty() ? "" : ",") + "Q" + char('a' + i);
  profile.Write("[Tessan Stamp,LPT1]\nPresets=" + old + "\nCurrentPreset=Qa\n");

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([w] {
      for (int n = 0; n < kNamesEach; ++n) {
        const std::string name = "P" + std::to_string(w) + std::to_string(n);
        EXPECT_EQ(AddPresetToList("Tessan Stamp", "LPT1:", name.c_str()), 1) << name;
        if (n == kNamesEach / 2) {
          const std::string gone = std::string("Q") + char('a' + w);
          DeletePreset("Tessan Stamp", "LPT1:", gone.c_str());
        }
      }
    });
  for (std::thread& t : writers) t.join();

  const std::vector<std::string> items = Listed(Value("Tessan Stamp,LPT1", "Presets"));
  const std::multiset<std::string> got(items.begin(), items.end());
  std::multiset<std::string> want;
  for (int w = 0; w < kWriters; ++w)
    for (int n = 0; n < kNamesEach; ++n) want.insert("P" + std::to_string(w) + std::to_string(n));
  EXPECT_EQ(got, want) << Value("Tessan Stamp,LPT1", "Presets");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "CurrentPreset"), "");
  EXPECT_TRUE(messages.shown().empty());
}

}  // namespace
}  // namespace stamp::test
