#include "tests/support/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts down with every allocation; the one that finds it at zero fails.
// Below zero, nothing fails.
std::atomic<long> allocationsLeft{-1};

}  // namespace

namespace enginetest {

void failAllocationAfter(long count) { allocationsLeft = count; }
void stopFailingAllocations() { allocationsLeft = -1; }

}  // namespace enginetest

void* operator new(std::size_t size)
{
    if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
