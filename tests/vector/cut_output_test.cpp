// The vector set-up and the cutting moves, write by write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vector_fixture.h"

namespace stamp::test {
namespace {

using Writes = std::vector<std::string>;

// Two expected outputs per row, because the same settings are written twice and need not agree:
// with speed 0 the set-up carries ZS000 while the power line before the cuts carries ZS001. Rates
// are padded to three digits (7 gives 007), and AutoRate 1 sends 999 whatever VectorRate holds.
struct SetupCase {
  const char* name;
  int16_t jobType, autoRate, rate, power, speed;
  Writes setup;
  std::string powerLine;
};

TEST(CutOutput, VectorSetupVariants) {
  const SetupCase cases[] = {
      {"raster and vector", 2, 0, 50, 50, 50,
       {"\033*rC", "\033&y050R", "\033%1B", "IN;YP050;ZS050;", "IP0,0,600,480;SC;SP1;PA;"},
       "YP050;ZS050;"},
      {"raster only", 0, 0, 7, 50, 50,
       {"\033*rC", "\033&y007R", "\033%1B", "IN;YP050;ZS050;", "IP0,0,600,480;SC;SP1;PA;"},
       "YP050;ZS050;"},
      {"vector only", 1, 0, 50, 50, 50,
       {"\033&y050R", "\033%1B", "IN;YP050;ZS050;", "IP0,0,600,480;SC;SP1;PA;"}, "YP050;ZS050;"},
      {"automatic rate", 2, 1, 12, 50, 50,
       {"\033*rC", "\033&y999R", "\033%1B", "IN;YP050;ZS050;", "IP0,0,600,480;SC;SP1;PA;"},
       "YP050;ZS050;"},
      {"speed 0", 2, 0, 50, 50, 0,
       {"\033*rC", "\033&y050R", "\033%1B", "IN;YP050;ZS000;", "IP0,0,600,480;SC;SP1;PA;"},
       "YP050;ZS001;"},
      {"full power, slow", 2, 0, 100, 100, 5,
       {"\033*rC", "\033&y100R", "\033%1B", "IN;YP100;ZS005;", "IP0,0,600,480;SC;SP1;PA;"},
       "YP100;ZS005;"},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    BareDevice device(c.jobType);
    device->AutoRate = c.autoRate;
    device->VectorRate = c.rate;
    device->VectorPower = c.power;
    device->VectorSpeed = c.speed;
    // Take() hands over what was written since the previous Take(), so each expectation below
    // covers just the calls made between two of them.
    RecordedJob job(device.get());
    WriteVectorSetup(device.get());
    EXPECT_EQ(job.Take(), c.setup);
    WriteCutPaths(device.get());
    EXPECT_TRUE(job.Take().empty());   // nothing captured: no power line, no moves
    Polyline(device.get(), {{1, 2}, {3, 4}});
    WriteCutPaths(device.get());
    EXPECT_EQ(job.Take(), (Writes{c.powerLine, "PU1,2;PD", "3,4"}));
  }
}

// Five set-up writes, one power line, five for the rectangle's points and two for the line make
// the thirteen. The first pair after PD has no leading comma and later pairs bring their own, so
// the joined writes form one valid coordinate list.
TEST(CutOutput, TheThirteenWritesOfARectangleAndALine) {
  BareDevice device;
  Rectangle(device.get(), 5, 5, 50, 40);
  Polyline(device.get(), {{60, 5}, {90, 5}});
  RecordedJob job(device.get());
  WriteVectorSetup(device.get());
  MergeVerticalSegments(device.get());
  WriteCutPaths(device.get());
  Writes writes = job.Take();
  EXPECT_EQ(writes, (Writes{"\033*rC", "\033&y050R", "\033%1B", "IN;YP050;ZS050;",
                            "IP0,0,600,480;SC;SP1;PA;", "YP050;ZS050;", "PU5,5;PD", "50,5", ",50,40",
                            ",5,40", ",5,5", "PU60,5;PD", "90,5"}));
  // Skips the five set-up writes and the power line, leaving the moves.
  EXPECT_EQ(Joined(Writes(writes.begin() + 6, writes.end())),
            "PU5,5;PD50,5,50,40,5,40,5,5PU60,5;PD90,5");
  EXPECT_EQ(device->penJustDown, 0);
  EXPECT_EQ(device->paths.lastPoint.x, 90);
  EXPECT_EQ(device->paths.lastPoint.y, 5);
}

// Moves are compared as joined text without the power line, so a row does not depend on how the
// points are split into writes.
struct MovesCase {
  const char* name;
  std::vector<std::vector<host::POINT>> figures;
  std::string moves;
};

// A figure that starts at the point where the last one ended needs no PU: after 50,40 the second
// line adds just 80,60. In the nested row the line's box 120,120,150,130 lies inside the
// rectangle's, which makes it a child, and children are written before their parent.
TEST(CutOutput, PenMoves) {
  const MovesCase cases[] = {
      {"single point", {{{7, 7}}}, "PU7,7;PD"},
      {"continues without pen-up",
       {{{10, 10}, {50, 40}}, {{50, 40}, {80, 60}}},
       "PU10,10;PD50,40,80,60"},
      {"nested written first though captured later",
       {{{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}, {{120, 120}, {150, 130}}},
       "PU120,120;PD150,130PU100,100;PD200,100,200,200,100,200,100,100"},
      {"a closed figure beginning where the last ended continues too",
       {{{300, 5}, {320, 5}}, {{320, 5}, {340, 30}, {320, 5}}},
       "PU300,5;PD320,5,340,30,320,5"},
  };
  for (const MovesCase& c : cases) {
    SCOPED_TRACE(c.name);
    BareDevice device;
    for (const auto& f : c.figures) Polyline(device.get(), f);
    RecordedJob job(device.get());
    WriteCutPaths(device.get());
    Writes writes = job.Take();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(Joined(Writes(writes.begin() + 1, writes.end())), c.moves);
  }
}

TEST(CutOutput, PointEqualToTheOneWrittenBeforeIsNotWrittenAgain) {
  BareDevice device;
  Polyline(device.get(), {{10, 100}, {10, 200}});
  Polyline(device.get(), {{10, 200}, {10, 100}});   // the end moves back onto the start
  // Vertical two-point lines wait outside the tree that WriteCutPaths walks, so without this call
  // the figure would not be written. The join has left it with (10,100) twice; the second is
  // dropped as equal to the point just sent.
  MergeVerticalSegments(device.get());
  RecordedJob job(device.get());
  WriteCutPaths(device.get());
  EXPECT_EQ(job.Take(), (Writes{"YP050;ZS050;", "PU10,100;PD"}));
}

TEST(CutOutput, FigureWithoutStoredPointsWritesNothing) {
  BareDevice device;
  Polyline(device.get(), {{1, 1}, {5, 9}});
  PathRecord* empty = NewPathRecord(device.store(), nullptr, 0);
  // With no block to read points from, the record must be passed over without a pen move, and the
  // real line before it must still come out whole.
  empty->firstBlock = nullptr;
  AddChildLast(device.root(), empty);
  RecordedJob job(device.get());
  WriteCutPaths(device.get());
  EXPECT_EQ(job.Take(), (Writes{"YP050;ZS050;", "PU1,1;PD", "5,9"}));
  EXPECT_EQ(WriteFigurePoints(device.root(), 0, device.get()), 0);
}

}  // namespace
}  // namespace stamp::test
