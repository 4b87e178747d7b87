// The repair rules, their order and their messages.
#include <gtest/gtest.h>

#include "settings_fixture.h"

namespace stamp::test {
namespace {

// The print quality is set to a known code so that the record breaks no rule; each case then
// breaks only what its own statement changes.
DeviceSettings ValidRecord() {
  DeviceSettings r;
  InitDefaultSettings(&r, "Tessan Stamp");
  r.dmPrintQuality = 302;
  return r;
}

struct RuleCase {
  const char* what;
  void (*set)(DeviceSettings&);
  bool valid;
  // Null together with valid == false marks a rule that repairs without a word.
  const char* message;  // null: none
  // Called only for an invalid case, after the repair; valid cases pass an empty body.
  void (*check)(const DeviceSettings&);
};

// SettingsTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class Rules : public SettingsTest, public ::testing::WithParamInterface<RuleCase> {};

// The second argument of ValidateSettings turns messages on and the third turns repair on. The
// same broken record goes through reporting alone, then repair alone, then both, so each pass
// depends on the one before having left it as expected.
TEST_P(Rules, CheckReportAndRepair) {
  const RuleCase& c = GetParam();
  DeviceSettings record = ValidRecord();
  c.set(record);
  const DeviceSettings before = record;

  // Report only: messages, nothing changed, result 0.
  EXPECT_EQ(ValidateSettings(&record, true, false), 0);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  if (c.valid || c.message == nullptr) {
    EXPECT_TRUE(messages.shown().empty()) << c.what;
  } else {
    // The whole list is compared, so one broken field must give exactly one message and set off no
    // other rule.
    ASSERT_EQ(messages.texts(), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(messages.shown()[0].title, "Tessan Stamp");
    EXPECT_EQ(messages.shown()[0].flags, host::MB_OK);
  }

  // Repair only: silent.
  const size_t shown = messages.shown().size();
  // The result says whether something was repaired, not whether the record was valid: the
  // reporting pass above returned 0 for the same broken record. Messages pile up in the recorder,
  // hence the comparison with the earlier count.
  EXPECT_EQ(ValidateSettings(&record, false, true), c.valid ? 0 : 1) << c.what;
  EXPECT_EQ(messages.shown().size(), shown);
  if (c.valid)
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.what;
  else
    c.check(record);
  // The replacement values must satisfy the rules themselves. If 161 or 50 were not acceptable,
  // this pass would repair again and return 1.
  EXPECT_EQ(ValidateSettings(&record, true, true), 0) << "a repaired record is valid";
}

// Wraps a statement and a check in lambdas without captures, which convert to the plain function
// pointers of RuleCase. The cast to void keeps r used when the check is an empty pair of braces. A
// statement with commas at its top level needs parentheses, as in the "unchecked fields" case, or
// the preprocessor would split it into several arguments.
#define RULE(what, stmt, valid, message, check)                                          \
  RuleCase {                                                                             \
    what, [](DeviceSettings& r) { stmt; }, valid, message, [](const DeviceSettings& r) { \
      (void)r;                                                                           \
      check;                                                                             \
    }                                                                                    \
  }

// Powers run from 0 to 100, but speeds and the vector rate from 1, so 0 is valid for one group and
// becomes 50 in the other. Those five are repaired silently; paper size, scale, copies, quality
// and job type each have a message. Quality accepts codes only: the alias -4 is not translated to
// 1209 but replaced by 161.
INSTANTIATE_TEST_SUITE_P(
    Table, Rules,
    ::testing::Values(
        RULE("paper 9", r.dmPaperSize = 9, false, "Error: paper size, must be 0",
             EXPECT_EQ(r.dmPaperSize, 0)),
        RULE("paper -1", r.dmPaperSize = -1, false, "Error: paper size, must be 0",
             EXPECT_EQ(r.dmPaperSize, 0)),
        RULE("scale 50", r.dmScale = 50, false, "Error: scale, must be 100",
             EXPECT_EQ(r.dmScale, 100)),
        RULE("copies 0", r.dmCopies = 0, false, "Error: number of copies, must be 1",
             EXPECT_EQ(r.dmCopies, 1)),
        RULE("quality 300", r.dmPrintQuality = 300, false,
             "Error: print quality, invalid resolution", EXPECT_EQ(r.dmPrintQuality, 161)),
        RULE("quality -4", r.dmPrintQuality = -4, false, "Error: print quality, invalid resolution",
             EXPECT_EQ(r.dmPrintQuality, 161)),
        RULE("quality 1209", r.dmPrintQuality = 1209, true, nullptr, {}),
        RULE("quality 806", r.dmPrintQuality = 806, true, nullptr, {}),
        RULE("raster power 0", r.RasterPower = 0, true, nullptr, {}),
        RULE("raster power 100", r.RasterPower = 100, true, nullptr, {}),
        RULE("raster power 101", r.RasterPower = 101, false, nullptr, EXPECT_EQ(r.RasterPower, 50)),
        RULE("raster power -1", r.RasterPower = -1, false, nullptr, EXPECT_EQ(r.RasterPower, 50)),
        RULE("raster speed 0", r.RasterSpeed = 0, false, nullptr, EXPECT_EQ(r.RasterSpeed, 50)),
        RULE("raster speed 1", r.RasterSpeed = 1, true, nullptr, {}),
        RULE("vector power 101", r.VectorPower = 101, false, nullptr, EXPECT_EQ(r.VectorPower, 50)),
        RULE("vector power 0", r.VectorPower = 0, true, nullptr, {}),
        RULE("vector speed 0", r.VectorSpeed = 0, false, nullptr, EXPECT_EQ(r.VectorSpeed, 50)),
        RULE("vector speed 100", r.VectorSpeed = 100, true, nullptr, {}),
        RULE("vector rate 0", r.VectorRate = 0, false, nullptr, EXPECT_EQ(r.VectorRate, 50)),
        RULE("vector rate -32768", r.VectorRate = -32768, false, nullptr,
             EXPECT_EQ(r.VectorRate, 50)),
        RULE("vector rate 100", r.VectorRate = 100, true, nullptr, {}),
        RULE("job type 0", r.JobType = 0, true, nullptr, {}),
        RULE("job type 3", r.JobType = 3, false, "Error: job type, must be 0, 1 or 2",
             EXPECT_EQ(r.JobType, 2)),
        RULE("job type -1", r.JobType = -1, false, "Error: job type, must be 0, 1 or 2",
             EXPECT_EQ(r.JobType, 2)),
        // Not checked at all.
        RULE("unchecked fields",
             (r.dmOrientation = -7, r.dmPaperLength = 0, r.dmPaperWidth = -1, r.dmYResolution = 3,
              r.StampShoulders = 0, r.StampBits = 99, r.Compression = -2, r.AutoRate = 5,
              r.AutoFocus = 9),
             true, nullptr, {})));

// The copies are broken before the scale, yet the scale is reported first: the order belongs to
// the rules, not to the caller. Three repairs still return 1, so the result is a flag and not a
// count.
TEST_F(SettingsTest, MessagesComeInRuleOrder) {
  DeviceSettings record = ValidRecord();
  record.dmCopies = 3;
  record.dmScale = 50;
  record.JobType = 5;
  EXPECT_EQ(ValidateSettings(&record, true, true), 1);
  EXPECT_EQ(messages.texts(), (std::vector<std::string>{"Error: scale, must be 100",
                                                        "Error: number of copies, must be 1",
                                                        "Error: job type, must be 0, 1 or 2"}));
  EXPECT_EQ(record.dmCopies, 1);
  EXPECT_EQ(record.dmScale, 100);
  EXPECT_EQ(record.JobType, 2);
}

// Six broken fields give five messages, because the raster speed has none. With repair off the
// result stays 0 even here, so a caller cannot tell from it that the record is bad.
TEST_F(SettingsTest, EveryRuleBrokenAtOnce) {
  DeviceSettings record = ValidRecord();
  record.dmPaperSize = 1;
  record.dmScale = 0;
  record.dmCopies = 2;
  record.dmPrintQuality = 0;
  record.RasterSpeed = 0;
  record.JobType = 9;
  EXPECT_EQ(ValidateSettings(&record, true, false), 0);
  EXPECT_EQ(messages.texts(),
            (std::vector<std::string>{"Error: paper size, must be 0", "Error: scale, must be 100",
                                      "Error: number of copies, must be 1",
                                      "Error: print quality, invalid resolution",
                                      "Error: job type, must be 0, 1 or 2"}));
}

// The text goes out unchanged, without the "Error: " that the rule messages carry.
TEST_F(SettingsTest, ShowSettingsErrorIsAPlainMessageBox) {
  ShowSettingsError("something");
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].title, "Tessan Stamp");
  EXPECT_EQ(messages.shown()[0].text, "something");
  EXPECT_EQ(messages.shown()[0].flags, host::MB_OK);
}

}  // namespace
}  // namespace stamp::test
