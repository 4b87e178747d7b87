/*
 * Keeps the reported host version in one atomic shared by all threads.
 */
#include <atomic>

#include "host/kernel.h"
#include "platform/kernel/test_hooks.h"

namespace host {
namespace {
// Major 3 is the low byte, minor 10 (0x0A) the high.
std::atomic<uint16_t> gVersion{0x0A03};   // 3.10
}

uint16_t GetHostVersion() { return gVersion.load(); }
void SetHostVersion(uint16_t version) { gVersion.store(version); }

}  // namespace host
