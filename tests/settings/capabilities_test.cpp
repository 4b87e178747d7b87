// DEVICECAPABILITIES: every index, with and without an output buffer, and the record it asks.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "settings_fixture.h"

namespace stamp::test {
namespace {

// The longest answer is index 16, with 41 names of 64 bytes. The extra 64 bytes give an overrun
// somewhere to show.
constexpr size_t kBufferBytes = 41 * 64 + 64;

// The result is expected both with and without a buffer. The byte count is an upper bound on what
// may be written.
struct CapsCase {
  uint16_t index;
  uint32_t result;
  size_t bytesWritten;  // 0: the buffer is not touched
};

// SettingsTest already serves as a fixture for TEST_F, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Capabilities : public SettingsTest, public ::testing::WithParamInterface<CapsCase> {};

TEST_P(Capabilities, AnswerAndWhatIsWritten) {
  const CapsCase& c = GetParam();
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", c.index, nullptr, nullptr), c.result);

  std::vector<unsigned char> buffer(kBufferBytes + 1, 0xEE);
  // One byte in, so no answer relies on an aligned buffer.
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", c.index, buffer.data() + 1, nullptr),
            c.result);
  // The byte before the answer must keep its filler. As the answer starts at position 1, the last
  // changed position equals the number of bytes written: 82 bytes end at 82.
  EXPECT_EQ(buffer[0], 0xEE);
  size_t last = 0;
  for (size_t i = 1; i < buffer.size(); ++i)
    if (buffer[i] != 0xEE) last = i;
  if (c.bytesWritten == 0)
    EXPECT_EQ(last, 0u) << "index " << c.index << " wrote to the buffer";
  else
    EXPECT_LE(last, c.bytesWritten) << "index " << c.index << " wrote past its answer";
}

// The sizes follow from the entry widths: 41 two-byte numbers are 82 bytes, 41 pairs of them 164,
// and 14 pairs of four-byte numbers 112. Index 0, 19 and 0xFFFF check that numbers outside the
// answered range give 0.
INSTANTIATE_TEST_SUITE_P(
    Indexes, Capabilities,
    ::testing::Values(CapsCase{0, 0, 0}, CapsCase{1, 0x00004603, 0}, CapsCase{2, 41, 82},
                      CapsCase{3, 41, 164}, CapsCase{4, 0x00FE00FE, 0}, CapsCase{5, 0x10DE15D4, 0},
                      CapsCase{6, 1, 2}, CapsCase{7, 0, 0}, CapsCase{8, 68, 0}, CapsCase{9, 316, 0},
                      CapsCase{10, 0x030A, 0}, CapsCase{11, 0x0430, 0}, CapsCase{12, 1, 10},
                      CapsCase{13, 14, 112}, CapsCase{14, 0, 0}, CapsCase{15, 1, 0},
                      CapsCase{16, 41, 41 * 64}, CapsCase{17, 0, 0}, CapsCase{18, 1, 0},
                      CapsCase{19, 0, 0}, CapsCase{0xFFFF, 0, 0}));

// The index counts elements of T, not bytes. Copying avoids reading through a pointer of another
// type.
template <typename T>
T At(const std::vector<unsigned char>& b, size_t i) {
  T v;
  std::memcpy(&v, b.data() + i * sizeof(T), sizeof v);
  return v;
}

TEST_F(SettingsTest, ListsInTheirOrder) {
  std::vector<unsigned char> b(kBufferBytes, 0);
  ASSERT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 2, b.data(), nullptr), 41u);
  for (int i = 0; i < 41; ++i) EXPECT_EQ(At<int16_t>(b, size_t(i)), i + 1);

  ASSERT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 3, b.data(), nullptr), 41u);
  // Extents are stored as x then y, so row r, counted from 0, starts at element 2 * r.
  EXPECT_EQ(At<int16_t>(b, 0), 2794);
  EXPECT_EQ(At<int16_t>(b, 1), 2159);
  EXPECT_EQ(At<int16_t>(b, 2 * 23), 5588);  // row 24, also the largest extent
  EXPECT_EQ(At<int16_t>(b, 2 * 23 + 1), 4318);
  for (int i = 0; i < 41; ++i) {
    EXPECT_EQ(At<int16_t>(b, size_t(2 * i)), PaperTable[i].x);
    EXPECT_EQ(At<int16_t>(b, size_t(2 * i + 1)), PaperTable[i].y);
  }

  ASSERT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 6, b.data(), nullptr), 1u);
  EXPECT_EQ(At<int16_t>(b, 0), 7);

  ASSERT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 12, b.data(), nullptr), 1u);
  // Ten bytes take in the terminating zero after the nine characters.
  EXPECT_EQ(std::memcmp(b.data(), "Laser Bed", 10), 0);

  ASSERT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 13, b.data(), nullptr), 14u);
  const int32_t codes[] = {161, 173, 186, 202, 220, 242, 269, 302, 345, 403, 484, 605, 806, 1209};
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(At<int32_t>(b, size_t(2 * i)), codes[i]);
    EXPECT_EQ(At<int32_t>(b, size_t(2 * i + 1)), codes[i]);
  }

  // Fresh filler makes bytes that were not written stand out from zeros.
  std::fill(b.begin(), b.end(), 0xEE);
  ASSERT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 16, b.data(), nullptr), 41u);
  for (int i = 0; i < 41; ++i)
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 64 * i), PaperTable[i].name);
  // The string comparison above stops at the terminator, so this checks one raw byte, number 20 of
  // entry 21, both counted from 0. It differs from the filler, so it must have been written.
  EXPECT_EQ(b[64 * 21 + 20], 0xBE);
}

// Asking without a record has a side effect: a section for the device and port appears in the
// profile. Its name drops the colon of the port, and a null port is written as NULL.
TEST_F(SettingsTest, FieldsWithoutRecordBuildTheBaseSection) {
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 1, nullptr, nullptr), 0x00004603u);
  EXPECT_TRUE(SectionExists("Tessan Stamp,LPT1"));
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", nullptr, 8, nullptr, nullptr), 68u);
  EXPECT_TRUE(SectionExists("Tessan Stamp,NULL"));
}

TEST_F(SettingsTest, ConstantQuestionsLeaveTheProfileAlone) {
  std::vector<unsigned char> b(kBufferBytes);
  // Index 1, 8, 9 and 10 are left out because they are answered from a settings record, and
  // looking one up may write to the profile.
  for (uint16_t index : {2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16, 17, 18})
    DEVICECAPABILITIES("Tessan Stamp", "LPT1:", index, b.data(), nullptr);
  EXPECT_EQ(profile.Read(), "");
}

// The zeroed record carries no device name and is still used, unlike a stored record, whose name
// must match. Index 11 keeps its constant answer, and the profile stays empty because no lookup is
// needed.
TEST_F(SettingsTest, CallersRecordAnswersAsItIs) {
  DeviceSettings r;
  std::memset(&r, 0, sizeof r);
  r.dmFields = 0xDEADBEEF;
  r.dmSize = -2;  // 16-bit answers have their high bits clear
  r.dmDriverExtra = 7;
  r.dmSpecVersion = 0x0320;
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 1, nullptr, &r), 0xDEADBEEFu);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 8, nullptr, &r), 0xFFFEu);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 9, nullptr, &r), 7u);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 10, nullptr, &r), 0x0320u);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 11, nullptr, &r), 0x0430u);
  EXPECT_EQ(profile.Read(), "");
}

struct StoreCase {
  const char* storedName;
  bool used;
};

class CapabilitiesStore : public SettingsTest, public ::testing::WithParamInterface<StoreCase> {};

// The field mask 0x0001 marks the stored record, as the defaults answer 0x4603. The section is
// built only when the stored record is turned down.
TEST_P(CapabilitiesStore, StoredRecordMustNameTheDevice) {
  DeviceSettings stored;
  InitDefaultSettings(&stored, GetParam().storedName);
  stored.dmFields = 0x0001;
  host::SetEnvironment("Tessan Stamp", &stored, sizeof stored);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "LPT1:", 1, nullptr, nullptr),
            GetParam().used ? 0x0001u : 0x4603u);
  EXPECT_EQ(SectionExists("Tessan Stamp,LPT1"), !GetParam().used);
}

// The whole name is compared without regard to case; a longer name or a mere prefix does not
// match.
INSTANTIATE_TEST_SUITE_P(Names, CapabilitiesStore,
                         ::testing::Values(StoreCase{"Tessan Stamp", true},
                                           StoreCase{"tESSAN sTAMP", true},
                                           StoreCase{"Tessan Stamp 2", false},
                                           StoreCase{"Tessan", false}, StoreCase{"", false}));

TEST_F(SettingsTest, RecordKeptByUpdateAnswersCapabilities) {
  DeviceSettings in = Copy();
  // 0x4607 is the usual 0x4603 with bit 0x0004 added, so a mask copied from the caller would show
  // in the answer.
  in.dmFields = 0x4607;
  ASSERT_EQ(
      EXTDEVICEMODE(0, 0, nullptr, "Tessan Stamp", "FILE:", &in, nullptr, DM_MODIFY | DM_UPDATE),
      1);
  // The merge keeps the working record's own fields; the stored one answers.
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 1, nullptr, nullptr), 0x4603u);
  DeviceSettings stored;
  host::GetEnvironment("Tessan Stamp", &stored, sizeof stored);
  // 0x4603 is also the default answer, so the stored mask is changed to prove that the reply
  // really comes from the store.
  stored.dmFields = 0x1;
  host::SetEnvironment("Tessan Stamp", &stored, sizeof stored);
  EXPECT_EQ(DEVICECAPABILITIES("Tessan Stamp", "FILE:", 1, nullptr, nullptr), 0x1u);
}

}  // namespace
}  // namespace stamp::test
