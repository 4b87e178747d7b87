// Signals in tests that raise them in a child.
#pragma once

namespace stamp::test {

// True when this test run was started with sig ignored (a program keeps ignoring what it was
// started ignoring, so a case that needs sig cannot run); it then says so on standard output.
bool SignalIgnoredByThisRun(int sig);

}  // namespace stamp::test
