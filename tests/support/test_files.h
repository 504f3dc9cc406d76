// Files for tests, each test process in a directory of its own, so tests run
// in parallel processes never overwrite each other's fixtures.
#pragma once

#include "platform/pm.h"

#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// This process's own directory for fixtures, made on first use.
const std::string& testDirectory();
// Writes `bytes` to `name` in that directory and returns the full path.
std::string writeTestFile(const std::string& name, const Bytes& bytes);
// Writes `bytes` to an exact path.
void writeFileAt(const std::string& path, const Bytes& bytes);
Bytes readFileBytes(const std::string& path);
std::string readFileText(const std::string& path);
