// socket:// peers that stall or go away: a job counts as delivered only when the peer took every
// byte and the connection ended cleanly; a peer that takes nothing for the send timeout
// ([spooler] SendTimeout) fails the job with an error that says so, instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/kernel.h"
#include "host/spool.h"
#include "platform/gdi/spool/spooler.h"
#include "support/loopback_peer.h"
#include "support/temp_profile.h"

namespace {

using stamp::test::LoopbackPeer;
using stamp::test::Peer;

// A small receive buffer, so that a peer that stops reading stalls the spooler soon.
constexpr int kReceiveBuffer = 16 * 1024;

struct PeerCase {
  const char* name;
  Peer peer;
  size_t jobBytes;
  const char* error;   // part of the error; null: the job is delivered
};

const PeerCase kCases[] = {
    {"ReadsAllThenCloses", Peer::kReadsAllThenCloses, 3 << 20, nullptr},
    {"ClosesAtOnceSmallJob", Peer::kClosesAtOnce, 2000, "closed before the whole job was taken"},
    {"ClosesAtOnceLargeJob", Peer::kClosesAtOnce, 8 << 20, "closed before the whole job was taken"},
    {"ReadsSomeThenCloses", Peer::kReadsSomeThenCloses, 8 << 20, "closed before the whole job was taken"},
    {"NeverReadsLargeJob", Peer::kNeverReads, 64 << 20, "took no byte for 1 s"},
    {"NeverReadsSmallJob", Peer::kNeverReads, 2000, "did not close the connection within 1 s"},
    {"ReadsAllNeverCloses", Peer::kReadsAllNeverCloses, 2000, "did not close the connection within 1 s"},
};

TEST(SocketPeer, AJobIsDeliveredOnlyWhenThePeerTookItAllAndClosed) {
  for (const PeerCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TempProfile profile;
    host::TakeSpoolError();
    LoopbackPeer listener(c.peer, kReceiveBuffer);
    const std::string where = "127.0.0.1:" + std::to_string(listener.port());
    ASSERT_TRUE(host::ProfileWriteString("ports", "NET", ("socket://" + where).c_str()));
    ASSERT_TRUE(host::ProfileWriteString(host::kSpoolerSection, host::kSendTimeoutKey, "1"));

    const auto start = std::chrono::steady_clock::now();
    const int16_t job = host::OpenJob("NET:", "t", 0);
    ASSERT_GT(job, 0) << host::TakeSpoolError();
    const std::string chunk(256 * 1024, 'x');
    bool ok = true;
    for (size_t sent = 0; ok && sent < c.jobBytes; sent += chunk.size()) {
      const size_t n = std::min(chunk.size(), c.jobBytes - sent);
      ok = host::WriteSpool(job, chunk.data(), uint32_t(n)) == int32_t(n);
    }
    ok = host::CloseJob(job) == 1 && ok;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string error = host::TakeSpoolError();
    if (c.error == nullptr) {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(error, "");
      EXPECT_EQ(listener.received(), c.jobBytes);
    } else {
      EXPECT_FALSE(ok) << "a job the peer did not take is no delivered job";
      EXPECT_NE(error.find("cannot send the job to " + where), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_LT(seconds, 30.0) << "the job ends instead of hanging";
    }
    EXPECT_EQ(host::OpenJobCount(), 0);
  }
}

TEST(SocketPeer, ASendTimeoutThatIsNoTimeStillEndsTheJobOnThePeersError) {
  // A value that is no number of seconds falls back to the default: the stalled peer is then
  // still waited for, so the job is ended from outside here, by the peer closing.
  for (const char* bad : {"0", "-5", "soon"}) {
    SCOPED_TRACE(bad);
    TempProfile profile;
    host::TakeSpoolError();
    LoopbackPeer listener(Peer::kClosesAtOnce, kReceiveBuffer);
    ASSERT_TRUE(host::ProfileWriteString(
        "ports", "NET", ("socket://127.0.0.1:" + std::to_string(listener.port())).c_str()));
    ASSERT_TRUE(host::ProfileWriteString(host::kSpoolerSection, host::kSendTimeoutKey, bad));
    const int16_t job = host::OpenJob("NET:", "t", 0);
    ASSERT_GT(job, 0);
    host::WriteSpool(job, "abc", 3);
    EXPECT_LT(host::CloseJob(job), 0);
    EXPECT_NE(host::TakeSpoolError().find("closed before the whole job was taken"), std::string::npos);
  }
}

}  // namespace
