// Makes an over-large allocation a finding of the fuzz targets: while one
// file is decoded, the bytes it holds on the heap are added up, and passing
// the budget aborts with the stack of the allocation that did it.
#pragma once

#include <cstddef>

// Once, before the first input.
void install_allocation_watch();

// Around the decoding of one input.
void watch_allocations(size_t budget);
void stop_watching();
