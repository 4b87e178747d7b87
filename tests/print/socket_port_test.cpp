// stamp print to a socket:// port whose peer misbehaves: one line on standard error and a
// non-zero exit, within the send timeout of the profile, never a silent success or a hang.
#include <gtest/gtest.h>

#include <algorithm>

#include "print/print_fixture.h"
#include "support/loopback_peer.h"

namespace stamp::print_test {
namespace {

using stamp::test::LoopbackPeer;
using stamp::test::Peer;

constexpr char kPage[] = "pen solid 1 #000000\nbrush hollow\nrectangle 2 2 300 200\n"
                         "pen null 0 #000000\nbrush solid #000000\nrectangle 40 40 90 90\n";

struct Case {
  const char* name;
  Peer peer;
  const char* error;   // null: printed
};

TEST(SocketPort, PrintSucceedsOnlyWhenThePeerTookTheWholeJob) {
  Folder plain;
  plain.Write("a.page", kPage);
  ASSERT_EQ(plain.Print("a.page").status, 0);
  const std::string job = plain.Read("job.prn");

  for (const Case& c : {Case{"ReadsAll", Peer::kReadsAllThenCloses, nullptr},
                        Case{"ClosesAtOnce", Peer::kClosesAtOnce, "closed before the whole job was taken"},
                        Case{"NeverReads", Peer::kNeverReads, "did not close the connection within 1 s"}}) {
    SCOPED_TRACE(c.name);
    Folder f;
    f.Write("a.page", kPage);
    LoopbackPeer listener(c.peer);
    const std::string where = "127.0.0.1:" + std::to_string(listener.port());
    f.Write("win.ini", "[ports]\nNET=socket://" + where + "\n[spooler]\nSendTimeout=1\n");
    const Result r = f.Stamp("print " + f.Path("a.page") + " --port NET:");
    // The lines that report a fault; notes (the fence added, a port on default settings) are none.
    std::string errors;
    for (size_t at = 0; at < r.err.size();) {
      const size_t end = std::min(r.err.find('\n', at), r.err.size() - 1) + 1;
      if (r.err.compare(at, 13, "stamp: cannot") == 0) errors += r.err.substr(at, end - at);
      at = end;
    }
    if (c.error == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(errors, "");
      EXPECT_TRUE(listener.Received() == job) << "the same bytes as the job file";
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(errors.rfind("stamp: cannot send the job to " + where + ": ", 0), 0u) << r.err;
      EXPECT_NE(errors.find(c.error), std::string::npos) << r.err;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << r.err;
    }
  }
}

}  // namespace
}  // namespace stamp::print_test
