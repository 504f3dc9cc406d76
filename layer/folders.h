// The user's own folders for the program, after the desktop's conventions.
// Private to platform/.
#pragma once

#include <string>

namespace pm::layer {

// $VARIABLE/quarnix when VARIABLE holds an absolute path, else
// ~/UNDER_HOME/quarnix; made (readable by the user alone) when missing.
// Empty when there is no home to put it in.
std::string userFolder(const char* variable, const char* underHome);

}  // namespace pm::layer
