// Allocations that fail on demand: operator new is replaced for the engine's
// test program, and passes every allocation through until a test arms it.
#pragma once

namespace enginetest {

// The allocation after `count` more fails with std::bad_alloc, on any thread.
void failAllocationAfter(long count);
void stopFailingAllocations();

}  // namespace enginetest
