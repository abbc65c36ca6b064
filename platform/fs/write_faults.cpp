/*
 * Keeps a process-wide count of writes and makes the one whose number was armed fail, end the
 * process or raise a signal. The state is a set of separate atomics plus a site string behind a
 * mutex. A writer that finds the gate gArmed shut touches nothing else.
 */
#include "platform/fs/write_faults.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace p2q {
namespace {

std::atomic<bool> gArmed{false};
std::atomic<long> gCount{0};
std::atomic<long> gAt{0};
std::atomic<bool> gFired{false};
std::atomic<WriteFaultMode> gMode{WriteFaultMode::Fail};
std::atomic<int> gSignal{0};
std::mutex gSiteMutex;
std::string gSite;

[[noreturn]] void StopDead() {
#ifndef _WIN32
    std::raise(SIGKILL);
#endif
    // 137 is 128 + 9, the status a shell reports for a process killed by signal 9.
    std::_Exit(137);
}

}  // namespace

void ArmWriteFault(long n, WriteFaultMode mode, int signal) {
    // Shut first and opened last, so that a write that starts meanwhile is not counted against
    // half-replaced settings.
    gArmed = false;
    gCount = 0;
    gAt = n;
    gMode = mode;
    gSignal = signal;
    gFired = false;
    {
        const std::lock_guard<std::mutex> lock(gSiteMutex);
        gSite.clear();
    }
    gArmed = n > 0;
}

void DisarmWriteFault() { gArmed = false; }

bool WriteFaultArmed() { return gArmed.load(std::memory_order_relaxed); }

bool WriteFaultFired() { return gFired; }

long WritesCounted() { return gCount; }

std::string WriteFaultSite() {
    const std::lock_guard<std::mutex> lock(gSiteMutex);
    return gSite;
}

bool WriteFails(const char* site) {
    if (!gArmed.load(std::memory_order_relaxed)) return false;
    // The increment gives each caller its own number: with gAt at 3, writes 1 and 2 pass, 3 is
    // hit, and 4 passes again though the gate stays open.
    if (++gCount != gAt) return false;
    if (gMode == WriteFaultMode::Stop) StopDead();
    if (gMode == WriteFaultMode::Signal) {
        std::raise(gSignal);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(gSiteMutex);
        gSite = site;
    }
    gFired = true;
    return true;
}

void ArmWriteFaultFromEnvironment() {
    const char* at = std::getenv("P2Q_FAULT_AT");
    if (!at || !*at) return;
    char* end = nullptr;
    const long n = std::strtol(at, &end, 10);
    // Text after the digits disqualifies the number: "12x" arms nothing, nor does "0".
    if (*end != '\0' || n <= 0) return;
    const std::string mode = std::getenv("P2Q_FAULT_MODE") ? std::getenv("P2Q_FAULT_MODE") : "";
    if (mode == "stop") return ArmWriteFault(n, WriteFaultMode::Stop);
#ifndef _WIN32
    for (const auto& [name, signal] : {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP}}) {
        if (mode == name) return ArmWriteFault(n, WriteFaultMode::Signal, signal);
    }
#endif
    ArmWriteFault(n, WriteFaultMode::Fail);
}

}  // namespace p2q
