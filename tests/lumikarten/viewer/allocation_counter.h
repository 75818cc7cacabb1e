// Counts the heap allocations of this test program (global operator new is
// replaced in allocation_counter.cpp), so tests can show that a per-pixel loop
// allocates nothing per pixel and that an export never holds its whole text.
#pragma once

#include <cstddef>

struct AllocationCount {
    std::size_t count = 0;    // allocations since start()
    std::size_t largest = 0;  // bytes of the largest of them
};

void startCountingAllocations();
AllocationCount stopCountingAllocations();
