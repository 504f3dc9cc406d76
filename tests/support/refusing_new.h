// The program's operator new, made to refuse on demand. A test that links
// tests/support/refusing_new.cpp sets `refuseAllocation` to a predicate of
// the bytes asked for; a refused request throws std::bad_alloc from the
// throwing forms and gives null from the others. Every block comes from
// malloc and goes back to it, whatever form took it.
#pragma once

#include <cstddef>

namespace testing_support {

// Null: nothing is refused. Called for every request, on every thread.
extern bool (*refuseAllocation)(std::size_t bytes);

}  // namespace testing_support
