/*
 * Counts heap bytes through sanitizer hooks, which stay installed once set; a flag decides whether
 * they count. Each watch starts its total at zero, adds what is allocated, subtracts what is
 * freed, and aborts with a report once the total passes the budget.
 */
#include "allocation_watch.h"

#include <cstdio>
#include <cstdlib>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>

namespace {

bool watching = false;
size_t watch_budget = 0;
long long held = 0;  // may go below zero: blocks from before the watch are freed too

void on_allocation(const volatile void *, size_t size)
{
    if (!watching)
        return;
    held += static_cast<long long>(size);
    if (held > static_cast<long long>(watch_budget)) {
        // Cleared before reporting, so that whatever the printing and the stack trace allocate
        // returns early from this hook.
        watching = false;
        std::fprintf(stderr,
                     "==allocation watch== decoding holds %lld bytes, over its budget of %zu "
                     "(this allocation: %zu bytes)\n",
                     held, watch_budget, size);
        __sanitizer_print_stack_trace();
        std::abort();
    }
}

void on_free(const volatile void *p)
{
    if (watching && p)
        held -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void *>(p)));
}

}  // namespace

void install_allocation_watch()
{
    __sanitizer_install_malloc_and_free_hooks(on_allocation, on_free);
}

void watch_allocations(size_t budget)
{
    held = 0;
    watch_budget = budget;
    watching = true;
}

void stop_watching()
{
    watching = false;
}
