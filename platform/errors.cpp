// Error information: what the last failing call of this thread went wrong on.
//
// A failing call records an id and a short English message; WinGetErrorInfo
// hands both out once in a block laid out as ERRINFO describes and forgets
// them, so a caller sees each failure exactly once.
#include "platform/layer.h"

#include <cstdlib>
#include <cstring>

namespace pm::layer {

namespace {

struct ThreadError {
    bool set = false;
    ERRORID id = 0;
    std::string message;
};

thread_local ThreadError threadError;

}  // namespace

void setError(ERRORID id, const std::string& message)
{
    threadError = {true, id, message};
}

void clearThreadError() { threadError = {}; }

}  // namespace pm::layer

using namespace pm::layer;

ERRINFO* WinGetErrorInfo(HAB hab)
{
    (void)hab;
    if (!threadError.set)
        return nullptr;
    // One detail level: the fixed part, one offset, then the message text.
    const ULONG offsets = sizeof(ERRINFO);
    const ULONG textAt = offsets + sizeof(ULONG);
    const ULONG total = textAt + static_cast<ULONG>(threadError.message.size()) + 1;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block)
        return nullptr;
    ERRINFO info{sizeof(ERRINFO), threadError.id, 1, offsets, total};
    std::memcpy(block, &info, sizeof info);
    std::memcpy(block + offsets, &textAt, sizeof textAt);
    std::memcpy(block + textAt, threadError.message.c_str(), threadError.message.size() + 1);
    clearThreadError();
    return reinterpret_cast<ERRINFO*>(block);
}

BOOL WinFreeErrorInfo(ERRINFO* info)
{
    if (!info)
        return FALSE;
    std::free(info);
    return TRUE;
}
