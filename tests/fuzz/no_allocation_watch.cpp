// The allocation watch needs the sanitizers' hooks; the replays run without them.
#include "allocation_watch.h"

void install_allocation_watch() {}

void watch_allocations(size_t) {}

void stop_watching() {}
