// EXTDEVICEMODE's mode bits, the store lookup, the busy mark, and the two other setup entry points.
#include <gtest/gtest.h>

#include "platform/kernel/test_hooks.h"
#include "settings_fixture.h"

namespace stamp::test {
namespace {

// Calls the driver's setup entry points directly and checks the result code, the record copied
// out, the profile, the record stored in the environment and the broadcasts. A record is taken
// from the store or built from the profile, may be merged with the caller's, may be edited by a
// dialog, and is then copied out or kept. ScriptDialog replaces the dialog with a function that
// edits the record and returns 1 for OK, 2 for cancel or a negative failure. Profile, store and
// dialog counters belong to the fixture and build up within a test, so the order of calls matters.
constexpr const char* kBase = "Tessan Stamp,FILE";

// Zeroes the record first, so a failed lookup gives defined contents. The byte count must match
// the full record; EXPECT is used because ASSERT cannot return from a function with a result.
DeviceSettings StoredUnder(const char* key) {
  DeviceSettings r;
  std::memset(&r, 0, sizeof r);
  EXPECT_EQ(host::GetEnvironment(key, &r, sizeof r), int16_t(sizeof r));
  return r;
}

TEST_F(SettingsTest, ModeZeroAsksForTheRecordSize) {
  EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 384);
  DeviceSettings out;
  // With mode 0 the other arguments play no part: out is not even initialised, and the size is
  // still the answer.
  EXPECT_EQ(EXTDEVICEMODE(7, 9, &out, "x", "y", &out, "profile", 0), 384);
  EXPECT_EQ(profile.Read(), "") << "nothing read or written";
}

TEST_F(SettingsTest, CopyStoresTheBuiltRecordUnderTheDeviceName) {
  const DeviceSettings record = Copy();
  const DeviceSettings stored = StoredUnder("Tessan Stamp");
  // The whole record is compared, including the bytes behind the ends of the names, so the stored
  // copy must be exact.
  EXPECT_EQ(std::memcmp(&stored, &record, sizeof record), 0);
  EXPECT_TRUE(broadcasts.empty());
  // DM_COPY puts the record in the store but does not write this key, which is why it reads as
  // missing and not as empty.
  EXPECT_EQ(Value(kBase, "CurrentPreset"), "<missing>") << "only DM_UPDATE keeps the preset";
}

TEST_F(SettingsTest, DeviceNameIsCutTo31Characters) {
  const std::string longName(40, 'N');
  profile.Write("[PrinterAliases]\n" + longName + "=Tessan Stamp\n");
  DeviceSettings record = Copy(longName.c_str());
  // The field has 32 bytes, and the last one is kept for the terminator.
  EXPECT_EQ(std::string(record.dmDeviceName), longName.substr(0, 31));
}

// Which stored records EXTDEVICEMODE takes instead of the profile. The lookup key is the base
// section name.
struct StoredCase {
  const char* key;
  int16_t driverVersion;
  int16_t size;
  // How many bytes are put in the store, independent of size, which is only what the record claims
  // in dmSize.
  uint16_t bytes;
  const char* profileName;
  bool used;
};

class StoredRecord : public SettingsTest, public ::testing::WithParamInterface<StoredCase> {};

// Three different values tell the sources apart: 77 is in the stored record, 33 in the profile,
// and 50 would be the default. The driver version is a second witness, as a rebuilt record carries
// 0x0430 and a stored one keeps its own.
TEST_P(StoredRecord, Acceptance) {
  const StoredCase& c = GetParam();
  DeviceSettings stored;
  InitDefaultSettings(&stored, "Tessan Stamp");
  stored.RasterPower = 77;
  stored.dmDriverVersion = c.driverVersion;
  stored.dmSize = c.size;
  host::SetEnvironment(c.key, &stored, c.bytes);
  profile.Write("[Tessan Stamp,FILE]\nRasterPower=33\n");

  DeviceSettings out;
  ASSERT_EQ(EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, c.profileName, DM_COPY), 1);
  EXPECT_EQ(out.RasterPower, c.used ? 77 : 33);
  EXPECT_EQ(out.dmDriverVersion, c.used ? c.driverVersion : 0x0430);
}

// The version must be at least 0x0430, so 0x0500 passes and 0x042F does not. -1 is refused because
// the comparison is signed; read as unsigned it would be 0xFFFF and pass. dmSize must be exactly
// 68, and the key is found whatever its case. The 36 byte case ends after the 32 byte name and two
// 2 byte versions, just where dmSize begins.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredRecord,
    ::testing::Values(StoredCase{"Tessan Stamp,FILE", 0x0430, 68, 384, nullptr, true},
                      StoredCase{"tessan stamp,file", 0x0500, 68, 384, nullptr, true},
                      StoredCase{"Tessan Stamp,FILE", 0x042F, 68, 384, nullptr, false},
                      StoredCase{"Tessan Stamp,FILE", -1, 68, 384, nullptr, false},
                      StoredCase{"Tessan Stamp,FILE", 0x0430, 64, 384, nullptr, false},
                      // Too short to hold dmSize.
                      StoredCase{"Tessan Stamp,FILE", 0x0430, 68, 36, nullptr, false},
                      // A profile file name forces the rebuild.
                      StoredCase{"Tessan Stamp,FILE", 0x0430, 68, 384, "other.ini", false},
                      // Under the device name it is not looked up here.
                      StoredCase{"Tessan Stamp", 0x0430, 68, 384, nullptr, false}));

TEST_F(SettingsTest, StoredRecordWithUnterminatedNamesComesOutTerminated) {
  DeviceSettings stored;
  // Fills every name field to its last byte without a terminator. Only the version and dmSize are
  // then set right, since the record would otherwise be refused and rebuilt.
  std::memset(&stored, 'A', sizeof stored);
  stored.dmDriverVersion = 0x0430;
  stored.dmSize = 68;
  host::SetEnvironment(kBase, &stored, sizeof stored);
  DeviceSettings out = Copy();
  // Each length is one less than its field, so only the last byte was given up for the terminator.
  EXPECT_EQ(std::strlen(out.dmDeviceName), 31u);
  EXPECT_EQ(std::strlen(out.PresetName), 255u);
  EXPECT_EQ(std::strlen(out.PortName), 33u);
}

// ---- DM_MODIFY ----

TEST_F(SettingsTest, ModifyWithAForeignRecordResetsThePrivateFields) {
  profile.Write(
      "[Tessan Stamp,FILE]\nRasterPower=80\nStamp.Shoulders=40\nCurrentPreset=Deep\n"
      "[Tessan Stamp:Deep,FILE]\nRasterPower=90\n");
  DeviceSettings foreign;
  // The fill makes any private field taken over by mistake stand out: RasterPower would read
  // 0x1111, which is 4369.
  std::memset(&foreign, 0x11, sizeof foreign);
  foreign.dmSpecVersion = 0x0320;
  foreign.dmDriverVersion = 0x0100;
  foreign.dmSize = 68;
  foreign.dmDriverExtra = 0;
  // Only the public fields named here may be merged, and each of them gets a value that differs
  // from the driver's own.
  foreign.dmFields = DM_COPIES | DM_PRINTQUALITY | DM_PAPERSIZE;
  foreign.dmCopies = 3;
  foreign.dmPrintQuality = -4;
  foreign.dmPaperSize = 9;

  DeviceSettings out;
  ASSERT_EQ(
      EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", &foreign, nullptr, DM_MODIFY | DM_COPY),
      1);
  EXPECT_EQ(out.dmCopies, 3);
  EXPECT_EQ(out.dmPrintQuality, -4) << "merged records are not repaired";
  EXPECT_EQ(out.dmPaperSize, 9);
  // Neither 80 from the base section nor 90 from the current preset Deep may show through, so the
  // private part is reset and not reread.
  EXPECT_EQ(out.RasterPower, 50) << "defaults, not the profile's";
  EXPECT_EQ(out.StampShoulders, 25);
  EXPECT_STREQ(out.PresetName, "");
  EXPECT_STREQ(out.PortName, "FILE:");
}

// DM_MODIFY with a null input skips the merge, and the record built from the fresh profile comes
// out with its defaults.
TEST_F(SettingsTest, ModifyWithoutInputRecordChangesNothing) {
  DeviceSettings out;
  ASSERT_EQ(
      EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_MODIFY | DM_COPY), 1);
  EXPECT_EQ(out.RasterPower, 50);
  EXPECT_EQ(out.dmPrintQuality, 161);
}

// With a preset name in the record, the settings go to the preset's own section and the base keeps
// its 50. The base section only notes which preset is current and adds it to the list.
TEST_F(SettingsTest, UpdateKeepsTheRecordEverywhere) {
  DeviceSettings in = Copy();
  in.RasterPower = 85;
  in.dmCopies = 1;
  std::strcpy(in.PresetName, "Deep");
  ASSERT_EQ(
      EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", &in, nullptr, DM_MODIFY | DM_UPDATE),
      1);
  EXPECT_EQ(Value(kBase, "CurrentPreset"), "Deep");
  EXPECT_EQ(Value(kBase, "Presets"), "Deep");
  EXPECT_EQ(Value("Tessan Stamp:Deep,FILE", "RasterPower"), "85");
  EXPECT_EQ(Value(kBase, "RasterPower"), "50");
  // The store is keyed by the device name alone, so it holds the latest record whether or not a
  // preset is in use.
  EXPECT_EQ(StoredUnder("Tessan Stamp").RasterPower, 85);
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0].message, 0x001B);
  EXPECT_EQ(broadcasts[0].text, "Tessan Stamp");

  // Back to the base settings: "CurrentPreset" is cleared, the list stays.
  in.PresetName[0] = '\0';
  in.RasterPower = 65;
  ASSERT_EQ(
      EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", &in, nullptr, DM_MODIFY | DM_UPDATE),
      1);
  EXPECT_EQ(Value(kBase, "CurrentPreset"), "");
  EXPECT_EQ(Value(kBase, "Presets"), "Deep");
  EXPECT_EQ(Value(kBase, "RasterPower"), "65");
  EXPECT_EQ(Copy().RasterPower, 65);
}

TEST_F(SettingsTest, UpdateUsesTheResolvedDeviceName) {
  profile.Write("[windows]\ndevice=Shop,STAMPTES,LPT1:\n[PrinterAliases]\nShop=Tessan Stamp\n");
  // "Whatever" does not occur in the profile. The name used is Shop, from the device= line for the
  // same port, and it must be the same in the section, the store and the broadcast. Without an
  // input record, the record that was built is the one kept.
  ASSERT_EQ(EXTDEVICEMODE(0, 0, nullptr, "Whatever", "LPT1:", nullptr, nullptr, DM_UPDATE), 1);
  EXPECT_TRUE(SectionExists("Shop,LPT1"));
  EXPECT_EQ(StoredUnder("Shop").dmPrintQuality, 161);
  ASSERT_EQ(broadcasts.size(), 1u);
  EXPECT_EQ(broadcasts[0].text, "Shop");
}

// ---- DM_PROMPT ----

TEST_F(SettingsTest, PromptOkKeepsTheDialogsRecord) {
  // The script edits the record in place, as the dialog would. The port must already be filled in
  // at that point, since it decides the section written afterwards.
  ScriptDialog([](SetupDialogParams& p) {
    EXPECT_STREQ(p.settings->PortName, "LPT1:");
    p.settings->RasterPower = 70;
    std::strcpy(p.settings->PresetName, "Fine");
    return int16_t(1);
  });
  DeviceSettings out;
  EXPECT_EQ(EXTDEVICEMODE(42, 0, &out, "Tessan Stamp", "LPT1:", nullptr, nullptr,
                          DM_PROMPT | DM_COPY | DM_UPDATE),
            1);
  EXPECT_EQ(dialogRuns, 1);
  EXPECT_EQ(lastTemplate, "ORVDIAL");
  EXPECT_EQ(lastOwner, 42u);
  EXPECT_EQ(lastProc, &DIALOGFN);
  EXPECT_EQ(out.RasterPower, 70);
  // The preset name chosen in the dialog decides the section, so the update must use the record as
  // the dialog left it.
  EXPECT_EQ(Value("Tessan Stamp:Fine,LPT1", "RasterPower"), "70");
  EXPECT_EQ(Value("Tessan Stamp,LPT1", "CurrentPreset"), "Fine");
  EXPECT_EQ(broadcasts.size(), 1u);
}

TEST_F(SettingsTest, PromptCancelDeliversTheRecordFromBefore) {
  ScriptDialog([](SetupDialogParams& p) {
    p.settings->RasterPower = 99;  // a dialog that edits and then cancels
    return int16_t(2);
  });
  // Creates the base section before the snapshot, so that any later difference could only come
  // from the cancelled call.
  Copy();
  const std::string before = profile.Read();
  DeviceSettings out;
  EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr,
                          DM_PROMPT | DM_COPY | DM_UPDATE),
            2);
  EXPECT_EQ(profile.Read(), before);
  EXPECT_TRUE(broadcasts.empty());
  // The edited 99 must not get into the store either, although DM_COPY and DM_UPDATE are both set.
  EXPECT_EQ(StoredUnder("Tessan Stamp").RasterPower, 50);
}

TEST_F(SettingsTest, PromptWithoutDialogServiceGivesItsResult) {
  // No runner: the dialog cannot be shown.
  DeviceSettings out;
  EXPECT_EQ(EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr,
                          DM_PROMPT | DM_COPY | DM_UPDATE),
            -1);
  EXPECT_EQ(out.dmPrintQuality, 161) << "the record is still copied out";
  // A negative result is passed on unchanged, and like a cancel it stops the update.
  ScriptDialog([](SetupDialogParams&) { return int16_t(-3); });
  EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr,
                          DM_PROMPT | DM_UPDATE),
            -3);
  EXPECT_TRUE(broadcasts.empty());
  // The mark was released on those paths.
  ScriptDialog([](SetupDialogParams&) { return int16_t(1); });
  // A mark still held would give -1 here.
  EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_PROMPT), 1);
}

TEST_F(SettingsTest, BusyMarkKeepsSecondPromptOrUpdateOut) {
  // The nested calls run inside the dialog, while the outer call holds the mark. Their results are
  // collected here and checked after it returns.
  struct Inner {
    int16_t prompt, update, promptUpdate, copy, modify, size, advanced, devicemode;
  } inner{};
  DeviceSettings record = Copy();
  ScriptDialog([&](SetupDialogParams& p) {
    DeviceSettings out;
    inner.prompt = EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_PROMPT);
    inner.update =
        EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_UPDATE);
    inner.promptUpdate = EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr,
                                       DM_PROMPT | DM_UPDATE);
    // Calls without DM_PROMPT or DM_UPDATE do not need the mark, so other programs can still read
    // settings while a dialog is open.
    inner.copy = EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_COPY);
    inner.modify =
        EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", &record, nullptr, DM_MODIFY | DM_COPY);
    inner.size = EXTDEVICEMODE(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    inner.advanced = int16_t(ADVANCEDSETUPDIALOG(0, 0, &record, &out));
    // DEVICEMODE is refused too, but it reports anything other than OK as 0, so the -1 does not
    // show.
    inner.devicemode = DEVICEMODE(0, 0, "Tessan Stamp", "FILE:");
    // Edited after the nested calls, so finding 12 in the profile shows that they left the outer
    // call's record and its update intact.
    p.settings->VectorPower = 12;
    return int16_t(1);
  });
  EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr,
                          DM_PROMPT | DM_UPDATE),
            1);
  EXPECT_EQ(dialogRuns, 1) << "no second dialog was shown";
  EXPECT_EQ(inner.prompt, -1);
  EXPECT_EQ(inner.update, -1);
  EXPECT_EQ(inner.promptUpdate, -1);
  EXPECT_EQ(inner.copy, 1);
  EXPECT_EQ(inner.modify, 1);
  EXPECT_EQ(inner.size, 384);
  EXPECT_EQ(inner.advanced, -1) << "one dialog at a time";
  EXPECT_EQ(inner.devicemode, 0);
  EXPECT_EQ(broadcasts.size(), 1u) << "only the outer call kept settings";
  EXPECT_EQ(Value(kBase, "VectorPower"), "12");

  // Released when the outer call returned.
  ScriptDialog([](SetupDialogParams&) { return int16_t(1); });
  EXPECT_EQ(EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr,
                          DM_PROMPT | DM_UPDATE),
            1);
}

// The reverse case: ADVANCEDSETUPDIALOG takes the same mark, so a prompt that starts inside it is
// turned away.
TEST_F(SettingsTest, AdvancedSetupDialogOpenKeepsPromptOut) {
  DeviceSettings in = Copy(), out;
  int16_t nested = 0;
  ScriptDialog([&](SetupDialogParams&) {
    nested = EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_PROMPT);
    return int16_t(1);
  });
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, &out), 1);
  EXPECT_EQ(nested, -1);
  EXPECT_EQ(dialogRuns, 1);
}

// Working memory: either block missing gives -5, leaks nothing and releases the busy mark.
class WorkingMemory : public SettingsTest, public ::testing::WithParamInterface<long> {};

TEST_P(WorkingMemory, FailureGivesMinusFive) {
  // Run before the snapshot so that the section and the stored record already exist and the
  // failing call has nothing of its own to add.
  Copy();
  const long live = host::LiveBlockCount();
  const std::string before = profile.Read();
  host::FailAllocationAfter(GetParam());
  DeviceSettings out;
  // A recognisable fill, so that dmSize still reading 0x5A5A proves that the output was not
  // touched.
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_EQ(
      EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_COPY | DM_UPDATE),
      -5);
  // Switches the failure off again, or it could strike the retry at the end. That retry succeeds
  // only if the busy mark was released.
  host::FailAllocationAfter(0);
  EXPECT_EQ(host::LiveBlockCount(), live);
  EXPECT_EQ(out.dmSize, int16_t(0x5A5A)) << "nothing copied out";
  EXPECT_EQ(profile.Read(), before);
  EXPECT_TRUE(broadcasts.empty());
  EXPECT_EQ(
      EXTDEVICEMODE(0, 0, &out, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_COPY | DM_UPDATE), 1);
}

// With 1 there is nothing to free yet; with 2 the first block is already held and must be given
// back.
INSTANTIATE_TEST_SUITE_P(FirstOrSecondBlock, WorkingMemory, ::testing::Values(1L, 2L));

TEST_F(SettingsTest, WorkingMemoryIsReleasedOnEveryPath) {
  // Counted before the first call. The count must return to this value although Copy leaves a
  // stored record behind, so the store is not part of it.
  const long live = host::LiveBlockCount();
  Copy();
  ScriptDialog([](SetupDialogParams&) { return int16_t(2); });
  EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_PROMPT | DM_UPDATE);
  EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", nullptr, nullptr, DM_UPDATE);
  EXPECT_EQ(host::LiveBlockCount(), live);
}

// ---- DEVICEMODE and ADVANCEDSETUPDIALOG ----

TEST_F(SettingsTest, DeviceModeIsOneOnlyAfterOk) {
  // The script edits and then cancels, so the 4 must not reach the profile. The same edit with OK
  // does, and causes the only broadcast.
  ScriptDialog([](SetupDialogParams& p) {
    p.settings->StampBits = 4;
    return int16_t(2);
  });
  EXPECT_EQ(DEVICEMODE(0, 0, "Tessan Stamp", "FILE:"), 0);
  EXPECT_EQ(Value(kBase, "Stamp.Bits"), "1");
  ScriptDialog([](SetupDialogParams& p) {
    p.settings->StampBits = 4;
    return int16_t(1);
  });
  EXPECT_EQ(DEVICEMODE(0, 0, "Tessan Stamp", "FILE:"), 1);
  EXPECT_EQ(Value(kBase, "Stamp.Bits"), "4");
  EXPECT_EQ(broadcasts.size(), 1u);
  // Without a runner the dialog fails with a negative code, which DEVICEMODE also turns into 0.
  host::SetDialogRunner({});
  EXPECT_EQ(DEVICEMODE(0, 0, "Tessan Stamp", "FILE:"), 0);
}

TEST_F(SettingsTest, AdvancedSetupDialogRefusals) {
  ScriptDialog([](SetupDialogParams&) { return int16_t(1); });
  DeviceSettings in, out;
  InitDefaultSettings(&in, "Tessan Stamp");
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, nullptr, &out), -1);
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, nullptr), -1);
  // The lowest accepted version is 0x0300, so 0x02FF is just below it. A refusal comes before the
  // copy and before the dialog, as the untouched fill and the run count show.
  in.dmSpecVersion = 0x02FF;
  std::memset(&out, 0x33, sizeof out);
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, &out), -1);
  EXPECT_EQ(out.dmSize, int16_t(0x3333)) << "nothing copied";
  EXPECT_EQ(dialogRuns, 0);
  in.dmSpecVersion = 0x0300;
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, &out), 1);
}

TEST_F(SettingsTest, AdvancedSetupDialogEditsTheOutputRecordOnly) {
  DeviceSettings in, out;
  InitDefaultSettings(&in, "Tessan Stamp");
  in.RasterPower = 20;
  ScriptDialog([&in](SetupDialogParams& p) {
    // The dialog works on the output record, which is filled from the input beforehand. That is
    // how the input can keep its 20 while the output gets 30.
    EXPECT_NE(p.settings, &in);
    EXPECT_EQ(p.settings->RasterPower, 20) << "the input was copied in first";
    p.settings->RasterPower = 30;
    return int16_t(1);
  });
  EXPECT_EQ(ADVANCEDSETUPDIALOG(5, 0, &in, &out), 1);
  EXPECT_EQ(lastOwner, 5u);
  EXPECT_EQ(out.RasterPower, 30);
  EXPECT_EQ(in.RasterPower, 20);

  ScriptDialog([](SetupDialogParams&) { return int16_t(2); });
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, &out), 2);
  // The output held 30 from the call before, so 20 shows that the input is copied in anew each
  // time, even when the dialog is cancelled.
  EXPECT_EQ(out.RasterPower, 20);

  // The same record as input and output.
  ScriptDialog([](SetupDialogParams& p) {
    p.settings->RasterPower = 40;
    return int16_t(1);
  });
  // Copying a record onto itself must leave it whole, and the edit then lands in the caller's only
  // copy.
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, &in), 1);
  EXPECT_EQ(in.RasterPower, 40);

  // Negative results of the dialog service are sign-extended.
  ScriptDialog([](SetupDialogParams&) { return int16_t(-2); });
  // The 16 bit result widens to -2; without its sign it would arrive as 65534.
  EXPECT_EQ(ADVANCEDSETUPDIALOG(0, 0, &in, &out), -2);

  // Unlike DEVICEMODE, this entry point only hands the record back; keeping it is up to the
  // caller.
  EXPECT_EQ(profile.Read(), "") << "nothing stored";
  EXPECT_TRUE(broadcasts.empty());
}

}  // namespace
}  // namespace stamp::test
