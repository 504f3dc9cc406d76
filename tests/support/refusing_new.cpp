/*
 * Routes the replaced forms of operator new through one function, which asks the hook first and
 * then malloc, while the replaced forms of delete hand the block to free.
 */
#include "tests/support/refusing_new.h"

#include <cstdlib>
#include <new>

namespace testing_support {
bool (*refuseAllocation)(std::size_t bytes) = nullptr;
}  // namespace testing_support

namespace {

void* allocate(std::size_t bytes)
{
    if (testing_support::refuseAllocation != nullptr && testing_support::refuseAllocation(bytes))
        throw std::bad_alloc();
    // A request for 0 bytes asks malloc for 1, since malloc(0) may return null, which would be
    // thrown here as a failure.
    if (void* block = std::malloc(bytes != 0 ? bytes : 1))
        return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return allocate(bytes);
    } catch (const std::bad_alloc&) {
        // Nothing may leave a noexcept function, or the program would terminate.
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& nothrow) noexcept { return operator new(bytes, nothrow); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
