// Where the benchmarks put their files: $QUARNIX_BENCH_DIR, or /tmp.
#pragma once

#include <cstdlib>
#include <string>

inline std::string benchDir()
{
    const char* dir = std::getenv("QUARNIX_BENCH_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}
