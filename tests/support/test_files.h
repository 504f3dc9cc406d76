// Files for tests, each test process in a directory of its own, so tests run
// in parallel processes never overwrite each other's fixtures.
#pragma once

#include "platform/pm.h"
#include "tests/support/program_session.h"

#include <functional>
#include <optional>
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
// The bytes of a settings file holding what `write` puts in, made through
// the profile calls themselves, since the file format is the layer's own.
std::string profileBytes(const std::function<void(HINI)>& write);
// The bytes the settings file at `path` holds under the program's `key`
// ("WINPOS", "FONT"; a text with its NUL), read through the profile calls;
// nothing when it holds none.
std::optional<std::string> storedSetting(HAB hab, const std::string& path, const char* key);
// Options of a session that opens `path` at start.
SessionOptions optionsWithFile(const std::string& path);
