// Heap allocations counted in this test program (counting_allocator.cpp
// replaces the global operator new).
#pragma once

#include <cstddef>

std::size_t allocationCount() noexcept;
