// The fast band consumer: the same rows, byte for byte, as the painter reference
// (ConsumeBandRowsPainter), in time independent of the shoulder width. See fast_consume.cpp.
#pragma once
#include <cstdint>

#include "driver/device_record.h"

namespace stamp {

// Same contract as ConsumeBandRowsPainter: consumes page rows first .. first + count - 1 (bitmap
// rows stride bytes apart from rows on), wipes them, keeps PreviousRow, sets outputRow and emits
// each row D rows after it was consumed.
void ConsumeBandRowsFast(DeviceRecord* device, int32_t first, int32_t count, uint8_t* rows,
                         int32_t stride);

// Threads the band consumer runs on: 0 the default, 1 the calling thread alone. The program sets
// it before it prints; it applies to jobs started afterwards.
void SetConsumerThreads(int32_t threads);
// Threads of the program that stay busy while a job is made, besides the ones that draw the page
// and write its rows (a check's workers, say). The default leaves the drawing thread a core and
// these as many as there are to spare: it is the cores C the process may run on less
// 1 + min(busy, (C - 4) / 2), but 2 where there are two cores or more, 1 on one core. Stripe
// workers that waited for a core would hold up every row behind them, and wake-ups of sleeping
// workers cost the writing thread more than the work of a stripe more gains; on a few cores the
// stripes' work is most of the print and a stripe more is worth more.
void SetThreadsBesideConsumer(int32_t busy);
// The number in effect (at least 1).
int32_t ConsumerThreads();

// Rows of a band as the band bitmap lays them out: one block of rows stride bytes apart, or
// 64 KiB segments of perSegment rows each.
struct BandRows {
  uint8_t* bits;
  int32_t stride;
  int32_t perSegment;   // 0: one block
  uint8_t* Row(int32_t k) const;
};

// The fewest threads that consume in stripes: with two, one consumes the band the other drew.
constexpr int32_t kMinStripedThreads = 3;

// The smallest delay consumed in stripes. The stripes meet once for every 2D rows (the ring's);
// below this they would meet every few rows, and the single thread is as quick.
constexpr int32_t kMinStripedDelay = 8;

// Consumes page rows first .. first + count - 1 as ConsumeBandRowsFast does, on the threads of
// ConsumerThreads, the page split into stripes of columns that each see the D columns beyond
// their own. Rows leave in order from the calling thread, which hands row r to EmitRasterRow
// while the stripes work on the rows after. Returns false, having done nothing, where it cannot
// take the rows (fewer than kMinStripedThreads, D below kMinStripedDelay, rows out of order or
// before the page, a job begun otherwise); the caller then consumes them the usual way.
bool ConsumeBandStriped(DeviceRecord* device, int32_t first, int32_t count, const BandRows& rows);

// Test and benchmark support: rows consumed in stripes so far, and the stripes the last job
// begun in stripes was cut into.
int64_t StripedRowsConsumed();
int32_t LastStripeCount();

// Called by FlushRowRing before it emits the rows still waiting: when the fast consumer holds
// this job's waiting rows as distances, their levels are written into their RowRing rows, as
// the painter would have left them, and the consumer lets go of the job. Nothing otherwise.
void FinishPendingRows(DeviceRecord* device);

// Test and benchmark support: jobs the fast consumer keeps state for (0 once every job it
// consumed has reached FlushRowRing or was taken over).
int32_t FastConsumerJobCount();
// Lets go of what the fast consumer keeps for the device's job, writing nothing (DISABLE of a
// job never ended).
void DropFastConsumerJob(DeviceRecord* device);

}  // namespace stamp
