// The shoulder profile: levels by distance for both Bresenham variants, the delay D, the square
// table, and what a delay beyond the record's room or a missing ring row does.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/kernel.h"
#include "platform/kernel/test_hooks.h"
#include "platform/user/front_end.h"
#include "raster/raster.h"
#include "raster_fixture.h"

namespace stamp {
namespace {

using rastertest::RasterDevice;
using rastertest::RasterOptions;

struct ProfileCase {
  const char* name;
  int16_t power, shoulders, widening;
  std::vector<int> levels;   // ProfileLevels[0 .. D - 1]
  int last;                  // ProfileLevels[D], or -1 when not checked
};

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTest, LevelsByDistance) {
  const ProfileCase& c = GetParam();
  RasterOptions o;
  o.power = c.power;
  o.shoulders = c.shoulders;
  o.widening = c.widening;
  RasterDevice dev(o);
  dev.StartJob();
  const DeviceRecord* d = dev.device();
  ASSERT_EQ(d->rowDelay, c.shoulders + c.widening);
  ASSERT_EQ(size_t(d->rowDelay), c.levels.size());
  for (size_t k = 0; k < c.levels.size(); ++k)
    EXPECT_EQ(d->ProfileLevels[k], c.levels[k]) << "distance " << k;
  if (c.last >= 0) {
    EXPECT_EQ(d->ProfileLevels[d->rowDelay], c.last);
  }
  for (int dx = 0; dx < d->rowDelay; ++dx)
    for (int dy = 0; dy < d->rowDelay; ++dy)
      ASSERT_EQ(d->ProfileSquare[dx][dy], d->ProfileLevels[std::max(dx, dy)]) << dx << "," << dy;
}

INSTANTIATE_TEST_SUITE_P(
    Shoulders, ProfileTest,
    ::testing::Values(
        ProfileCase{"LevelMajorPower50", 50, 15, 1,
                    {0, 0, 11, 13, 16, 19, 21, 24, 27, 29, 32, 35, 37, 40, 43, 45}, 48},
        ProfileCase{"LevelMajorPower100", 100, 15, 1,
                    {0, 0, 22, 27, 33, 38, 43, 49, 54, 59, 65, 70, 75, 81, 86, 91}, -1},
        ProfileCase{"DistanceMajor", 20, 30, 0,
                    {0, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 13, 13, 14, 14, 15, 15,
                     16, 16, 17, 17, 18, 18, 19, 19},
                    -1},
        ProfileCase{"WideningOnly", 50, 0, 3, {0, 0, 0}, 0},
        ProfileCase{"Nothing", 50, 0, 0, {}, 0},
        ProfileCase{"OneShoulderRow", 40, 1, 0, {0}, 23}),
    [](const auto& info) { return info.param.name; });

TEST(ShoulderProfile, WritesExactlyTheShoulderRowsBetweenFootAndFullPower) {
  // Both variants write S entries after the widening, rising from the foot level F = L / 5
  // toward L, and nothing beyond them.
  for (int16_t power : {1, 10, 37, 50, 100}) {
    for (int16_t shoulders : {1, 5, 30, 66}) {
      SCOPED_TRACE(testing::Message() << "L " << power << " S " << shoulders);
      RasterOptions o;
      o.power = power;
      o.shoulders = shoulders;
      o.widening = 2;
      RasterDevice dev(o);
      dev.StartJob();
      const DeviceRecord* d = dev.device();
      const int D = d->rowDelay;
      for (int k = 0; k <= 2; ++k) EXPECT_EQ(d->ProfileLevels[k], 0);
      for (int k = 3; k <= D; ++k) {
        EXPECT_GE(d->ProfileLevels[k], power / 5);
        EXPECT_LE(d->ProfileLevels[k], power);
        EXPECT_GE(d->ProfileLevels[k], d->ProfileLevels[k - 1]);
      }
      for (int k = D + 1; k <= kMaxDelay; ++k) ASSERT_EQ(d->ProfileLevels[k], 0) << k;
    }
  }
}

TEST(ShoulderProfile, DelayBeyondTheRingIsNarrowedWithAMessage) {
  host::MessageBoxRecorder boxes;
  RasterOptions o;
  o.width = 200;
  o.height = 200;
  o.shoulders = 70;
  o.widening = 6;
  o.ringSize = 144;   // STARTDOC never allocates more than the record's 144 slots
  RasterDevice dev(o);
  dev.StartJob();
  const DeviceRecord* d = dev.device();
  EXPECT_EQ(d->rowDelay, 72);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].title, "Tessan Stamp");
  EXPECT_NE(boxes.shown()[0].text.find("76"), std::string::npos) << boxes.shown()[0].text;

  // The narrowed profile is the one of shoulder 66 and widening 6.
  RasterOptions same = o;
  same.shoulders = 66;
  RasterDevice reference(same);
  reference.StartJob();
  for (int k = 0; k <= 72; ++k) EXPECT_EQ(d->ProfileLevels[k], reference.device()->ProfileLevels[k]);

  // And a page engraves without leaving the ring or the tables.
  rastertest::Image image(200, std::vector<bool>(200, false));
  image[100][100] = true;
  const auto page = dev.RunPage(image);
  EXPECT_EQ(page[100][100], 0);
  EXPECT_EQ(page[100][100 + 71], d->ProfileLevels[71]);
  EXPECT_EQ(page[100][100 + 72], 50);
}

TEST(ShoulderProfile, NegativeWideningCountsAsNoneWithAMessage) {
  host::MessageBoxRecorder boxes;
  RasterOptions o;
  o.shoulders = 4;
  o.widening = -3;
  o.ringSize = 8;
  RasterDevice dev(o);
  dev.StartJob();
  EXPECT_EQ(dev.device()->rowDelay, 4);
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST(ShoulderProfile, DelayWithinTheRingShowsNoMessage) {
  host::MessageBoxRecorder boxes;
  RasterOptions o;
  o.shoulders = 60;
  o.widening = 6;
  RasterDevice dev(o);
  dev.StartJob();
  EXPECT_EQ(dev.device()->rowDelay, 66);
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(RowRing, MissingRingRowMeansNoRasterRowsAndOneMessage) {
  for (long failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    host::MessageBoxRecorder boxes;
    RasterOptions o;
    o.width = 20;
    o.height = 12;
    o.shoulders = 1;
    o.widening = 1;   // four ring rows and the previous row: five allocations
    RasterDevice dev(o);
    host::FailAllocationAfter(failing);
    dev.StartJob();
    host::FailAllocationAfter(0);
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_FALSE(RowRingReady(dev.device()));
    rastertest::Image image(12, std::vector<bool>(20, true));
    EXPECT_EQ(dev.RunImage(image), "");
    // The band is still left white for the next one.
    for (int x = 0; x < 20; ++x) EXPECT_TRUE(dev.IsWhite(5, x));
    EXPECT_EQ(boxes.shown().size(), 1u) << "one message a job";
  }
}

}  // namespace
}  // namespace stamp
