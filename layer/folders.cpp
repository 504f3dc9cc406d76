// The user's folders for the program's files, and whether a folder takes
// new files.
#include "layer/folders.h"

#include "layer/layer.h"
#include "platform/pm.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pm::layer {

std::string userFolder(const char* variable, const char* underHome)
{
    std::string base;
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = getpwuid(geteuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr)
            return {};
        base = std::string(home) + "/" + underHome;
    }
    mkdir(base.c_str(), 0700);
    const std::string folder = base + "/quarnix";
    mkdir(folder.c_str(), 0700);
    return folder;
}

}  // namespace pm::layer

using namespace pm::layer;

BOOL folderTakesNewFiles(PCSZ path)
{
    return path && faccessat(AT_FDCWD, path, W_OK | X_OK, AT_EACCESS) == 0 ? TRUE : FALSE;
}

BOOL queryUserSettingsFolder(CHAR* buffer, ULONG size)
{
    const std::string folder = userFolder("XDG_CONFIG_HOME", ".config");
    if (folder.empty() || folder.size() >= size) {
        setError(PMERR_INVALID_PARAMETER, "no settings folder of the user's that fits");
        return FALSE;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return TRUE;
}
