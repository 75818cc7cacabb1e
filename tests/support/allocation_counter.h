// Heap allocations of a test program, counted: linking this replaces the
// global operator new (every form) by a counting one, so tests can show that a
// hot loop allocates nothing and that a writer never holds its whole output.
#pragma once

#include <cstddef>

// Allocations since the program started.
std::size_t allocationCount() noexcept;

struct AllocationCount {
    std::size_t count = 0;    // allocations in the window
    std::size_t largest = 0;  // bytes of the largest of them
};
// A window of counting: start, run the code under test, stop.
void startCountingAllocations() noexcept;
AllocationCount stopCountingAllocations() noexcept;
