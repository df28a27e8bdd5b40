/*
 * Counts users of the shared core globals under one mutex. The first acquire and the last release
 * emit trace lines, and a release at zero users does nothing, so the count never goes negative.
 */
#include "core/core_globals.h"

#include <mutex>

#include "base/diagnostics.h"

namespace vesper {

namespace {
std::mutex gMutex;
int gUsers = 0;
}  // namespace

void AcquireCoreGlobals() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gUsers++ == 0) DiagTrace("Initializing core globals.\n");
}

void ReleaseCoreGlobals() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gUsers == 0) return;
  if (--gUsers == 0) DiagTrace("Destroying core globals.\n");
}

int CoreGlobalsUsers() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gUsers;
}

}  // namespace vesper
