// Presets as files: an exported preset imports back to the same record byte for byte, and a
// hostile file changes nothing in the profile.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "app/presets_files.h"
#include "jobs/run_stamp.h"
#include "jobs/temp_dir.h"
#include "support/temp_profile.h"

namespace stamp::app {
namespace {

using stamp::jobs::test::CommandRun;
using stamp::jobs::test::Stamp;
using stamp::jobs::test::TempDir;

// Points the preset functions at the temporary profile, so that they read and write that file.
CommonOptions Options(const TempProfile& profile) {
  CommonOptions options;
  options.profile = profile.path();
  return options;
}

// A profile with preset "Red" of the given section body.
void WritePreset(const TempProfile& profile, const std::string& body) {
  // The body lands under the last section header, so it must be made of whole key lines.
  // CurrentPreset stays empty, which lets a test see whether an import selects a preset.
  profile.Write("[Tessan Stamp,FILE]\nPresets=Red\nCurrentPreset=\n[Tessan Stamp:Red,FILE]\n" + body);
}

// Works on a copy and clears the whole name array, not just its first character, because the
// records are compared with memcmp and leftover bytes after the terminator would count as a
// difference.
DeviceSettings Unnamed(DeviceSettings record) {
  std::memset(record.PresetName, 0, sizeof record.PresetName);
  return record;
}

TEST(PresetFiles, AnExportedPresetImportsBackToTheSameRecord) {
  // Each body sets a different group of keys, several of them at the end of their range, such as
  // VectorPower=100 and VectorSpeed=1.
  const std::string presets[] = {
      "PrintQuality=605\nRasterPower=70\nRasterSpeed=20\nStamp.Shoulders=30\nStamp.Bits=2\n",
      "PaperType=0\nPieceLength=600\nPieceWidth=900\nPrintQuality=1209\nJobType=1\nAutoFocus=0\nVectorRate=99\n",
      "PrintQuality=161\nJobType=0\nAutoRate=1\nVectorPower=100\nVectorSpeed=1\nStamp.Edges=0\nStamp.Mode=1\n",
      "PrintQuality=403\n",  // every other key read with its default
  };
  for (const std::string& body : presets) {
    SCOPED_TRACE(body);
    TempProfile profile;
    WritePreset(profile, body);
    const CommonOptions options = Options(profile);
    // The path under test: profile to record, record to text, text to file, file to a second
    // preset, and back to a record. Comparing the two records shows a key lost or altered at any
    // step.
    const DeviceSettings red = ReadPresetRecord(options, "Red");
    const std::string text = PresetFileText(options, red, "Red");
    TempDir dir;
    const std::string file = dir.Write("red.ini", text);
    ImportPreset(options, file, "Copy");
    const DeviceSettings copy = ReadPresetRecord(options, "Copy");
    EXPECT_STREQ(copy.PresetName, "Copy");
    const DeviceSettings a = Unnamed(red), b = Unnamed(copy);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Exported again, the copy's text differs only in its name.
    std::string again = PresetFileText(options, copy, "Copy");
    // Replaces every "Copy" in the text, since the name stands both in the header comment and in
    // the Name key.
    again = std::regex_replace(again, std::regex("Copy"), "Red");
    EXPECT_EQ(again, text);
    // The preset in use is left alone, and the file's own name is taken without --as.
    EXPECT_NE(profile.Read().find("CurrentPreset=\n"), std::string::npos) << profile.Read();
    // Red already exists here, so this also shows that an import may write over a preset of the
    // same name.
    ImportPreset(options, file, "");
    const DeviceSettings red2 = Unnamed(ReadPresetRecord(options, "Red"));
    EXPECT_EQ(std::memcmp(&a, &red2, sizeof a), 0);
  }
}

TEST(PresetFiles, TheHeaderNamesDeviceDateAndResolution) {
  TempProfile profile;
  WritePreset(profile, "PrintQuality=605\n");
  const CommonOptions options = Options(profile);
  const std::string text = PresetFileText(options, ReadPresetRecord(options, "Red"), "Red");
  // A search from the end that is limited to position 0 matches only if the text starts with this
  // line.
  EXPECT_EQ(text.rfind("; Tessan Stamp preset \"Red\"\n", 0), 0u) << text;
  // The export time differs on each run, so only its shape is checked.
  EXPECT_TRUE(std::regex_search(text, std::regex("\n; exported: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} UTC\n")))
      << text;
  // PrintQuality is not the plain resolution: the value 605 is shown as 600 dpi.
  EXPECT_NE(text.find("\n; resolution: 600 dpi (PrintQuality 605)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n; device: Tessan Stamp (port FILE:)\n"), std::string::npos) << text;
  EXPECT_THROW(ReadPresetRecord(options, "Blue"), CommandError);
}

TEST(PresetFiles, AHostileFileChangesNothing) {
  TempProfile profile;
  WritePreset(profile, "PrintQuality=605\nRasterPower=70\n");
  const CommonOptions options = Options(profile);
  const std::string good = PresetFileText(options, ReadPresetRecord(options, "Red"), "Red");
  // Makes a hostile file by changing one spot of a valid export, so that nothing else in it can be
  // the reason for the refusal. A search text that is absent fails the test, so a changed export
  // format cannot leave a case testing an unmodified file.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    const size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string text;
    // The name to import under; when empty, the Name key of the file is used.
    std::string as;
  };
  // Some cases replace values that the profile never sets, such as RasterSpeed=50 and JobType=2.
  // The export writes the defaults too, so changing a default means changing its case here. Texts
  // with NUL bytes are built with an explicit length, as a plain literal would end at the first
  // NUL: "AutoRate=0" plus one NUL makes 11. The comma and the bracket are refused in names
  // because both delimit the section header that holds the name.
  const std::vector<Case> cases = {
      {"a word for a number", replaced("RasterPower=70", "RasterPower=seventy"), "X"},
      {"a fraction", replaced("RasterPower=70", "RasterPower=70.5"), "X"},
      {"beyond 16 bits", replaced("RasterPower=70", "RasterPower=70000"), "X"},
      {"power above 100", replaced("RasterPower=70", "RasterPower=170"), "X"},
      {"speed 0", replaced("RasterSpeed=50", "RasterSpeed=0"), "X"},
      {"a resolution that is none", replaced("PrintQuality=605", "PrintQuality=600"), "X"},
      {"a scale", replaced("Scale=100", "Scale=50"), "X"},
      {"a standard paper", replaced("PaperType=0", "PaperType=9"), "X"},
      {"huge shoulders", replaced("Stamp.Shoulders=25", "Stamp.Shoulders=30000"), "X"},
      {"negative widening", replaced("Stamp.Bits=1", "Stamp.Bits=-1"), "X"},
      {"a job type that is none", replaced("JobType=2", "JobType=3"), "X"},
      {"an extra section", good + "[Tessan Stamp,FILE]\nRasterPower=1\n", "X"},
      {"an extra key", good + "Orientation=1\n", "X"},
      {"an unknown key", good + "Laser=on\n", "X"},
      {"a key twice", good + "RasterPower=60\n", "X"},
      {"a key missing", replaced("VectorRate=50\n", ""), "X"},
      {"no section", replaced("[Preset]\n", ""), "X"},
      {"a line without =", replaced("AutoRate=0", "AutoRate"), "X"},
      {"NUL bytes", replaced("AutoRate=0", std::string("AutoRate=0\0", 11)), "X"},
      {"too large", good + "; " + std::string(20000, 'x') + "\n", "X"},
      {"a name with a comma", good, "Red,Blue"},
      {"a name with a bracket", good, "Red]"},
      {"no name at all", replaced("Name=Red\n", ""), ""},
      {"binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "X"},
  };
  // The state that every refused import must leave behind, compared as raw bytes, so even a
  // reordered or rewritten line counts as a change.
  const std::string before = profile.Read();
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.Write("hostile.ini", c.text);
    EXPECT_THROW(ImportPreset(options, file, c.as), CommandError);
    EXPECT_EQ(profile.Read(), before);
  }
  EXPECT_THROW(ImportPreset(options, dir.Path("none.ini"), "X"), CommandError);
  EXPECT_THROW(ImportPreset(options, dir.Path(""), "X"), CommandError);  // a folder
  EXPECT_EQ(profile.Read(), before);
}

// Runs the same round trip through the binary. The commands build on one another through the
// shared profile, so the early ones are asserted.
TEST(PresetFiles, TheCommandsExportAndImport) {
  if (std::getenv("STAMP_BIN") == nullptr) GTEST_SKIP() << "STAMP_BIN names the stamp binary (set by ctest)";
  TempDir dir;
  const std::string common = "--profile " + dir.Path("win.ini") + " ";
  ASSERT_EQ(Stamp(dir, common + "settings set RasterPower=80 Stamp.Shoulders=40").status, 0);
  ASSERT_EQ(Stamp(dir, common + "presets save Red").status, 0);
  CommandRun run = Stamp(dir, common + "presets export Red -o " + dir.Path("red.ini"));
  ASSERT_EQ(run.status, 0) << run.err;
  run = Stamp(dir, common + "presets import " + dir.Path("red.ini") + " --as Copy");
  ASSERT_EQ(run.status, 0) << run.err;
  run = Stamp(dir, common + "presets list");
  EXPECT_NE(run.out.find("  Copy\n"), std::string::npos) << run.out;
  // The star marks the preset in use: saving Red selected it, and importing Copy did not take that
  // over.
  EXPECT_NE(run.out.find("* Red\n"), std::string::npos) << run.out;
  // Without -o the preset text goes to standard output.
  run = Stamp(dir, common + "presets export Copy");
  EXPECT_NE(run.out.find("\nRasterPower=80\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nStamp.Shoulders=40\n"), std::string::npos) << run.out;
  run = Stamp(dir, common + "presets export Nothing -o " + dir.Path("n.ini"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stamp: no preset named \"Nothing\"\n");
  // A refused export must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("n.ini")));
}

}  // namespace
}  // namespace stamp::app
