#pragma once
// Injected write faults, for the tests of what a failure leaves behind: armed with N, the N-th write
// of a file that a run keeps or replaces fails as on a full disk, or the process stops dead there
// as if it were killed. Every such write asks WriteFails() first: the project's folder and files,
// the rule library's and the project's databases (through the SQLite layer's file system), the new
// copy of the source file and the renames that put things in place. Disarmed, as always outside
// the tests, a question costs one atomic load.
//
// The command line arms it from the environment when it is built with the tests
// (P2Q_FAULT_AT=N, P2Q_FAULT_MODE=fail, stop or a signal's name); tests in the same process call ArmWriteFault.

#include <string>

namespace p2q {

enum class WriteFaultMode {
    Fail,  // the write fails (a full disk); the run goes on from there as it would
    Stop,  // the process ends at once, without any clean-up (as kill -9)
    Signal,  // the process sends itself a signal there (ArmWriteFault's `signal`); the write goes on
};

// Counts writes from now on; the `n`-th (1-based) fails or stops the process. Once a failure has
// been injected, later writes succeed again.
void ArmWriteFault(long n, WriteFaultMode mode, int signal = 0);
// Counts nothing and fails nothing any more.
void DisarmWriteFault();
bool WriteFaultArmed();
// Whether the armed fault has been injected, the writes counted since ArmWriteFault, and the
// place of the write that failed (empty while none has).
bool WriteFaultFired();
long WritesCounted();
std::string WriteFaultSite();

// Asked before a write at `site` (a short name of the place, for the tests' messages): true when
// this write is to fail; does not return when the process is to stop here. Thread-safe.
bool WriteFails(const char* site);

// Arms from P2Q_FAULT_AT and P2Q_FAULT_MODE ("stop"; "SIGINT", "SIGTERM" or "SIGHUP" for that
// signal; else a failure) when P2Q_FAULT_AT is a positive number; otherwise nothing.
void ArmWriteFaultFromEnvironment();

}  // namespace p2q
