// The user's own folders for the program, after the desktop's conventions.
// Private to platform/.
#pragma once

#include <string>

namespace pm::layer {

// $VARIABLE/quarnix when VARIABLE holds an absolute path, else
// ~/UNDER_HOME/quarnix, made (readable by the user alone) when missing and
// `make` is set. Empty when there is no home to put it in: none known, or a
// HOME that is no absolute path.
std::string userFolder(const char* variable, const char* underHome, bool make = true);

// The user's cache folder for the program ($XDG_CACHE_HOME/quarnix or
// ~/.cache/quarnix), made when missing and `make` is set. The copies of old
// bytes a save keeps there are the user's file contents, so it is used only
// when it is a folder of the user's own that no one else may enter (mode
// 0700), not a link to one: empty otherwise.
std::string privateCacheFolder(bool make);

}  // namespace pm::layer
