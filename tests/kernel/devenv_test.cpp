// The device-environment store: records by key, case-insensitive, cut to the caller's buffer,
// replaced and removed whole, shared between threads.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/devenv.h"

namespace {

// Exercises the environment store by writing byte records through SetEnvironment and reading them
// back through GetEnvironment. Record builds the test data: bytes step by 7 modulo 256, so with
// seed 1 they run 1, 8, 15 and repeat only after 256 bytes, and a shifted or misplaced copy shows
// up in a compare. Records outlive the test that stored them, so each test that leaves one behind
// ends by writing null with size 0, which removes the key.
std::vector<uint8_t> Record(size_t n, uint8_t seed) {
  std::vector<uint8_t> r(n);
  for (size_t i = 0; i < n; ++i) r[i] = uint8_t(seed + i * 7);
  return r;
}

TEST(DeviceEnvironment, StoresAndReturnsARecordByKeyWithoutCase) {
  const auto record = Record(384, 1);
  EXPECT_EQ(host::SetEnvironment("DevEnv Stamp,LPT1", record.data(), 384), 384);
  std::array<uint8_t, 400> out{};
  out.fill(0xEE);
  EXPECT_EQ(host::GetEnvironment("devenv STAMP,lpt1", out.data(), uint16_t(out.size())), 384);
  EXPECT_EQ(std::memcmp(out.data(), record.data(), 384), 0);
  EXPECT_EQ(out[384], 0xEE) << "nothing past the record";
  EXPECT_EQ(host::GetEnvironment("DevEnv Stamp,LPT2", out.data(), 400), 0);
  host::SetEnvironment("DevEnv Stamp,LPT1", nullptr, 0);
}

TEST(DeviceEnvironment, CutToTheCallersBuffer) {
  const auto record = Record(384, 2);
  host::SetEnvironment("DevEnv Cut", record.data(), 384);
  std::array<uint8_t, 100> out{};
  out.fill(0xEE);
  // The result is the number of bytes copied, 68, and not the 384 stored. The 0xEE fill shows that
  // byte 68 was left alone.
  EXPECT_EQ(host::GetEnvironment("DevEnv Cut", out.data(), 68), 68);
  EXPECT_EQ(std::memcmp(out.data(), record.data(), 68), 0);
  EXPECT_EQ(out[68], 0xEE);
  EXPECT_EQ(host::GetEnvironment("DevEnv Cut", out.data(), 0), 0);
  EXPECT_EQ(host::GetEnvironment("DevEnv Cut", nullptr, 0), 384) << "a null buffer asks for the size";
  host::SetEnvironment("DevEnv Cut", nullptr, 0);
}

TEST(DeviceEnvironment, ReplaceAndRemove) {
  const auto first = Record(384, 3);
  const auto second = Record(68, 4);
  host::SetEnvironment("DevEnv Replace", first.data(), 384);
  // The key differs only in case, so this must hit the same record. Had it made a second one, the
  // read below would still answer 384.
  EXPECT_EQ(host::SetEnvironment("DEVENV REPLACE", second.data(), 68), 68);
  std::array<uint8_t, 384> out{};
  EXPECT_EQ(host::GetEnvironment("DevEnv Replace", out.data(), 384), 68) << "a shorter record replaces whole";
  EXPECT_EQ(std::memcmp(out.data(), second.data(), 68), 0);
  EXPECT_EQ(host::SetEnvironment("DevEnv Replace", nullptr, 0), 0);
  EXPECT_EQ(host::GetEnvironment("DevEnv Replace", out.data(), 384), 0);
}

TEST(DeviceEnvironment, BadArgumentsStoreNothing) {
  const auto record = Record(40000, 5);
  std::array<uint8_t, 16> out{};
  EXPECT_EQ(host::SetEnvironment(nullptr, record.data(), 10), 0);
  EXPECT_EQ(host::GetEnvironment(nullptr, out.data(), 16), 0);
  EXPECT_EQ(host::SetEnvironment("DevEnv Bad", nullptr, 10), 0);
  EXPECT_EQ(host::SetEnvironment("DevEnv Bad", record.data(), 40000), 0)
      << "a size the signed result cannot carry";
  EXPECT_EQ(host::GetEnvironment("DevEnv Bad", out.data(), 16), 0);
}

TEST(DeviceEnvironment, ThreadsDoNotTearRecords) {
  std::vector<std::thread> threads;
  std::vector<int> torn(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &torn] {
      std::array<uint8_t, 384> mine;
      std::array<uint8_t, 384> got;
      for (int i = 0; i < 2000; ++i) {
        // Thread t writes values from t * 50 to t * 50 + 49, so no two threads share a fill byte.
        // A read may return another thread's record; only a mix of two values counts as torn.
        mine.fill(uint8_t(t * 50 + i % 50));
        host::SetEnvironment("DevEnv Shared", mine.data(), 384);
        // Nobody removes the key before the join, so the size must be 384 on every read. Each
        // thread counts in its own slot, which needs no lock.
        if (host::GetEnvironment("DevEnv Shared", got.data(), 384) != 384) ++torn[size_t(t)];
        for (uint8_t b : got)
          if (b != got[0]) {
            ++torn[size_t(t)];
            break;
          }
      }
    });
  for (auto& th : threads) th.join();
  for (int n : torn) EXPECT_EQ(n, 0);
  host::SetEnvironment("DevEnv Shared", nullptr, 0);
}

}  // namespace
