/*
 * Keeps the process-wide switches and hooks with which tests make file operations fail or stop at
 * a chosen point. The testing functions set this state and the internal::FaultInjection functions
 * consult it. No lock guards it, so set it before other threads start file work.
 */
#include "platform/db/fault_injection.h"

#include "platform/db/internal/fault_injection.h"

#include <QString>

namespace db {

namespace {
int g_countdown = 0;
bool g_deviceFull = false;
// Negative means no limit; 0 is a limit too, a device with no room left.
long long g_room = -1;
// A function-local static is built on first use, so it does not depend on the order in which
// source files initialise their globals.
std::function<void(int)>& commitHook() {
    static std::function<void(int)> hook;
    return hook;
}
}

void testing::FailNthWrite(int n) { g_countdown = n > 0 ? n : 0; }

int testing::WritesUntilFailure() { return g_countdown; }

void testing::SetDeviceFull(bool full) { g_deviceFull = full; }

bool internal::FaultInjection::deviceFull() { return g_deviceFull; }

void testing::SetDeviceRoom(long long bytes) { g_room = bytes < 0 ? -1 : bytes; }

bool internal::FaultInjection::roomLimited() { return g_room >= 0; }

// A refused write takes nothing: with 100 left, growth of 60 leaves 40, then 50 is refused, and 40
// still fits.
bool internal::FaultInjection::takeRoom(long long growth) {
    if (g_room < 0 || growth <= 0) return true;
    if (growth > g_room) return false;
    g_room -= growth;
    return true;
}

namespace {
std::function<void(int)>& syncHook() {
    static std::function<void(int)> hook;
    return hook;
}
int g_syncs = 0;
}  // namespace

void testing::SetSyncHook(std::function<void(int)> hook) {
    syncHook() = std::move(hook);
    g_syncs = 0;
}

void internal::FaultInjection::syncStep() {
    if (syncHook()) syncHook()(++g_syncs);
}

namespace {
std::function<void(int)>& stepHook() {
    static std::function<void(int)> hook;
    return hook;
}
int g_steps = 0;
}  // namespace

void testing::SetStepHook(std::function<void(int)> hook) {
    stepHook() = std::move(hook);
    g_steps = 0;
}

void internal::FaultInjection::fileStep() {
    if (stepHook()) stepHook()(++g_steps);
}

namespace {
std::function<void(const QString&)>& openHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}
}  // namespace

void testing::SetOpenStepHook(std::function<void(const QString&)> hook) { openHook() = std::move(hook); }

void internal::FaultInjection::openStep(const QString& path) {
    if (openHook()) openHook()(path);
}

void testing::SetCommitStepHook(std::function<void(int)> hook) { commitHook() = std::move(hook); }

void internal::FaultInjection::commitStep(int committedFiles) {
    if (commitHook()) commitHook()(committedFiles);
}

// True once: after FailNthWrite(3) two calls give false, the third true, and at 0 the switch is
// off.
bool internal::FaultInjection::takeWrite() {
    if (g_countdown <= 0) return false;
    return --g_countdown == 0;
}

bool testing::FaultsArmed() {
    return g_countdown > 0 || g_deviceFull || g_room >= 0 || bool(syncHook()) || bool(stepHook()) || bool(commitHook());
}

}  // namespace db
