// Error information: what the last failing call of this thread went wrong on.
//
// A failing call records an id and a short English message; WinGetErrorInfo
// hands them out once in a block laid out as ERRINFO describes and forgets
// them, so a caller sees each failure exactly once.
#include "layer/layer.h"

#include <cstdlib>
#include <cstring>

namespace pm::layer {

namespace {

struct ThreadError {
    bool set = false;
    ERRORID id = 0;
    std::vector<std::string> messages;
};

// The thread's last failure, and the blocks handed out for its failures that
// are not yet given back. Both live as long as the thread.
struct ThreadErrors {
    ThreadError last;
    int blocksHeld = 0;
};

thread_local ThreadErrors threadErrors;

}  // namespace

void setError(ERRORID id, const std::string& message)
{
    threadErrors.last = {true, id, {message}};
}

void clearThreadError() { threadErrors.last = {}; }

}  // namespace pm::layer

namespace pm::inspect {

void setErrorInformation(ERRORID id, std::vector<std::string> messages)
{
    layer::threadErrors.last = {true, id, std::move(messages)};
}

int errorInformationHeld() { return layer::threadErrors.blocksHeld; }

}  // namespace pm::inspect

using namespace pm::layer;

ERRINFO* WinGetErrorInfo(HAB hab)
{
    (void)hab;
    const ThreadError& error = threadErrors.last;
    if (!error.set)
        return nullptr;
    // The fixed part, one offset per message, then the messages' texts.
    const auto count = static_cast<ULONG>(error.messages.size());
    const ULONG offsets = sizeof(ERRINFO);
    ULONG total = offsets + count * static_cast<ULONG>(sizeof(ULONG));
    for (const std::string& message : error.messages)
        total += static_cast<ULONG>(message.size()) + 1;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block)
        return nullptr;
    ERRINFO info{sizeof(ERRINFO), error.id, count, offsets, total};
    std::memcpy(block, &info, sizeof info);
    ULONG textAt = offsets + count * static_cast<ULONG>(sizeof(ULONG));
    for (ULONG i = 0; i < count; ++i) {
        const std::string& message = error.messages[i];
        std::memcpy(block + offsets + i * sizeof(ULONG), &textAt, sizeof textAt);
        std::memcpy(block + textAt, message.c_str(), message.size() + 1);
        textAt += static_cast<ULONG>(message.size()) + 1;
    }
    clearThreadError();
    ++threadErrors.blocksHeld;
    return reinterpret_cast<ERRINFO*>(block);
}

BOOL WinFreeErrorInfo(ERRINFO* info)
{
    if (!info)
        return FALSE;
    std::free(info);
    --threadErrors.blocksHeld;
    return TRUE;
}
