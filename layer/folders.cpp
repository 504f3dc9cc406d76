// The user's folders for the program's files.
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

namespace {

// The user's home: $HOME when it is an absolute path, else the system's
// record of the user when HOME is unset or empty. A relative HOME is taken
// for no home at all: it would put the user's files wherever the program
// happens to be started.
const char* homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home[0] == '/' ? home : nullptr;
    const passwd* user = getpwuid(geteuid());
    return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' ? user->pw_dir : nullptr;
}

}  // namespace

std::string userFolder(const char* variable, const char* underHome, bool make)
{
    std::string base;
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
        base = value;
    } else {
        const char* home = homeFolder();
        if (home == nullptr)
            return {};
        base = std::string(home) + "/" + underHome;
    }
    const std::string folder = base + "/quarnix";
    if (make) {
        mkdir(base.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

std::string privateCacheFolder(bool make)
{
    const std::string folder = userFolder("XDG_CACHE_HOME", ".cache", make);
    struct stat info {};
    if (folder.empty() || lstat(folder.c_str(), &info) != 0)
        return {};
    const bool private_ = S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 0777) == 0700;
    return private_ ? folder : std::string();
}

}  // namespace pm::layer

using namespace pm::layer;

namespace {

BOOL copyFolder(const std::string& folder, CHAR* buffer, ULONG size, PCSZ missing)
{
    if (folder.empty() || buffer == nullptr || folder.size() >= size) {
        setError(PMERR_INVALID_PARAMETER, missing);
        return FALSE;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return TRUE;
}

}  // namespace

BOOL queryUserSettingsFolder(CHAR* buffer, ULONG size)
{
    return copyFolder(userFolder("XDG_CONFIG_HOME", ".config"), buffer, size,
                      "no settings folder of the user's that fits");
}

BOOL queryUserCacheFolder(CHAR* buffer, ULONG size)
{
    return copyFolder(userFolder("XDG_CACHE_HOME", ".cache", false), buffer, size,
                      "no cache folder of the user's that fits");
}
