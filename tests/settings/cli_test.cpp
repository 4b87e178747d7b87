// The stamp command's settings, presets and caps subcommands, run as a separate process on a
// temporary profile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

// Runs the real stamp program and judges it from outside, by exit code, captured text and the
// profile it leaves behind. A command passes from Stamp through Start, which forks and redirects,
// to Finish, which waits and gathers an Outcome. The fixture's temporary profile is the state
// shared between runs, so later commands in a test build on what earlier ones wrote. Start and
// Finish must be paired with the same directory and tag, since the tag names the files that carry
// the output across.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Gives an empty string both for an empty file and for one that cannot be opened. Binary mode
// keeps the bytes as stamp wrote them, so the exact comparisons hold.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The environment variable wins over the build directory fixed at compile time, so the tests can
// be pointed at another binary without rebuilding.
std::string StampBinary() {
  const char* bin = std::getenv("STAMP_BIN");
  return bin != nullptr ? bin : STAMP_BINARY_DIR "/src/app/stamp";
}

// Starts stamp with args; its output goes to files named after tag in dir.
pid_t Start(const std::string& dir, const std::string& tag, const std::vector<std::string>& args) {
  const std::string bin = StampBinary();
  const std::string outPath = dir + "/" + tag + ".out", errPath = dir + "/" + tag + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    // O_TRUNC drops the output of an earlier run with the same tag. Two runs that overlap
    // therefore need different tags.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptors 1 and 2 survive execv, so stamp writes into the files without knowing of them.
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    // execv takes pointers to non-const char. They point into bin and args, which stay alive until
    // the call replaces the process, and the list must end with a null pointer.
    argv.push_back(const_cast<char*>(bin.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output inherited
    // from the test process, and the parent sees exit code 127.
    _exit(127);
  }
  return pid;
}

// Waiting comes before reading, because the files are complete only once the process has ended.
Outcome Finish(pid_t pid, const std::string& dir, const std::string& tag) {
  Outcome run;
  int status = 0;
  waitpid(pid, &status, 0);
  // A process killed by a signal has no exit code. It is reported as -1, which no normal exit can
  // give, as those lie in 0 to 255.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(dir + "/" + tag + ".out");
  run.err = Slurp(dir + "/" + tag + ".err");
  return run;
}

class Cli : public SettingsTest {
 protected:
  // Takes args by value so that the insertion changes its own copy: {"caps"} becomes --profile,
  // the path, caps. Each call reuses the tag "run", which is fine because the earlier Outcome
  // already holds its text.
  Outcome Stamp(std::vector<std::string> args) {
    args.insert(args.begin(), {"--profile", profile.path()});
    return Finish(Start(profile.dir(), "run", args), profile.dir(), "run");
  }
};

// Compared byte for byte, so the order of the keys and the final newline count too. The empty
// Preset at the end means that the base settings are in use.
const char* const kFreshShow =
    "Orientation=2\nPaperType=0\nPieceLength=4572\nPieceWidth=6096\nScale=100\nCopies=1\n"
    "PrintQuality=161\nRasterPower=50\nRasterSpeed=50\nVectorPower=50\nVectorSpeed=50\nJobType=2\n"
    "Stamp.Mode=0\nStamp.Bits=1\nStamp.Edges=2\nStamp.Shoulders=25\nAutoFocus=1\nCompression=7\n"
    "VectorRate=50\nAutoRate=0\nPreset=\n";

TEST_F(Cli, ShowOnAFreshProfile) {
  const Outcome run = Stamp({"settings", "show", "--plain"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kFreshShow);
  EXPECT_EQ(run.err, "");
  // Showing the settings is enough to create the section: the profile is read back after a command
  // that set nothing.
  EXPECT_EQ(Value("Tessan Stamp,FILE", "PrintQuality"), "161")
      << "the driver made the base section";
  // "settings" alone shows too; options may follow the subcommand.
  const Outcome again =
      Finish(Start(profile.dir(), "again", {"settings", "--profile", profile.path()}),
             profile.dir(), "again");
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // Both sides are without --plain, so this compares the default layout with itself and not with
  // kFreshShow.
  EXPECT_EQ(again.out, Stamp({"settings", "show"}).out);
}

TEST_F(Cli, PortAndDeviceChooseTheSection) {
  // The section is named without the colon that the command line gives in LPT1:, and the alias
  // ties the device name Engraver to Tessan Stamp.
  profile.Write("[PrinterAliases]\nEngraver=Tessan Stamp\n[Engraver,LPT1]\nRasterPower=66\n");
  const Outcome run = Stamp({"--device", "Engraver", "--port", "LPT1:", "settings", "show", "--plain"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The newlines on both sides pin the whole line, so neither a longer key ending in RasterPower
  // nor a value such as 660 would match.
  EXPECT_NE(run.out.find("\nRasterPower=66\n"), std::string::npos) << run.out;
}

TEST_F(Cli, SetGoodValuesGoesThroughTheDriver) {
  // The lower case printquality must reach the key PrintQuality, so key names are matched without
  // regard to case.
  const Outcome set =
      Stamp({"settings", "set", "RasterPower=80", "Stamp.Shoulders=30", "printquality=605"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.err, "");
  EXPECT_EQ(Value("Tessan Stamp,FILE", "RasterPower"), "80");
  EXPECT_EQ(Value("Tessan Stamp,FILE", "Stamp.Shoulders"), "30");
  EXPECT_EQ(Value("Tessan Stamp,FILE", "PrintQuality"), "605");
  // An empty string means the key is there with no value; a key that is absent reads as
  // "<missing>".
  EXPECT_EQ(Value("Tessan Stamp,FILE", "CurrentPreset"), "") << "kept by DM_UPDATE";
  const Outcome show = Stamp({"settings", "show", "--plain"});
  EXPECT_NE(show.out.find("\nRasterPower=80\n"), std::string::npos);
  EXPECT_NE(show.out.find("\nPrintQuality=605\n"), std::string::npos);
}

// args follow "settings set" on the command line; errorPart need only occur somewhere in the error
// text.
struct BadSet {
  std::vector<std::string> args;
  const char* errorPart;
};

class CliBadSet : public Cli, public ::testing::WithParamInterface<BadSet> {};

TEST_P(CliBadSet, RefusedAndNothingWritten) {
  // The first show lets the driver write its base section. Without it, the comparison at the end
  // could differ just because that section was created.
  ASSERT_EQ(Stamp({"settings", "show"}).exitCode, 0);
  const std::string before = profile.Read();
  std::vector<std::string> args = {"settings", "set"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const Outcome run = Stamp(args);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("stamp: ", 0), 0u) << run.err;
  // The first newline must also be the last character, so there is exactly one line. Empty text
  // would pass here, since npos equals 0 - 1, but the prefix check before it rules that out.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find(GetParam().errorPart), std::string::npos) << run.err;
  EXPECT_EQ(profile.Read(), before);
}

// Where a good value comes before a bad one, as in RasterPower=80 with Bogus=1, the case shows
// that values are not written one by one. The Scale and VectorRate case has two errors, which must
// come joined by "; " on one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadSet,
    ::testing::Values(BadSet{{"RasterPower=abc"}, "not a whole number"},
                      BadSet{{"RasterPower=80", "Bogus=1"}, "unknown setting \"Bogus\""},
                      BadSet{{"RasterPower"}, "expected KEY=VALUE"},
                      BadSet{{"RasterPower=70000"}, "not a whole number"},
                      BadSet{{"JobType=5"}, "Error: job type, must be 0, 1 or 2"},
                      BadSet{{"Copies=2"}, "Error: number of copies, must be 1"},
                      BadSet{{"PrintQuality=300"}, "Error: print quality, invalid resolution"},
                      BadSet{{"RasterPower=80", "RasterSpeed=0"}, "RasterSpeed 0 is out of range"},
                      BadSet{{"Scale=50", "VectorRate=101"},
                             "Error: scale, must be 100; Error: VectorRate 101"},
                      BadSet{{"Orientation=1"}, "never written by the driver"}));

// Saving a preset also makes it current, so a later set changes that preset and not the base. Here
// the base keeps 70, Deep goes to 90, and Fine, saved after that, starts from 90.
TEST_F(Cli, PresetsSaveListDelete) {
  ASSERT_EQ(Stamp({"settings", "set", "RasterPower=70"}).exitCode, 0);
  Outcome run = Stamp({"presets", "save", "Deep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Stamp({"settings", "set", "RasterPower=90"}).exitCode, 0);  // into preset Deep
  ASSERT_EQ(Stamp({"presets", "save", "Fine"}).exitCode, 0);
  EXPECT_EQ(Value("Tessan Stamp:Deep,FILE", "RasterPower"), "90");
  EXPECT_EQ(Value("Tessan Stamp:Fine,FILE", "RasterPower"), "90");
  EXPECT_EQ(Value("Tessan Stamp,FILE", "RasterPower"), "70");

  run = Stamp({"presets", "list"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The star marks the current preset, the one saved last.
  EXPECT_EQ(run.out, "  Deep\n* Fine\n");
  EXPECT_NE(Stamp({"settings", "show", "--plain"}).out.find("\nPreset=Fine\n"), std::string::npos);

  // Fine is the current preset, so deleting it must also clear the selection, or the next show
  // would refer to a section that is gone.
  run = Stamp({"presets", "delete", "Fine"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(SectionExists("Tessan Stamp:Fine,FILE"));
  EXPECT_EQ(Stamp({"presets"}).out, "  Deep\n");
  const Outcome show = Stamp({"settings", "show", "--plain"});
  EXPECT_NE(show.out.find("\nPreset=\n"), std::string::npos);
  EXPECT_NE(show.out.find("\nRasterPower=70\n"), std::string::npos) << "back to the base settings";

  run = Stamp({"presets", "delete", "Nope"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(run.err, "stamp: no preset named \"Nope\"\n");
  // Names are kept in one list separated by commas, so "a,b" would read back as two presets.
  run = Stamp({"presets", "save", "a,b"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("comma"), std::string::npos);
  run = Stamp({"presets", "save", std::string(250, 'x')});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("too long"), std::string::npos);
  // None of the refused commands has touched the list.
  EXPECT_EQ(Value("Tessan Stamp,FILE", "Presets"), "Deep");
}

// A device name longer than the record's field: the preset commands use the sections the driver
// keeps, those of the name cut to the field.
TEST_F(Cli, PresetsOfALongDeviceName) {
  // Of the 40 characters 31 remain in section names, while the alias line still needs the full
  // name.
  const std::string longName(40, 'N');
  const std::string base = longName.substr(0, 31) + ",FILE";
  profile.Write("[PrinterAliases]\n" + longName + "=Tessan Stamp\n");
  Outcome run = Stamp({"--device", longName, "presets", "save", "Deep"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Value(base, "Presets"), "Deep");
  run = Stamp({"--device", longName, "presets", "list"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "* Deep\n");
  run = Stamp({"--device", longName, "presets", "delete", "Deep"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Deleting the last preset leaves the key in place with an empty value.
  EXPECT_EQ(Value(base, "Presets"), "");
  EXPECT_FALSE(SectionExists(longName.substr(0, 31) + ":Deep,FILE"));
}

TEST_F(Cli, FullPresetListIsReported) {
  // The list is filled by one name of 505 characters, so the 8 characters of ",Another" no longer
  // fit.
  profile.Write("[Tessan Stamp,FILE]\nPresets=" + std::string(505, 'a') + "\n");
  const Outcome run = Stamp({"presets", "save", "Another"});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("Tessan Stamp: Too many presets, please delete some\n"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("stamp: preset \"Another\" was saved but is not listed"),
            std::string::npos);
  // The settings are stored even though the name could not be listed, which is why the command
  // reports an error and the section exists all the same.
  EXPECT_EQ(Value("Tessan Stamp:Another,FILE", "RasterPower"), "50")
      << "the settings are still saved";
}

TEST_F(Cli, Caps) {
  const Outcome run = Stamp({"caps"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Each piece is looked for on its own, so their order is not checked, but spacing inside a piece
  // is. DC_SIZE 68 and DC_EXTRA 316 add up to the 384 bytes of the whole record. The bytes C2 BE
  // are the UTF-8 form of the three-quarters sign.
  for (const char* part :
       {"DC_FIELDS (1): 0x00004603 (orientation, paper size, default source, print quality, "
        "TrueType option)\n",
        "DC_PAPERS (2): 41 paper numbers: 1 2 3", " 40 41\n", "   1   2794 x  2159\n",
        "DC_MINEXTENT (4): 254 x 254", "DC_MAXEXTENT (5): 5588 x 4318",
        "DC_BINS (6): 1 bin: number 7", "DC_SIZE (8): 68\n", "DC_EXTRA (9): 316\n",
        "DC_VERSION (10): 0x030A\n", "DC_DRIVER (11): 0x0430\n",
        "DC_BINNAMES (12): 1 bin name: Laser Bed\n",
        "DC_ENUMRESOLUTIONS (13): 14 resolutions: 161x161 (160 dpi)", "1209x1209 (1200 dpi)\n",
        "DC_TRUETYPE (15): 1 (TrueType as bitmaps)", "DC_PAPERNAMES (16): 41 paper names:",
        "  22  Envelope #12 11 x 4 \xC2\xBE in\n", "DC_COPIES (18): 1\n"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

TEST_F(Cli, UnwritableProfileIsAOneLineError) {
  // Tests run as root, so permissions stop nothing: use places no file can be made in.
  const std::string file = profile.dir() + "/plain";
  std::ofstream(file) << "x";
  // One path lies in folders that do not exist, the other below a regular file, and neither can be
  // opened or created. With four commands each this makes eight runs, including show and caps,
  // which set nothing.
  for (const std::string& path : {profile.dir() + "/missing/folder/win.ini", file + "/win.ini"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"settings", "show"},
          std::vector<std::string>{"settings", "set", "RasterPower=80"},
          std::vector<std::string>{"presets", "save", "X"}, std::vector<std::string>{"caps"}}) {
      // Built by hand because Stamp would put the working profile in front.
      std::vector<std::string> full = {"--profile", path};
      full.insert(full.end(), args.begin(), args.end());
      const Outcome run = Finish(Start(profile.dir(), "bad", full), profile.dir(), "bad");
      EXPECT_EQ(run.exitCode, 1) << path << " " << args[0];
      EXPECT_EQ(run.out, "") << path << " " << args[0];
      EXPECT_EQ(run.err.rfind("stamp: ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
  }
}

// Two processes saving different presets at once: the profile's writes are serialised, so both
// sections come through whole, and the list of names, read and written in one step, holds both.
TEST_F(Cli, ConcurrentSavesKeepBothPresets) {
  for (int round = 0; round < 4; ++round) {
    // Each round starts from an empty profile, so both processes also compete to create the base
    // section.
    profile.Write("");
    const pid_t a =
        Start(profile.dir(), "a", {"--profile", profile.path(), "presets", "save", "Alpha"});
    const pid_t b =
        Start(profile.dir(), "b", {"--profile", profile.path(), "presets", "save", "Beta"});
    // Both processes are started before either is waited for; waiting in between would run them
    // one after the other and test nothing concurrent.
    const Outcome ra = Finish(a, profile.dir(), "a");
    const Outcome rb = Finish(b, profile.dir(), "b");
    EXPECT_EQ(ra.exitCode, 0) << ra.err;
    EXPECT_EQ(rb.exitCode, 0) << rb.err;
    for (const char* section : {"Tessan Stamp:Alpha,FILE", "Tessan Stamp:Beta,FILE"})
      EXPECT_EQ(SectionEntries(section).size(), 18u) << section << "\n" << profile.Read();
    // The base section has the same 18 settings plus CurrentPreset and Presets.
    EXPECT_EQ(SectionEntries("Tessan Stamp,FILE").size(), 18u + 2) << profile.Read();
    const std::string list = Value("Tessan Stamp,FILE", "Presets");
    // Either process may get to the list first, so both orders are right; a lost update would
    // leave a single name.
    EXPECT_TRUE(list == "Alpha,Beta" || list == "Beta,Alpha") << list;
  }
}

}  // namespace
}  // namespace stamp::test
