#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gTotal{0};
std::atomic<bool> gWindowOpen{false};
std::atomic<std::size_t> gWindowStart{0};
std::atomic<std::size_t> gLargest{0};

void* allocate(std::size_t size) noexcept {
    gTotal.fetch_add(1, std::memory_order_relaxed);
    if (gWindowOpen.load(std::memory_order_relaxed)) {
        std::size_t seen = gLargest.load(std::memory_order_relaxed);
        while (size > seen && !gLargest.compare_exchange_weak(seen, size)) {
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

std::size_t allocationCount() noexcept { return gTotal.load(std::memory_order_relaxed); }

void startCountingAllocations() noexcept {
    gLargest = 0;
    gWindowStart = gTotal.load();
    gWindowOpen = true;
}

AllocationCount stopCountingAllocations() noexcept {
    gWindowOpen = false;
    return {gTotal.load() - gWindowStart.load(), gLargest.load()};
}

// The replaced operators pair malloc with free on purpose.
void* operator new(std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
