// The help library's sources: plain-text files of panels, compiled into the
// one library file the help manager reads (docs/help-format.md describes
// both forms).
#pragma once

#include "help_format/help_library.h"

#include <string>
#include <vector>

namespace pm::helpc {

struct SourceFile {
    std::string name;  // as messages name it
    std::string text;
};

struct CompileResult {
    HelpLibrary library;
    std::vector<std::string> errors;  // "NAME:LINE: what is wrong", in the order found
};

// Compiles the sources in the order given. A library is usable only when
// `errors` is empty: every panel id once, every link to a panel that exists,
// panels 1000 (keys help) and 2000 (general help) present.
CompileResult compileHelpSources(const std::vector<SourceFile>& sources);

}  // namespace pm::helpc
